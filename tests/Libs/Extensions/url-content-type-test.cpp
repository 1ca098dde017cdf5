/*
 * Tests how a URL gets its content type and how that type is matched against a list of optional
 * types. The files and folders are made in temporary folders, because the answer depends on what
 * exists there and not only on the name.
 */
#include "Libs/Extensions/uniform-types.h"
#include "Libs/Extensions/url-content-type.h"
#include "support/test-environment.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using platform::UTType;

namespace {

TEST(UrlContentType, UnreadableURLsAreGenericData)
{
    const QString folder = testenv::makeTempFolder(QStringLiteral("url-type"));
    // The ending .pdf does not count when there is no file; the remote URL below gets the same
    // answer.
    EXPECT_EQ(vqContentType(QUrl::fromLocalFile(folder + QStringLiteral("/missing.pdf"))),
              UTType::data());
    EXPECT_EQ(vqContentType(QUrl(QStringLiteral("https://example.com/a.pdf"))), UTType::data());
    EXPECT_EQ(vqContentType(QUrl::fromLocalFile(folder)), UTType::folder());
}

TEST(UrlContentType, ConformsToAnySkipsAbsentTypes)
{
    const QString folder = testenv::makeTempFolder(QStringLiteral("url-type"));
    QFile mail(folder + QStringLiteral("/message.eml"));
    ASSERT_TRUE(mail.open(QIODevice::WriteOnly));
    mail.write("From: a@example.com\n\nHello\n");
    mail.close();
    QDir(folder).mkpath(QStringLiteral("Books.folvara-space"));
    const QUrl message = QUrl::fromLocalFile(mail.fileName());
    const QUrl library = QUrl::fromLocalFile(folder + QStringLiteral("/Books.folvara-space"));
    const QUrl missing = QUrl::fromLocalFile(folder + QStringLiteral("/missing"));

    // An empty list and a list of absent types match nothing.
    EXPECT_FALSE(vqConformsToAny(message, {}));
    EXPECT_FALSE(vqConformsToAny(message, {std::nullopt}));
    // One matching type in the list is enough.
    EXPECT_TRUE(vqConformsToAny(message, {UniformType::vqMailEmlx(), UniformType::vqMailEmail()}));
    EXPECT_TRUE(vqConformsToAny(message, {UTType::emailMessage()}));
    EXPECT_FALSE(vqConformsToAny(message, {UTType::pdf(), UTType::image()}));
    // The library test of the application: the declared type, or the other maker's, if known.
    EXPECT_TRUE(
        vqConformsToAny(library, {UniformType::vqLibraryAlternative(), UniformType::vqLibrary()}));
    EXPECT_FALSE(vqConformsToAny(missing, {UniformType::vqLibrary()}));
    // The missing file counts as generic data, and the absent type before it is skipped without
    // ending the search.
    EXPECT_TRUE(vqConformsToAny(missing, {std::nullopt, UTType::data()}));
}

} // namespace
