/*
 * Drives a document controller through opening, closing, the recent list and the shared instance,
 * mostly with documents and windows that record what is done to them. The document factory and the
 * window controller factory hand out objects that append to the fixture's one log, so comparing
 * that log checks both which calls happen and their order. Opening and closing report through
 * callbacks, and the tests rely on these having run by the time the call returns.
 */
#include "Platform/Document/document-controller.h"
#include "Platform/Document/document-error.h"
#include "Platform/Foundation/undo-manager.h"
#include "Platform/Foundation/user-defaults.h"
#include "support/test-environment.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <optional>

using platform::Document;
using platform::DocumentController;
using platform::DocumentError;

namespace {

// A document whose reading fails for folders named "bad" and that records its life.
class RecordingDocument : public Document
{
public:
    // The log is borrowed, so it must outlive the document.
    explicit RecordingDocument(QStringList *log) : m_log(log) { }

    void makeWindowControllers() override
    {
        m_log->append(QStringLiteral("windows ") + displayName());
        // Reaches the factory installed in SetUp, which is why "make main" follows "windows
        // Office" in the log.
        addWindowController(makeWindowController(QStringLiteral("main")));
    }
    void close() override
    {
        m_log->append(QStringLiteral("close ") + displayName());
        // The base class closes the windows, so "close A" is logged before "close window".
        Document::close();
    }

protected:
    void read(const QUrl &url, const QString &typeName) override
    {
        // The name comes from the file URL, so the URL must already be set when reading starts.
        // Logging before the throw lets the failure test see that reading was tried.
        m_log->append(QStringLiteral("read ") + displayName());
        if (displayName() == QStringLiteral("bad"))
            throw DocumentError(QStringLiteral("test"), 7, QStringLiteral("unreadable"));
    }

private:
    QStringList *m_log;
};

// Stands in for a real window: showing and closing only leave a line in the log, so no user
// interface is needed.
class RecordingWindow : public platform::WindowController
{
public:
    explicit RecordingWindow(QStringList *log) : m_log(log) { }
    void showWindow() override { m_log->append(QStringLiteral("show")); }
    void closeWindow() override { m_log->append(QStringLiteral("close window")); }

private:
    QStringList *m_log;
};

class DocumentControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = testenv::makeTempFolder();
        // The factory is set globally and captures this fixture, so it may not stay installed
        // after the test.
        platform::setWindowControllerFactory(
            [this](Document &, const QString &kind) -> std::unique_ptr<platform::WindowController> {
                log.append(QStringLiteral("make ") + kind);
                return std::make_unique<RecordingWindow>(&log);
            });
    }
    // Without this, a window made in a later test could call into a destroyed fixture.
    void TearDown() override { platform::setWindowControllerFactory({}); }

    // Makes the folder on disk, since the recent list leaves out missing ones, and returns its URL
    // without a closing "/".
    QUrl makeFolder(const QString &name)
    {
        QDir(folder).mkpath(name);
        return QUrl::fromLocalFile(folder + u'/' + name);
    }

    // What the completion callback reported; `calls` lets a test prove that it ran exactly once.
    struct Outcome
    {
        int calls = 0;
        std::shared_ptr<Document> document;
        bool wasOpen = false;
        int errorCode = 0;
    };
    // The callback writes to a local by reference, so this works only while openDocument calls it
    // before returning. A completion that came later would write to a dead object.
    Outcome open(const QUrl &url, bool display = true)
    {
        Outcome outcome;
        controller.openDocument(
            url, display, [&](std::shared_ptr<Document> d, bool wasOpen, std::exception_ptr e) {
                ++outcome.calls;
                outcome.document = d;
                outcome.wasOpen = wasOpen;
                outcome.errorCode = platform::documentErrorCode(e);
            });
        return outcome;
    }

    QString folder;
    // Declared before the controller and so destroyed after it: the controller's documents hold a
    // pointer to this log, and the controller one to the defaults. Keep this order.
    QStringList log;
    // A settings file in a temporary folder keeps the recent list apart from the user's own.
    platform::UserDefaults defaults {testenv::makeTempFolder() + QStringLiteral("/defaults.ini")};
    DocumentController controller {
        [this](const QUrl &, const QString &) { return std::make_shared<RecordingDocument>(&log); },
        &defaults};
};

TEST_F(DocumentControllerTest, OpenReadsAddsShowsAndRemembers)
{
    const QUrl url = makeFolder(QStringLiteral("Office.folvara-space"));
    const Outcome first = open(url);
    ASSERT_EQ(first.calls, 1);
    ASSERT_TRUE(first.document);
    EXPECT_FALSE(first.wasOpen);
    // Reading comes first, so windows are made only for a document that could be read, and are
    // shown last.
    EXPECT_EQ(log, QStringList({"read Office", "windows Office", "make main", "show"}));
    EXPECT_EQ(controller.documents().size(), 1u);
    // Adding a window controller also links it back to its document.
    EXPECT_EQ(first.document->windowControllers().front()->document(), first.document.get());
    EXPECT_EQ(controller.recentDocumentURLs(), QList<QUrl> {url});

    // The same folder, written with a closing "/", is the open document.
    log.clear();
    const Outcome again = open(QUrl::fromLocalFile(url.toLocalFile() + u'/'));
    EXPECT_EQ(again.calls, 1);
    EXPECT_TRUE(again.wasOpen);
    EXPECT_EQ(again.document, first.document);
    // No "read" or "windows" line: the open document's existing window is merely shown again.
    EXPECT_EQ(log, QStringList {"show"});
}

TEST_F(DocumentControllerTest, FailedReadCallsCompletionWithTheErrorAndKeepsNothing)
{
    const Outcome outcome = open(makeFolder(QStringLiteral("bad")));
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_FALSE(outcome.document);
    EXPECT_EQ(outcome.errorCode, 7);
    EXPECT_TRUE(controller.documents().empty());
    EXPECT_TRUE(controller.recentDocumentURLs().isEmpty());
    // The log stops after the read, so a failed document never gets as far as making windows.
    EXPECT_EQ(log, QStringList {"read bad"});
}

TEST_F(DocumentControllerTest, CloseAllClosesCleanDocumentsAndKeepsEditedOnes)
{
    const auto a = open(makeFolder(QStringLiteral("A"))).document;
    const auto b = open(makeFolder(QStringLiteral("B"))).document;
    // One change makes B count as edited, so it refuses to close without saving.
    b->updateChangeCount(Document::ChangeKind::done);
    log.clear();
    // Stays empty until the callback runs, which tells "answered false" from "never called".
    std::optional<bool> all;
    controller.closeAllDocuments([&](bool didCloseAll) { all = didCloseAll; });
    EXPECT_EQ(all, false);
    // B's refusal does not keep A open: clean documents are closed even when the overall answer is
    // false.
    EXPECT_EQ(log, QStringList({"close A", "close window"}));
    ASSERT_EQ(controller.documents().size(), 1u);
    EXPECT_EQ(controller.documents().front(), b);
    // The test's own pointer keeps A alive, so it can be seen that closing dropped its windows and
    // its link to the controller.
    EXPECT_TRUE(a->windowControllers().empty());
    EXPECT_EQ(a->documentController(), nullptr);

    // Clearing the count makes B clean, so the second attempt can close it.
    b->updateChangeCount(Document::ChangeKind::cleared);
    controller.closeAllDocuments([&](bool didCloseAll) { all = didCloseAll; });
    EXPECT_EQ(all, true);
    EXPECT_TRUE(controller.documents().empty());
}

TEST_F(DocumentControllerTest, AnAnswerAfterTheCloseQuestionReturnedCountsAsRefusal)
{
    // A document that answers later, as one that asks the user in a sheet would.
    struct Deferring : Document
    {
        std::function<void(bool)> answerLater;
        // Only stores the callback, so the controller gets no answer during the call.
        void canClose(const std::function<void(bool)> &answer) override { answerLater = answer; }
    };
    const auto deferring = std::make_shared<Deferring>();
    // Added directly, without a URL or the factory, as only the question on closing matters here.
    controller.addDocument(deferring);
    std::optional<bool> all;
    controller.closeAllDocuments([&](bool didCloseAll) { all = didCloseAll; });
    EXPECT_EQ(all, false);
    // The late yes must not close the document either; the controller still holds it below.
    deferring->answerLater(true); // harmless now
    EXPECT_EQ(controller.documents().size(), 1u);
}

TEST_F(DocumentControllerTest, EditedMarkFollowsUndoSteps)
{
    Document document;
    platform::UndoManager undo;
    // Groups are opened and closed by hand here, so the test does not depend on the event loop.
    undo.setGroupsByEvent(false);
    document.setUndoManager(&undo);
    EXPECT_FALSE(document.isDocumentEdited());
    undo.beginUndoGrouping();
    // The undo action does nothing; the edited mark must follow the manager's groups, not what the
    // action does.
    undo.registerUndo(&document, [] {});
    undo.endUndoGrouping();
    EXPECT_TRUE(document.isDocumentEdited());
    // The closed group made the document edited, and undoing it brings it back to the unedited
    // state.
    undo.undo();
    EXPECT_FALSE(document.isDocumentEdited());
    undo.redo();
    document.updateChangeCount(Document::ChangeKind::cleared);
    EXPECT_FALSE(document.isDocumentEdited());
}

TEST_F(DocumentControllerTest, RecentListIsNewestFirstWithoutDuplicatesOrMissingFiles)
{
    QList<QUrl> urls;
    for (int i = 0; i < 12; ++i)
        urls.append(makeFolder(QStringLiteral("L%1").arg(i)));
    for (const QUrl &url : urls)
        controller.noteNewRecentDocumentURL(url);
    // L5 is already in the list, so noting it again must move it to the front instead of adding a
    // second entry.
    controller.noteNewRecentDocumentURL(urls[5]);
    // Removed after it was noted, so the missing folder has to be filtered out later, when the
    // list is read.
    QDir(urls[10].toLocalFile()).removeRecursively();

    const QList<QUrl> recent = controller.recentDocumentURLs();
    // Ten kept: 5, then 11 down to 2 without 5; 10 is gone from the disk.
    EXPECT_EQ(recent.size(), 9);
    EXPECT_EQ(recent.front(), urls[5]);
    EXPECT_EQ(recent[1], urls[11]);
    EXPECT_EQ(recent.back(), urls[2]);
    EXPECT_FALSE(recent.contains(urls[10]));
    // L1 still exists on disk; it is gone because ten newer entries pushed it out.
    EXPECT_FALSE(recent.contains(urls[1]));
    controller.clearRecentDocuments();
    EXPECT_TRUE(controller.recentDocumentURLs().isEmpty());
}

TEST_F(DocumentControllerTest, DisplayNameAndBaseSaveRefusal)
{
    Document document;
    EXPECT_EQ(document.displayName(), QStringLiteral("Untitled"));
    // Only the URL is set and no folder is made. The name drops both the closing "/" and the
    // extension.
    document.setFileURL(QUrl::fromLocalFile(folder + QStringLiteral("/Office.folvara-space/")));
    EXPECT_EQ(document.displayName(), QStringLiteral("Office"));
    document.updateChangeCount(Document::ChangeKind::done);
    // Without a file form nothing is written and the document stays edited.
    EXPECT_THROW(document.saveDocument(), DocumentError);
    EXPECT_TRUE(document.isDocumentEdited());
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/Office.folvara-space")));
}

TEST_F(DocumentControllerTest, FirstControllerIsTheSharedOne)
{
    EXPECT_EQ(DocumentController::shared(), &controller);
    // Has no document factory and must not take over the shared place from the fixture's
    // controller.
    DocumentController second({}, &defaults);
    EXPECT_EQ(DocumentController::shared(), &controller);
    // A controller without a factory opens nothing, and says so.
    int calls = 0;
    // Starts at 0, so a different value afterwards proves that the callback received an error.
    int code = 0;
    second.openDocument(makeFolder(QStringLiteral("X")), false,
                        [&](auto, bool, std::exception_ptr e) {
                            ++calls;
                            code = platform::documentErrorCode(e);
                        });
    EXPECT_EQ(calls, 1);
    EXPECT_NE(code, 0);
}

} // namespace
