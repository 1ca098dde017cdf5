/*
 * Runs application lookups and launches against real desktop entries below XDG_DATA_HOME. The
 * entries and a recording shell script are written once for the suite, and the script's output is
 * deleted before each test. A launched program runs on its own, so the tests poll that output
 * until enough lines have arrived and then compare them with the expected arguments.
 */
#include "Platform/Workspace/workspace.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using platform::Workspace;

namespace {

// Desktop entries in the user's applications folder, written before GIO first looks there so
// that its index holds them. The recording one's program appends its arguments to a file.
class WorkspaceTest : public ::testing::Test
{
protected:
    // XDG_DATA_HOME has to be set before the tests run; unset, it reads as empty and the folder
    // becomes /applications.
    static QString applicationsFolder()
    {
        return QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + QStringLiteral("/applications");
    }
    static QString recordFile() { return applicationsFolder() + QStringLiteral("/opened.txt"); }

    static void write(const QString &path, const QByteArray &text)
    {
        // The file closes when the function returns, which flushes the text before anything reads
        // or runs it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    static void SetUpTestSuite()
    {
        QDir().mkpath(applicationsFolder());
        const QString script = applicationsFolder() + QStringLiteral("/record.sh");
        // The quoted "$a" keeps an argument with spaces on one line, and >> lets several arguments
        // add up in the same file.
        write(script,
              "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"" + recordFile().toUtf8()
                  + "\"; done\n");
        // Exec names the script itself, so it needs the execute bit, which a newly written file
        // lacks.
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The icon does not exist on purpose: the lookup test expects its path back as written.
        write(applicationsFolder() + QStringLiteral("/org.example.Recorder.desktop"),
              "[Desktop Entry]\nType=Application\nName=Recorder\nIcon=/nonexistent/rec.png\n"
              "Exec="
                  + script.toUtf8() + " %U\n");
        // Its program is the ordinary true command, which leaves Hidden=true as the reason for
        // refusing the entry.
        write(applicationsFolder() + QStringLiteral("/org.example.Hidden.desktop"),
              "[Desktop Entry]\nType=Application\nName=Hidden\nHidden=true\nExec=true %u\n");
        write(applicationsFolder() + QStringLiteral("/org.example.Missing.desktop"),
              "[Desktop Entry]\nType=Application\nName=Missing\n"
              "Exec=/nonexistent/program %u\n");
    }

    // waitForRecord counts lines, so output left by an earlier test would satisfy it at once.
    void SetUp() override { QFile::remove(recordFile()); }

    // Polls every 20 ms for up to ten seconds. It returns all lines found, so a surplus argument
    // shows in the comparison, and an empty list on timeout, which fails it.
    static QStringList waitForRecord(int lines)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 10000) {
            QFile file(recordFile());
            if (file.open(QIODevice::ReadOnly)) {
                const QStringList got
                    = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
                if (got.size() >= lines)
                    return got;
            }
            QThread::msleep(20);
        }
        return {};
    }
};

TEST_F(WorkspaceTest, FindsAnInstalledEntryByIdWithOrWithoutSuffix)
{
    for (const QString &id :
         {QStringLiteral("org.example.Recorder"), QStringLiteral("org.example.Recorder.desktop")}) {
        const auto app = Workspace::applicationForId(id);
        ASSERT_TRUE(app.has_value()) << id.toStdString();
        EXPECT_EQ(app->id, QStringLiteral("org.example.Recorder"));
        EXPECT_EQ(app->displayName, QStringLiteral("Recorder"));
        EXPECT_EQ(app->iconName, QStringLiteral("/nonexistent/rec.png"));
        EXPECT_TRUE(app->filePath.endsWith(QStringLiteral("/org.example.Recorder.desktop")));
    }
}

// An entry whose program is not installed counts as no application.
TEST_F(WorkspaceTest, UnknownHiddenUninstalledAndUnsafeIdsFindNothing)
{
    // Joined to the applications folder as a path, the id with ../ would lead back to the Recorder
    // entry that does exist, so finding nothing shows that ids are not followed as paths.
    for (const QString &id :
         {QString(), QStringLiteral("   "), QStringLiteral("org.example.None"),
          QStringLiteral("org.example.Hidden"), QStringLiteral("org.example.Missing"),
          QStringLiteral("../applications/org.example.Recorder"), QStringLiteral("..")})
        EXPECT_FALSE(Workspace::applicationForId(id).has_value()) << id.toStdString();
}

TEST_F(WorkspaceTest, OpensUrlsAndFilesWithTheApplication)
{
    const auto app = Workspace::applicationForId(QStringLiteral("org.example.Recorder"));
    ASSERT_TRUE(app.has_value());
    const QUrl url(QStringLiteral("bank://singlepayment?name=A%20B&amount=1.00"));
    QString error;
    ASSERT_TRUE(Workspace::openUrls({url}, *app, &error)) << error.toStdString();
    EXPECT_EQ(waitForRecord(1), QStringList {url.toString(QUrl::FullyEncoded)});

    // The URL line from the first launch would otherwise end the next wait immediately.
    QFile::remove(recordFile());
    QTemporaryDir dir;
    // The space shows that the path arrives as one argument and not percent-encoded.
    const QString path = dir.filePath(QStringLiteral("transfer file.xml"));
    write(path, "<x/>");
    ASSERT_TRUE(Workspace::openFile(path, *app, &error)) << error.toStdString();
    // GIO hands a local file to the program as its path.
    EXPECT_EQ(waitForRecord(1), QStringList {path});
}

// An application removed after it was found cannot be started, and says which one it was.
TEST_F(WorkspaceTest, AnApplicationThatIsGoneReportsItsId)
{
    QString error;
    // Built by hand with just an id, because a lookup would give no application to pass on.
    const platform::DesktopApplication gone {QStringLiteral("org.example.Gone"), {}, {}, {}};
    EXPECT_FALSE(Workspace::openUrls({QUrl(QStringLiteral("bank://x"))}, gone, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("org.example.Gone")));
    EXPECT_FALSE(Workspace::openFile(QStringLiteral("/tmp/x.xml"), gone));
}

} // namespace
