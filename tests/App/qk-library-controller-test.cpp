#include "App/qk-library-chooser.h"
#include "App/qk-library-controller.h"
#include "Platform/Document/document-error.h"
#include "Platform/Foundation/alert-presenter.h"
#include "Platform/Foundation/user-defaults.h"
#include "support/test-environment.h"

#include <QDir>
#include <gtest/gtest.h>
#include <optional>

using platform::Document;

namespace {

struct Recorder : QKLibraryChooser, platform::AlertPresenter
{
    QStringList events;
    void openChooser() override { events.append(QStringLiteral("chooser shown")); }
    void closeChooser() override { events.append(QStringLiteral("chooser closed")); }
    void showAlert(const QString &message, const std::optional<QString> &) override
    {
        events.append(QStringLiteral("alert ") + message);
    }
    bool confirm(const QString &, const std::optional<QString> &, const QString &,
                 const std::optional<QString> &) override
    {
        return true;
    }
};

// A library stand-in: folders named "bad" do not read; `duringRead` runs inside the read, as
// work that arrives while a library opens (a drop, a second double click) does.
class TestLibrary : public Document
{
public:
    TestLibrary(Recorder &recorder, std::function<void()> duringRead)
        : m_recorder(recorder), m_duringRead(std::move(duringRead))
    { }
    void close() override
    {
        m_recorder.events.append(QStringLiteral("close ") + displayName());
        Document::close();
    }

protected:
    // Logs before running the hook and before throwing, so a failed read appears in the events
    // too. The failure test expects to find the code 4 unchanged in the completion's error.
    void read(const QUrl &, const QString &) override
    {
        m_recorder.events.append(QStringLiteral("read ") + displayName());
        if (m_duringRead)
            m_duringRead();
        if (displayName() == QStringLiteral("bad"))
            throw platform::DocumentError(QStringLiteral("library"), 4,
                                          QStringLiteral("not a library"));
    }

private:
    Recorder &m_recorder;
    // A copy of the fixture's hook as it was when the library was created. A running hook may
    // therefore clear the fixture's one without destroying itself.
    std::function<void()> m_duringRead;
};

class LibraryControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        controller.setChooser(recorder);
        platform::setAlertPresenter(recorder);
    }
    // The presenter is set for the whole program, not for this controller, so it is taken back
    // before the next test brings its own recorder.
    void TearDown() override { platform::setAlertPresenter(nullptr); }

    QUrl library(const QString &name)
    {
        QDir(folder).mkpath(name);
        return QUrl::fromLocalFile(folder + u'/' + name);
    }
    QString lastURL() const
    {
        return defaults.string(QKLibraryController::lastOpenDocumentURLKey).value_or(QString());
    }

    struct Outcome
    {
        // Counted rather than flagged, so that a completion run twice is noticed as well as one
        // never run.
        int calls = 0;
        std::shared_ptr<Document> document;
        std::exception_ptr error;
    };
    // The returned completion writes through a reference, so the outcome must live until the
    // completion has run.
    QKLibraryController::OpenCompletion recordInto(Outcome &outcome)
    {
        return [&outcome](std::shared_ptr<Document> document, bool, std::exception_ptr error) {
            ++outcome.calls;
            outcome.document = std::move(document);
            outcome.error = std::move(error);
        };
    }
    Outcome open(const QUrl &url)
    {
        Outcome outcome;
        controller.openDocument(url, true, recordInto(outcome));
        return outcome;
    }

    QString folder = testenv::makeTempFolder();
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::function<void()> duringRead;
    platform::UserDefaults defaults {testenv::makeTempFolder() + QStringLiteral("/defaults.ini")};
    // Declared last and so destroyed first: the factory reads the recorder and the hook through
    // this, and the controller is given a pointer to the defaults, so all of them must outlive it.
    QKLibraryController controller {[this](const QUrl &, const QString &) {
                                        return std::make_shared<TestLibrary>(*recorder, duringRead);
                                    },
                                    &defaults};
};

TEST_F(LibraryControllerTest, OpeningBClosesAFirstAndRemembersBFromTheStart)
{
    const QUrl a = library(QStringLiteral("A"));
    const QUrl b = library(QStringLiteral("B"));
    ASSERT_TRUE(open(a).document);
    recorder->events.clear();
    QString storedDuringRead;
    // Set only after A has been opened, so the stored URL is sampled during the read of B alone.
    // Finding B there shows that it is written before the read, not after its success.
    duringRead = [&] { storedDuringRead = lastURL(); };

    const Outcome outcome = open(b);
    EXPECT_EQ(outcome.calls, 1);
    ASSERT_TRUE(outcome.document);
    EXPECT_EQ(recorder->events, QStringList({"chooser closed", "close A", "read B"}));
    EXPECT_EQ(storedDuringRead, b.toString());
    ASSERT_EQ(controller.documents().size(), 1u);
    EXPECT_EQ(controller.documents().front(), outcome.document);
    EXPECT_EQ(controller.currentlyOpening(), 0);
}

TEST_F(LibraryControllerTest, OpenRefusedWhileAnotherIsUnderWayStillCallsItsCompletion)
{
    const QUrl b = library(QStringLiteral("B"));
    Outcome second;
    duringRead = [&] {
        // Cleared first, so a library created by the nested open would have no hook and could not
        // start the same open again. What runs here is the copy held by the library being read.
        duringRead = nullptr;
        controller.openDocument(b, true, recordInto(second));
    };
    const Outcome first = open(b);

    EXPECT_EQ(second.calls, 1);
    EXPECT_FALSE(second.document);
    EXPECT_EQ(platform::documentErrorCode(second.error), QKLibraryController::refusedCode);
    // The refusal is not shown, and the first open goes on.
    EXPECT_FALSE(controller.presentError(second.error));
    EXPECT_EQ(first.calls, 1);
    EXPECT_TRUE(first.document);
    EXPECT_EQ(controller.currentlyOpening(), 0);
    EXPECT_FALSE(recorder->events.join(u'|').contains(QStringLiteral("alert")));
}

TEST_F(LibraryControllerTest, FailedOpenEndsTheOpeningAndKeepsTheAskedURL)
{
    const QUrl bad = library(QStringLiteral("bad"));
    const Outcome outcome = open(bad);
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_FALSE(outcome.document);
    EXPECT_EQ(platform::documentErrorCode(outcome.error), 4);
    EXPECT_EQ(controller.currentlyOpening(), 0);
    // The URL is stored before the read and stays after the failure, so a later default open can
    // try it again, as the failed case in the table below does.
    EXPECT_EQ(lastURL(), bad.toString());
    // A later open is not refused.
    EXPECT_TRUE(open(library(QStringLiteral("good"))).document);
}

TEST_F(LibraryControllerTest, UntitledIsRefusedQuietlyAndOtherErrorsAreShown)
{
    std::exception_ptr untitled;
    try {
        controller.openUntitledDocumentAndDisplay(true);
    } catch (...) {
        untitled = std::current_exception();
    }
    ASSERT_TRUE(untitled);
    EXPECT_EQ(platform::documentErrorMessage(untitled), QStringLiteral("Message"));
    EXPECT_TRUE(controller.documents().empty());

    const auto error = [](const char *domain, int code) {
        return std::make_exception_ptr(
            platform::DocumentError(QString::fromLatin1(domain), code, QStringLiteral("shown")));
    };
    // Two errors of different origin stay silent: the one thrown for an untitled document, and a
    // code 1 from an unrelated domain. The error below differs from the second in both domain and
    // code and reaches the presenter.
    for (const std::exception_ptr &quiet : {untitled, error("anything.else", 1)})
        EXPECT_FALSE(controller.presentError(quiet));
    EXPECT_TRUE(recorder->events.isEmpty());
    controller.presentError(error("com.parvello.error", 2));
    EXPECT_EQ(recorder->events, QStringList {"alert shown"});
}

TEST_F(LibraryControllerTest, DefaultLibraryComesFromTheRecentListThenTheLastAskedURL)
{
    const QUrl recent = library(QStringLiteral("Recent"));
    const QUrl last = library(QStringLiteral("Last"));
    const QUrl bad = library(QStringLiteral("bad"));
    struct Case
    {
        const char *name;
        QList<QUrl> recent;
        std::optional<QString> stored;
        QString opened; // the library read, "" for none
        bool blockRuns;
        // The events without reads and closes. A successful default open closes the chooser twice
        // and a failed one once, before the alert and the renewed chooser.
        QStringList chooser;
    };
    const QList<Case> cases {
        {"nothing stored", {}, std::nullopt, "", false, {"chooser shown"}},
        {"stored text is no file URL",
         {},
         QStringLiteral("not a url"),
         "",
         false,
         {"chooser shown"}},
        {"only the stored URL",
         {},
         last.toString(),
         "Last",
         true,
         {"chooser closed", "chooser closed"}},
        {"recent wins",
         {recent},
         last.toString(),
         "Recent",
         true,
         {"chooser closed", "chooser closed"}},
        {"failed open",
         {},
         bad.toString(),
         "bad",
         false,
         {"chooser closed", "alert not a library", "chooser shown"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one controller, so each starts by closing what the last one opened. The
        // events are cleared after this preparation because closing logs a line of its own.
        controller.closeAllDocuments([](bool) {});
        controller.clearRecentDocuments();
        for (const QUrl &url : c.recent)
            controller.noteNewRecentDocumentURL(url);
        if (c.stored)
            defaults.set(QKLibraryController::lastOpenDocumentURLKey, *c.stored);
        else
            defaults.removeObject(QKLibraryController::lastOpenDocumentURLKey);
        recorder->events.clear();

        bool ran = false;
        controller.openDefaultDocument(true, [&] { ran = true; });
        EXPECT_EQ(ran, c.blockRuns);
        QStringList reads = recorder->events.filter(QStringLiteral("read "));
        EXPECT_EQ(reads, c.opened.isEmpty() ? QStringList() : QStringList {"read " + c.opened});
        QStringList rest = recorder->events;
        rest.removeIf(
            [](const QString &e) { return e.startsWith(u"read ") || e.startsWith(u"close "); });
        EXPECT_EQ(rest, c.chooser);
    }

    // With a library open the block runs at once and nothing opens.
    ASSERT_TRUE(open(recent).document);
    recorder->events.clear();
    bool ran = false;
    controller.openDefaultDocument(true, [&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(recorder->events.isEmpty());
}

TEST_F(LibraryControllerTest, RecentDocumentsListTitlePathAndURL)
{
    const QUrl office = library(QStringLiteral("Office.folvara-space"));
    controller.noteNewRecentDocumentURL(library(QStringLiteral("Home")));
    controller.noteNewRecentDocumentURL(office);
    const QVariantList entries = controller.recentDocuments();
    ASSERT_EQ(entries.size(), 2);
    // The URL noted last comes first, though Home was noted before it. The title is the folder
    // name with its suffix left on.
    const QVariantMap first = entries.front().toMap();
    EXPECT_EQ(first.value("title").toString(), QStringLiteral("Office.folvara-space"));
    EXPECT_EQ(first.value("path").toString(), office.toLocalFile());
    EXPECT_EQ(first.value("url").toUrl(), office);
    EXPECT_EQ(entries.back().toMap().value("title").toString(), QStringLiteral("Home"));
}

} // namespace
