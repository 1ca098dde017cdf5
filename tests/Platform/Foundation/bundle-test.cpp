/*
 * Checks how a bundle looks up a resource by name and extension, as a path or as a file URL, in a
 * temporary folder that holds one folder and one file.
 */
#include "Platform/Foundation/bundle.h"
#include "support/test-environment.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using platform::Bundle;

TEST(Bundle, FindsFilesAndFoldersDirectlyInItsFolder)
{
    const QString root = testenv::makeTempFolder(QStringLiteral("bundle"));
    QDir(root).mkpath(QStringLiteral("model.momd"));
    QFile file(root + QStringLiteral("/Blank.pdf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The trailing slash must not turn up doubled in the paths below.
    const Bundle bundle(root + u'/');

    EXPECT_EQ(bundle.pathForResource(u"model", u"momd"), root + QStringLiteral("/model.momd"));
    EXPECT_EQ(bundle.urlForResource(u"Blank", u"pdf"),
              QUrl::fromLocalFile(root + QStringLiteral("/Blank.pdf")));
    // With an empty extension the name is taken whole and no dot is added.
    EXPECT_EQ(bundle.pathForResource(u"model.momd", u""), root + QStringLiteral("/model.momd"));
    EXPECT_EQ(platform::bundleResourcePath(*bundle.urlForResource(u"Blank", u"pdf")),
              root + QStringLiteral("/Blank.pdf"));
    // "mom" is only the beginning of the real extension and must not match. The names with ".."
    // point to folders that exist but lie outside the bundle's own contents.
    for (const auto &[name, extension] : {std::pair {u"model", u"mom"},
                                          {u"missing", u"pdf"},
                                          {u"..", u""},
                                          {u"", u"momd"},
                                          {u"../bundle", u""}}) {
        SCOPED_TRACE(QString::fromUtf16(name).toStdString());
        EXPECT_EQ(bundle.pathForResource(name, extension), std::nullopt);
        EXPECT_EQ(bundle.urlForResource(name, extension), std::nullopt);
    }
}
