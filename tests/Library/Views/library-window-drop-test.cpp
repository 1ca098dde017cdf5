// Drops on the library window, as the window system delivers them: enter, then drop, through
// the window's own event handling, into the library's import queue (held, so that what the
// drop queued can be read off it).
#include "Database/Pasteboard/pasteboard-helper.h"
#include "Import/qk-import-operation.h"
#include "Import/qk-import-session.h"
#include "Import/qk-import.h"
#include "Libs/Extensions/notification-names.h"
#include "Platform/Foundation/notification-center.h"
#include "shell-fixture.h"
#include "support/log-capture.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

using shelltest::ShellFixture;

namespace {

// A real PDF, used both as the content of dropped files and as raw drag data.
QByteArray pdfBytes()
{
    return testenv::fixtureBytes(QStringLiteral("pdf/text.pdf"));
}

// Opens a library, holds its import queue and listens for selection requests. A test then builds
// the drag data, calls drop() and compares what queued() and selectedNodes hold afterwards.
class LibraryWindowDrop : public ::testing::Test, public ShellFixture
{
protected:
    void SetUp() override
    {
        library = open(libtest::makeLibraryFolder());
        ASSERT_TRUE(waitFor([&] { return library->libraryState() == LibraryState::ready; }));
        window = windowOf(library)->window();
        window->show();
        // drop() sends its events to the native window handle, which exists only once the window
        // has been created on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        // A held queue starts none of its operations, so an import cannot finish and leave before
        // queued() looks.
        library->importModule()->importQueue().setSuspended(true);
        // The observer captures the fixture, so TearDown has to remove it before the fixture goes.
        token = platform::NotificationCenter::defaultCenter().addObserver(
            NotificationName::vqShouldSelectTreeNode, nullptr, {},
            [this](const platform::Notification &note) {
                selectedNodes.append(note.userInfo.value(NotificationName::objectKey).toString());
            });
    }
    void TearDown() override
    {
        platform::NotificationCenter::defaultCenter().removeObserver(token);
        // A failed assertion in SetUp returns early and TearDown still runs, so the library may
        // not be there. Cancelling drops the imports a test left held.
        if (library && library->importModule())
            library->importModule()->importQueue().cancelAllOperations();
    }

    // Uses EXPECT because ASSERT works only in functions that return nothing. The file is closed
    // on return, so its bytes are on disk before the caller uses the address.
    QUrl file(const QString &name, const QByteArray &bytes)
    {
        const QString path = QDir(files).filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return QUrl::fromLocalFile(path);
    }

    // Enters the window's middle with the data, then drops it there when the window took the
    // drag. Answers the action the window gave the drag and whether it accepted the drop.
    struct Outcome
    {
        // The defaults describe a refusal, which is what drop() answers when the window does not
        // take the drag.
        Qt::DropAction entered = Qt::IgnoreAction;
        bool dropped = false;
    };
    Outcome drop(QMimeData *data)
    {
        const QPointF at = window->rect().center();
        QWindow *handle = window->windowHandle();
        // Offers both copy and move, so the action read back is the window's own choice. The data
        // stays the caller's and must live through both events.
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &enter);
        Outcome outcome;
        // A drag event carries a proposed action even when nobody accepts it, so the action counts
        // only together with the acceptance.
        outcome.entered = enter.isAccepted() ? enter.dropAction() : Qt::IgnoreAction;
        // A refused drag gets no drop event, as with a real window system.
        if (outcome.entered == Qt::IgnoreAction)
            return outcome;
        QDropEvent dropped(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton,
                           Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &dropped);
        outcome.dropped = dropped.isAccepted();
        QTest::qWait(10); // the selection is posted on a later turn
        return outcome;
    }

    std::vector<std::shared_ptr<QKImportOperation>> queued() const
    {
        std::vector<std::shared_ptr<QKImportOperation>> result;
        for (const auto &operation : library->importModule()->importQueue().operations()) {
            // The queue can hold operations of other kinds, which the cast skips. The shared
            // pointers keep the imports alive for the test even if the queue lets go of them.
            if (auto import = std::dynamic_pointer_cast<QKImportOperation>(operation))
                result.push_back(import);
        }
        return result;
    }

    std::shared_ptr<QKFolvaraLibrary> library;
    QKWindow *window = nullptr;
    QStringList selectedNodes;
    platform::NotificationCenter::ObserverToken token;
    // Each test gets a new fixture object and so a fresh folder, and equal file names do not meet
    // between tests.
    const QString files = testenv::makeTempFolder(QStringLiteral("drops"));
};

} // namespace

TEST_F(LibraryWindowDrop, APdfFileIsCopiedInAsOneBatchAndTheRecentDocumentsShow)
{
    QMimeData data;
    const QUrl pdf = file(QStringLiteral("invoice.pdf"), pdfBytes());
    data.setUrls({pdf});
    const Outcome outcome = drop(&data);
    // Copy although move was offered too, so the source keeps its file.
    EXPECT_EQ(outcome.entered, Qt::CopyAction);
    EXPECT_TRUE(outcome.dropped);
    const auto imports = queued();
    ASSERT_EQ(imports.size(), 1u);
    EXPECT_EQ(imports[0]->url, pdf);
    EXPECT_TRUE(imports[0]->importSession->isManualMode());
    ASSERT_FALSE(selectedNodes.isEmpty());
    // Every selection must be the recent documents. The check above is needed because an empty
    // list would pass here as 0 equal to 0.
    EXPECT_EQ(selectedNodes.count(QStringLiteral("filter/recent")), selectedNodes.size());
}

TEST_F(LibraryWindowDrop, ThreeFilesGoInOneBatch)
{
    QMimeData data;
    // The added lines make the three contents differ, so none is a duplicate of another.
    const QList<QUrl> urls {file(QStringLiteral("a.pdf"), pdfBytes()),
                            file(QStringLiteral("b.pdf"), pdfBytes() + "\n%b\n"),
                            file(QStringLiteral("c.pdf"), pdfBytes() + "\n%c\n")};
    data.setUrls(urls);
    EXPECT_TRUE(drop(&data).dropped);
    const auto imports = queued();
    ASSERT_EQ(imports.size(), 3u);
    QList<QUrl> seen;
    for (const auto &import : imports) {
        seen.append(*import->url);
        // Sharing one session object is what makes the three a single batch.
        EXPECT_EQ(import->importSession, imports[0]->importSession);
    }
    // The order in the queue is not part of the check. Sorted by address, a, b and c match the
    // list above.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, urls);
    EXPECT_FALSE(selectedNodes.isEmpty());
}

TEST_F(LibraryWindowDrop, PdfDataBesideItsFileIsImportedOnceAsData)
{
    QMimeData data;
    data.setData(QStringLiteral("application/pdf"), pdfBytes());
    data.setUrls({file(QStringLiteral("same.pdf"), pdfBytes())});
    EXPECT_TRUE(drop(&data).dropped);
    const auto imports = queued();
    ASSERT_EQ(imports.size(), 1u);
    // Without an address the import can only come from the data, so the file beside it was not
    // queued a second time.
    EXPECT_FALSE(imports[0]->url);
    EXPECT_EQ(imports[0]->importData, pdfBytes());
    EXPECT_EQ(imports[0]->importUTI, QStringLiteral("com.adobe.pdf"));
}

TEST_F(LibraryWindowDrop, StyledTextIsRefusedAtTheDoor)
{
    LogCapture log;
    QMimeData data;
    data.setHtml(QStringLiteral("<b>Invoice</b>"));
    data.setText(QStringLiteral("Invoice"));
    const Outcome outcome = drop(&data);
    EXPECT_EQ(outcome.entered, Qt::IgnoreAction);
    // The drop event was not sent at all; this is the default of a refused drag.
    EXPECT_FALSE(outcome.dropped);
    EXPECT_EQ(log.messages(VqLogLevel_info)
                  .filter(QStringLiteral("Unsupported pasteboard types: "))
                  .size(),
              1);
    EXPECT_TRUE(queued().empty());
    EXPECT_TRUE(selectedNodes.isEmpty());
}

TEST_F(LibraryWindowDrop, TextThatIsNoWebAddressIsNotTaken)
{
    // Plain text never passes the door; the reader itself refuses it as well.
    QMimeData data;
    data.setText(QStringLiteral("ftp://files.example.com/invoice.pdf"));
    // Calls the reader directly, since a drop would already stop at the window. The text is an
    // address, but its scheme is ftp and not a web one.
    EXPECT_FALSE(PasteboardHelper::shared().read(&data, library));
    EXPECT_TRUE(queued().empty());
}

TEST_F(LibraryWindowDrop, AnUnreadableDroppedFileLosesNothing)
{
    // The file is gone by the time the import looks: the batch is queued, nothing else breaks.
    QMimeData data;
    // Only the address is built; no file of this name is written.
    const QUrl gone = QUrl::fromLocalFile(QDir(files).filePath(QStringLiteral("gone.pdf")));
    data.setUrls({gone});
    EXPECT_TRUE(drop(&data).dropped);
    // Here the queue is let go, so that the import really runs into the absent file. The count
    // falling to 0 shows that the operation ends instead of blocking the queue.
    library->importModule()->importQueue().setSuspended(false);
    ASSERT_TRUE(
        waitFor([&] { return library->importModule()->importQueue().operationCount() == 0; }));
    EXPECT_EQ(library->libraryState(), LibraryState::ready);
}
