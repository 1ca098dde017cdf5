#include "Platform/Workspace/workspace.h"
#include "support/desktop-entries.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using platform::Workspace;

namespace {

using desktoptest::applicationsFolder;

// Entries written before GIO first looks at the folder, so that its index holds them.
class WorkspaceTest : public ::testing::Test
{
protected:
    static QString recordFile() { return applicationsFolder() + QStringLiteral("/opened.txt"); }

    static void write(const QString &path, const QByteArray &text)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    static void SetUpTestSuite()
    {
        desktoptest::installRecordingApplication(
            QStringLiteral("org.example.Recorder"), QStringLiteral("Recorder"),
            QStringLiteral("/nonexistent/rec.png"), recordFile());
        write(applicationsFolder() + QStringLiteral("/org.example.Hidden.desktop"),
              "[Desktop Entry]\nType=Application\nName=Hidden\nHidden=true\nExec=true %u\n");
        write(applicationsFolder() + QStringLiteral("/org.example.Missing.desktop"),
              "[Desktop Entry]\nType=Application\nName=Missing\n"
              "Exec=/nonexistent/program %u\n");
    }

    void SetUp() override { QFile::remove(recordFile()); }

    static QStringList waitForRecord(int lines)
    {
        return desktoptest::waitForLines(recordFile(), lines);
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

    QFile::remove(recordFile());
    QTemporaryDir dir;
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
    const platform::DesktopApplication gone {QStringLiteral("org.example.Gone"), {}, {}, {}};
    EXPECT_FALSE(Workspace::openUrls({QUrl(QStringLiteral("bank://x"))}, gone, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("org.example.Gone")));
    EXPECT_FALSE(Workspace::openFile(QStringLiteral("/tmp/x.xml"), gone));
}

} // namespace
