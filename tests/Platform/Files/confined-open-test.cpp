// Reads and writes confined to a folder never pass through a symbolic link below it: a folder
// (or file) that someone replaced by a link to elsewhere is refused, naming the link, and
// nothing is written where the link points.
#include "Platform/Files/atomic-write.h"
#include "Platform/Files/file-error.h"
#include "Platform/Files/file-io.h"
#include "support/test-environment.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>

namespace {

using platform::FileError;

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

void putFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(path.left(path.lastIndexOf(QLatin1Char('/'))));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The error of the work, or none when it did not throw.
std::optional<FileError> errorOf(const std::function<void()> &work)
{
    try {
        work();
    } catch (const FileError &error) {
        return error;
    }
    return std::nullopt;
}

// A root with "assets/C/1/0.dat", and an outside folder with files that a link from the root
// could reach.
struct Layout
{
    Layout()
        : root(testenv::makeTempFolder(QStringLiteral("root"))),
          outside(testenv::makeTempFolder(QStringLiteral("outside")))
    {
        putFile(root + QStringLiteral("/assets/C/1/0.dat"), "inside");
        putFile(outside + QStringLiteral("/1/0.dat"), "outside");
        putFile(outside + QStringLiteral("/C/1/0.dat"), "outside");
    }
    // Replaces the item at the relative path by a link to `target`.
    void link(const QString &relative, const QString &target) const
    {
        const QString path = root + QLatin1Char('/') + relative;
        if (QFileInfo(path).isDir())
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
        ASSERT_TRUE(QFile::link(target, path)) << relative.toStdString();
    }

    QString root;
    QString outside;
};

TEST(ConfinedFiles, ALinkBelowTheRootIsRefusedForReadingAndWriting)
{
    struct Case
    {
        const char *what;
        QString linked; // relative to the root
        QString target; // relative to the outside folder
        QString file; // relative to the root, the file read and written
    };
    const Case cases[] = {
        {"a client folder", QStringLiteral("assets/C"), QString(),
         QStringLiteral("assets/C/1/0.dat")},
        {"a numbered folder", QStringLiteral("assets/C/1"), QStringLiteral("1"),
         QStringLiteral("assets/C/1/0.dat")},
        {"the top folder", QStringLiteral("assets"), QString(), QStringLiteral("assets/C/1/0.dat")},
        {"the file itself", QStringLiteral("assets/C/1/0.dat"), QStringLiteral("1/0.dat"),
         QStringLiteral("assets/C/1/0.dat")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Layout layout;
        ASSERT_NO_FATAL_FAILURE(
            layout.link(c.linked, layout.outside + QLatin1Char('/') + c.target));
        const QString file = layout.root + QLatin1Char('/') + c.file;
        const QString linkPath = layout.root + QLatin1Char('/') + c.linked;

        const auto read = errorOf([&] { platform::readFile(file, {.confinedTo = layout.root}); });
        ASSERT_TRUE(read);
        EXPECT_EQ(read->code(), FileError::Code::linkRefused);
        EXPECT_TRUE(read->message().contains(linkPath)) << read->message().toStdString();

        for (const bool replace : {true, false}) {
            const auto written = errorOf([&] {
                platform::writeFileAtomically(
                    file, "new", {.replaceExisting = replace, .confinedTo = layout.root});
            });
            ASSERT_TRUE(written);
            EXPECT_EQ(written->code(), FileError::Code::linkRefused);
            EXPECT_TRUE(written->message().contains(linkPath));
            // A new file in a folder the link would reach is refused just the same.
            EXPECT_TRUE(errorOf([&] {
                platform::writeFileAtomically(layout.root + QLatin1Char('/') + c.linked
                                                  + QStringLiteral("/new/2.dat"),
                                              "new", {.confinedTo = layout.root});
            }));
        }
        // Nothing arrived outside, not even a temporary file or a folder.
        for (const QString &folder : {QStringLiteral("/1"), QStringLiteral("/C/1")}) {
            EXPECT_EQ(platform::readFile(layout.outside + folder + QStringLiteral("/0.dat")),
                      "outside");
            EXPECT_EQ(entries(layout.outside + folder), QStringList {QStringLiteral("0.dat")});
        }
        EXPECT_EQ(entries(layout.outside),
                  (QStringList {QStringLiteral("1"), QStringLiteral("C")}));
        // Unconfined, the same path follows the link as the system does.
        EXPECT_NO_THROW(platform::readFile(file));
    }
}

TEST(ConfinedFiles, TheRootMayBeALinkAndFoldersBelowAreMadeInPlace)
{
    const Layout layout;
    const QString alias = testenv::makeTempFolder(QStringLiteral("alias")) + QStringLiteral("/lib");
    ASSERT_TRUE(QFile::link(layout.root, alias));
    const QString file = alias + QStringLiteral("/transactions/C/2/1/234.dat");
    platform::writeFileAtomically(file, "1234", {.confinedTo = alias});
    EXPECT_EQ(platform::readFile(file, {.confinedTo = alias}), "1234");
    EXPECT_EQ(platform::readFile(layout.root + QStringLiteral("/transactions/C/2/1/234.dat")),
              "1234");
    EXPECT_EQ(entries(layout.root + QStringLiteral("/transactions/C/2/1")),
              QStringList {QStringLiteral("234.dat")});
    // A root that is not there yet is made with the folders below it, as a new library's is.
    const QString fresh = testenv::makeTempFolder(QStringLiteral("fresh")) + QStringLiteral("/lib");
    platform::writeFileAtomically(fresh + QStringLiteral("/info.json"), "{}",
                                  {.confinedTo = fresh});
    EXPECT_EQ(platform::readFile(fresh + QStringLiteral("/info.json"), {.confinedTo = fresh}),
              "{}");
    // A trailing "/" on the root changes nothing.
    EXPECT_EQ(platform::readFile(layout.root + QStringLiteral("/assets/C/1/0.dat"),
                                 {.confinedTo = layout.root + QLatin1Char('/')}),
              "inside");
}

TEST(ConfinedFiles, APathOutsideTheRootIsRefused)
{
    const Layout layout;
    for (const QString &path :
         {layout.outside + QStringLiteral("/1/0.dat"), layout.root + QStringLiteral("/../x.dat"),
          layout.root + QStringLiteral("-sibling/x.dat")}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_TRUE(errorOf([&] { platform::readFile(path, {.confinedTo = layout.root}); }));
        EXPECT_TRUE(errorOf(
            [&] { platform::writeFileAtomically(path, "x", {.confinedTo = layout.root}); }));
    }
    EXPECT_EQ(entries(layout.outside), (QStringList {QStringLiteral("1"), QStringLiteral("C")}));
}

} // namespace
