/*
 * Checks the support form: what it offers, what it attaches and when, and the links for reporting
 * issues. The delegate fills the shared support kit and presents it; a recorder in place of the
 * real form copies the kit's state at that moment. Menu actions then change the kit further, so
 * their results are read from the kit itself and not from the recorded opening. The presenter, the
 * list of offered documents and the manager's project name are shared by the whole process and are
 * put back after use.
 */
#include "App/qeb-manager.h"
#include "Platform/Archive/property-list.h"
#include "Platform/Archive/zip-writer.h"
#include "Platform/Foundation/qeb-log.h"
#include "app-test-support.h"

#include <QDir>
#include <QMutex>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Records the form's openings with what the kit held then.
struct FormRecorder : platform::SupportFormPresenter
{
    // A copy, because the kit goes on changing after the form was presented. Of attachments and
    // menu items it keeps the names alone.
    struct Opening
    {
        QStringList subjects;
        QString body;
        std::optional<QString> threadId;
        QStringList attachments;
        QStringList menu;
        QMap<QString, QString> metadata;
    };
    void present(platform::SupportKit &kit) override
    {
        // The values follow the order of the members. The two empty ones are the attachments and
        // the menu, which the loops below fill in.
        Opening opening {kit.subjectTypes, kit.body, kit.threadId, {}, {}, kit.metadata};
        for (const platform::SupportAttachment &attachment : kit.attachments())
            opening.attachments.append(attachment.fileName);
        for (const platform::SupportMenuItem &item : kit.menu)
            opening.menu.append(item.title);
        openings.append(opening);
    }
    QList<Opening> openings;
};

// Counts as a beta build whatever the defaults say.
class BetaDelegate : public QKAppDelegate
{
public:
    using QKAppDelegate::QKAppDelegate;
    bool isBetaBuild() const override { return true; }
};

class SupportForm : public ::testing::Test
{
protected:
    // Set for each test, as TearDown() takes it out again. The fixture keeps its own share of the
    // recorder to read the openings.
    void SetUp() override { platform::SupportKit::setFormPresenter(forms); }
    void TearDown() override
    {
        platform::SupportKit::setFormPresenter(nullptr);
        // The list is static, so files left in it would be offered by the form of a later test.
        QebAppDelegate::supportDocumentURLs().clear();
    }
    QStringList attachmentNames() const
    {
        QStringList names;
        for (const platform::SupportAttachment &attachment :
             platform::SupportKit::shared().attachments())
            names.append(attachment.fileName);
        return names;
    }
    // Gives empty bytes for an unknown name, so callers check the result for emptiness before they
    // use it.
    QByteArray attachment(const QString &name) const
    {
        for (const platform::SupportAttachment &attachment :
             platform::SupportKit::shared().attachments()) {
            if (attachment.fileName == name)
                return attachment.data;
        }
        return {};
    }
    // Runs the first item with this title, as if the user had chosen it. The form has to be shown
    // first, since that fills the menu.
    void triggerMenuItem(const QString &title)
    {
        for (const platform::SupportMenuItem &item : platform::SupportKit::shared().menu) {
            if (item.title == title)
                return item.action();
        }
        // Without this a missing item would go unnoticed in a test that expects nothing to be
        // attached.
        ADD_FAILURE() << "no menu item " << title.toStdString();
    }

    apptest::AppFixture app;
    std::shared_ptr<FormRecorder> forms = std::make_shared<FormRecorder>();
};

TEST_F(SupportForm, SupportLinksOpenTheFormWithoutAttachingAnything)
{
    // Gives the log some content, so that an empty attachment list below does not merely mean
    // there was nothing to attach.
    platform::QebLog::sharedObject().log(31, QStringLiteral("a line for the log file"));
    struct Case
    {
        const char *url;
        std::optional<QString> threadId;
        QString body;
    };
    // A thread id turns the form into an answer, with a prompt in the body; without one the body
    // stays empty.
    const Case cases[] = {
        {"folvara://support", std::nullopt, QString()},
        {"folvara://support?threadId=t42", QStringLiteral("t42"),
         QStringLiteral("Please write your answer here:\n\n")},
    };
    for (const Case &c : cases) {
        forms->openings.clear();
        app.delegate->openURLs({QUrl(QString::fromLatin1(c.url))});
        ASSERT_EQ(forms->openings.size(), 1) << c.url;
        const FormRecorder::Opening &opening = forms->openings[0];
        EXPECT_EQ(opening.subjects, QStringList {"Support Request"}) << c.url;
        EXPECT_EQ(opening.body, c.body) << c.url;
        EXPECT_EQ(opening.threadId, c.threadId) << c.url;
        // Any web page can open such a link: the logs are offered, never sent unasked.
        EXPECT_TRUE(opening.attachments.isEmpty()) << c.url;
        EXPECT_TRUE(opening.menu.contains("Attach Log Files")) << c.url;
        EXPECT_TRUE(opening.menu.contains("Attach Preferences")) << c.url;
    }
    // The context is used once.
    EXPECT_FALSE(app.delegate->supportContext());
}

TEST_F(SupportForm, ABetaBuildAttachesLogsAndPreferencesAtOnce)
{
    platform::QebLog::sharedObject().log(31, QStringLiteral("a line for the log file"));
    // Writes out what is still buffered, so the line is in the file before the log is attached.
    platform::QebLog::sharedObject().flush();
    // A second delegate next to the fixture's own, working on the same defaults.
    BetaDelegate beta(&app.defaults);
    beta.doShowSupportForm(nullptr);
    ASSERT_EQ(forms->openings.size(), 1);
    EXPECT_TRUE(forms->openings[0].attachments.contains("Preferences.plist"));
    const QString logName
        = QFileInfo(platform::QebLog::sharedObject().currentLogFilePath()).fileName();
    // There may be no current log file, and then there is no name to look for.
    if (!logName.isEmpty()) {
        EXPECT_TRUE(forms->openings[0].attachments.contains(logName));
    }

    // A link from outside attaches nothing, beta or not.
    forms->openings.clear();
    beta.handleSupportURL(QUrl(QStringLiteral("folvara://support?threadId=t1")));
    ASSERT_EQ(forms->openings.size(), 1);
    EXPECT_TRUE(forms->openings[0].attachments.isEmpty());
}

TEST_F(SupportForm, PreferencesLeaveOutSecrets)
{
    // The names end in Token, Password and Key. KeyboardLayout below starts with Key and must
    // stay, so a filter on that word anywhere in a name would take out too much.
    app.defaults.set(QStringLiteral("ExchangeRateAccessToken"), QStringLiteral("tok-123"));
    app.defaults.set(QStringLiteral("MailPassword"), QStringLiteral("pw-456"));
    app.defaults.set(QStringLiteral("ServiceApiKey"), QStringLiteral("key-789"));
    app.defaults.set(QStringLiteral("SidebarVisible"), true);
    app.defaults.set(QStringLiteral("KeyboardLayout"), QStringLiteral("de"));
    app.delegate->doShowSupportForm(nullptr);
    app.delegate->attachPreferences();
    const QByteArray plist = attachment(QStringLiteral("Preferences.plist"));
    ASSERT_FALSE(plist.isEmpty());
    const QVariantMap preferences = platform::propertyListFromData(plist).toMap();
    EXPECT_TRUE(preferences.contains("SidebarVisible"));
    EXPECT_TRUE(preferences.contains("KeyboardLayout"));
    for (const char *secret : {"ExchangeRateAccessToken", "MailPassword", "ServiceApiKey"})
        EXPECT_FALSE(preferences.contains(secret)) << secret;
    // The raw bytes are searched too, as a value stored under some other name would pass the check
    // of the names.
    for (const char *value : {"tok-123", "pw-456", "key-789"})
        EXPECT_FALSE(plist.contains(value)) << value;
}

TEST_F(SupportForm, SelectedDocumentsAreOfferedOnlyAfterTheListAction)
{
    QTemporaryDir copies;
    QList<QUrl> files;
    // Two documents with two files each, the PDF and the original.
    for (const char *name : {"a.pdf", "a.jpg", "b.pdf", "b.png"}) {
        QFile file(copies.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(name);
        files.append(QUrl::fromLocalFile(file.fileName()));
    }
    // What the list's action leaves: each document's file and its original.
    QebAppDelegate::supportDocumentURLs() = files;
    // The qualified name calls the base class's version, which keeps the list. The plain call
    // further down ends with an emptied list and no such menu item, so it would lose the files
    // here.
    app.delegate->QebAppDelegate::doShowSupportForm(nullptr);
    ASSERT_EQ(forms->openings.size(), 1);
    EXPECT_TRUE(forms->openings[0].menu.contains("Attach Selected Documents"));
    triggerMenuItem(QStringLiteral("Attach Selected Documents"));
    // The files are attached in the order of the list.
    EXPECT_EQ(attachmentNames(), QStringList({"a.pdf", "a.jpg", "b.pdf", "b.png"}));

    // The menu's own action offers none.
    app.delegate->doShowSupportForm(nullptr);
    ASSERT_EQ(forms->openings.size(), 2);
    EXPECT_FALSE(forms->openings[1].menu.contains("Attach Selected Documents"));
    EXPECT_TRUE(QebAppDelegate::supportDocumentURLs().isEmpty());
}

TEST_F(SupportForm, MetadataNamesBetaAndLibraryOnlyWhenSo)
{
    app.delegate->doShowSupportForm(nullptr);
    ASSERT_EQ(forms->openings.size(), 1);
    QMap<QString, QString> info = forms->openings[0].metadata;
    EXPECT_FALSE(info.contains("App Beta"));
    EXPECT_FALSE(info.contains("Library"));
    EXPECT_FALSE(info.value("App User UID").isEmpty());
    EXPECT_TRUE(info.contains("Hardware Memory"));

    // Set after the delegate was made, so the form has to read it when it opens.
    app.defaults.set(QStringLiteral("Beta"), true);
    const QString folder = apptest::AppFixture::library(QStringLiteral("Office"));
    app.delegate->openDocumentAtUrl(QUrl::fromLocalFile(folder));
    ASSERT_TRUE(app.waitForReady(QStringLiteral("Office")));
    app.delegate->doShowSupportForm(nullptr);
    ASSERT_EQ(forms->openings.size(), 2);
    info = forms->openings[1].metadata;
    EXPECT_EQ(info.value("App Beta"), "YES");
    EXPECT_EQ(info.value("Library"), app.current()->libraryInfo());
}

TEST_F(SupportForm, AttachLibraryPacksTheTransactionLog)
{
    const QString folder = apptest::AppFixture::library(QStringLiteral("Office"));
    QDir(folder).mkpath(QStringLiteral("transactions/dev1"));
    {
        // The inner block closes the file, so its text is on disk before the library is opened and
        // packed.
        QFile transaction(folder + QStringLiteral("/transactions/dev1/1.txt"));
        ASSERT_TRUE(transaction.open(QIODevice::WriteOnly));
        transaction.write("one transaction");
    }
    app.delegate->openDocumentAtUrl(QUrl::fromLocalFile(folder));
    ASSERT_TRUE(app.waitForReady(QStringLiteral("Office")));
    app.delegate->doShowSupportForm(nullptr);
    triggerMenuItem(QStringLiteral("Attach Library"));
    const QByteArray zip = attachment(QStringLiteral("library.zip"));
    ASSERT_FALSE(zip.isEmpty());
    // The entries are read from a file by its path, so the attached bytes are written out first,
    // and closed so that they are complete.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("library.zip"));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(zip);
    out.close();
    // An unreadable archive becomes an empty list and fails the checks below instead of ending the
    // test run.
    const QStringList entries = platform::zipEntryNames(path).value_or(QStringList());
    EXPECT_TRUE(entries.contains("info.json")) << entries.join(", ").toStdString();
    EXPECT_TRUE(entries.contains("transactions/dev1/1.txt")) << entries.join(", ").toStdString();
    // Nothing else of the library may be in the archive, so each entry is checked and not just the
    // two expected ones.
    for (const QString &entry : entries)
        EXPECT_TRUE(entry == "info.json" || entry.startsWith("transactions"))
            << entry.toStdString();
}

TEST_F(SupportForm, AttachLibraryWithoutALibraryAttachesNothing)
{
    app.delegate->doShowSupportForm(nullptr);
    // The item is in the menu even with no library open; choosing it simply adds nothing.
    triggerMenuItem(QStringLiteral("Attach Library"));
    EXPECT_TRUE(attachmentNames().isEmpty());
}

TEST_F(SupportForm, IssueLinks)
{
    QebManager &manager = QebManager::sharedManager();
    // The manager is shared, so the test sets its starting state itself.
    manager.setGithubName(QString());
    struct QebLines : platform::QebLogHandler
    {
        void log(const platform::QebLogEntry &entry) override
        {
            // Log lines may come from other threads, and an unguarded append could damage the
            // list.
            QMutexLocker locker(&lock);
            lines.append(entry.message);
        }
        QMutex lock;
        QStringList lines;
    };
    const auto lines = std::make_shared<QebLines>();
    platform::QebLog::sharedObject().addHandler(lines);
    // Without a project name there is no URL for a bug report, while the one for a feature request
    // does not depend on that name.
    EXPECT_FALSE(QebAppDelegate::urlBugReport());
    const QUrl feature = QebAppDelegate::urlFeatureRequest();
    // Taken off before the lines are read below without the lock.
    platform::QebLog::sharedObject().removeHandler(lines.get());
    EXPECT_TRUE(lines->lines.contains("GitHub project name not set, cannot create bug report URL"));
    EXPECT_EQ(feature.path(), "/parvello/folvara-api/issues/new");
    // Compared in encoded form, so that the escaping of the spaces is checked as well.
    EXPECT_TRUE(feature.query(QUrl::FullyEncoded)
                    .startsWith("labels=linux,feature_request&body=Please%20explain"))
        << feature.query(QUrl::FullyEncoded).toStdString();

    manager.setGithubName(QStringLiteral("folvara-api"));
    const std::optional<QUrl> bug = QebAppDelegate::urlBugReport();
    ASSERT_TRUE(bug);
    EXPECT_TRUE(bug->query().contains("labels=linux,bug_report"));
    // The report names the user id, so it can be matched to an installation.
    EXPECT_TRUE(bug->toString(QUrl::FullyDecoded).contains(manager.userID()));
    // Back to no name, as the manager outlives this test.
    manager.setGithubName(QString());
}

} // namespace
