/*
 * Checks the creation and the enumeration of directories on real temporary folders. Both functions
 * report through a callback, so each test gathers what the callback is given in a QStringList and
 * compares the whole list, order included.
 */
#include "Platform/Files/directories.h"
#include "support/test-environment.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

TEST(Directories, CreateNamesTheFoldersItMadeTopDown)
{
    const QString folder = testenv::makeTempFolder(QStringLiteral("dirs"));
    QStringList made;
    platform::createDirectories(folder + QStringLiteral("/a/b/c"),
                                [&](const QString &path) { made.append(path); });
    EXPECT_EQ(made,
              (QStringList {folder + QStringLiteral("/a"), folder + QStringLiteral("/a/b"),
                            folder + QStringLiteral("/a/b/c")}));
    // a and b exist by now, so only d counts as made. The trailing slash must neither yield an
    // extra empty component nor show up in the reported path.
    made.clear();
    platform::createDirectories(folder + QStringLiteral("/a/b/d/"),
                                [&](const QString &path) { made.append(path); });
    EXPECT_EQ(made, QStringList {folder + QStringLiteral("/a/b/d")});
    EXPECT_TRUE(QDir(folder + QStringLiteral("/a/b/d")).exists());
}

TEST(Directories, EnumerationCanStayInTheStartFolder)
{
    const QString folder = testenv::makeTempFolder(QStringLiteral("dirs"));
    QDir().mkpath(folder + QStringLiteral("/x/y"));
    QDir().mkpath(folder + QStringLiteral("/z"));
    QStringList names;
    platform::enumerateDirectory(
        folder, platform::DirectoryEnumerationOption::skipsSubdirectoryDescendants,
        [&](const platform::DirectoryEntry &entry) { names.append(entry.name); }, {});
    // y lies inside x and must be absent; the list also pins the order, x before z.
    EXPECT_EQ(names, (QStringList {QStringLiteral("x"), QStringLiteral("z")}));
}

} // namespace
