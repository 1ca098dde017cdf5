/*
 * Tests the drop zone that the pane shows in place of the PDF view when a document has no file to
 * show. Drags are made as Qt events and sent straight to the zone in the order enter, move, drop,
 * and its answer is read from the event. An accepted drop is stored through the library's import
 * queue, so the tests drain that queue before they look at the document, and then wait for the
 * pane to load the file. A locked document refuses the drag, which is measured by counted beeps
 * and captured log lines.
 */
#include "Libs/Extensions/localization.h"
#include "PDF/Views/qk-pdf-drop-target-declarative-view.h"
#include "PDF/Views/qk-pdf-drop-target-view.h"
#include "Platform/AppKit/beep.h"
#include "pdf-menu-fixture.h"
#include "support/log-capture.h"

#include <QMimeData>

using namespace panetest;

namespace {

const QString lockedLine = QStringLiteral("Drop rejected: document is locked for revision safety");

class DropTargetFixture : public MenuFixture
{
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        // The handler counts into this fixture, so TearDown has to remove it before the object
        // goes away.
        platform::setBeepHandler([this] { ++beeps; });
    }
    void TearDown() override
    {
        platform::setBeepHandler(nullptr);
        MenuFixture::TearDown();
    }

    // A document as a list shows it after its file went missing.
    std::shared_ptr<DocumentSchema> filelessDocument(const QString &title)
    {
        const auto moc = library->mainContext();
        auto document = DocumentSchema::vqNewDocument(*moc);
        document->setTitle(title);
        EXPECT_TRUE(vqSaveAndHandleError(*moc));
        return document;
    }
    QKPDFDropTargetView &zone() { return *pane().dropImage(); }

    // Drag events as the window system sends them; each answers the operation.
    Qt::DropAction enter(const QMimeData &data)
    {
        // Both copy and link are offered, so that the link the tests expect is the zone's own
        // choice. The event just points to the data, which has to outlive the call.
        QDragEnterEvent event(QPoint(50, 50), Qt::CopyAction | Qt::LinkAction, &data,
                              Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&zone(), &event);
        // A refused event can still carry a drop action, so acceptance is asked first and a
        // refusal is answered as IgnoreAction.
        return event.isAccepted() ? event.dropAction() : Qt::IgnoreAction;
    }
    Qt::DropAction move(const QMimeData &data)
    {
        QDragMoveEvent event(QPoint(60, 60), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton,
                             Qt::NoModifier);
        QCoreApplication::sendEvent(&zone(), &event);
        return event.isAccepted() ? event.dropAction() : Qt::IgnoreAction;
    }
    // Qt hands a drag's leave only to the widget its drag manager entered, which no drag of
    // a test has: the step it runs stands for it.
    void leave() { zone().draggingExited(); }
    bool drop(const QMimeData &data)
    {
        QDropEvent event(QPointF(60, 60), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(&zone(), &event);
        return event.isAccepted();
    }
    std::unique_ptr<QMimeData> fileDrag(const QString &path)
    {
        auto data = std::make_unique<QMimeData>();
        data->setUrls({QUrl::fromLocalFile(path)});
        return data;
    }

    int beeps = 0;
};

} // namespace

TEST_F(DropTargetFixture, ADroppedPdfBecomesTheFileOfTheShownDocument)
{
    const auto document = filelessDocument(QStringLiteral("missing"));
    const QByteArray bytes = sheetsPdf(2);
    const QString path = importtest::writeFile(files + QStringLiteral("/found.pdf"), bytes);
    pane().showDocument(document);
    QCoreApplication::processEvents();
    EXPECT_TRUE(zone().isVisible());
    EXPECT_FALSE(view().isVisible());
    ASSERT_TRUE(zone().hostingView());
    EXPECT_FALSE(zone().hostingView()->isLocked());
    EXPECT_EQ(zone().hostingView()->text(),
              vqLocalized(QStringLiteral("Drop missing document here")));

    // The file has to go into the shown document: had the drop made a new one, this count would
    // grow.
    const auto before = documents().size();
    const auto pdf = fileDrag(path);
    EXPECT_EQ(enter(*pdf), Qt::LinkAction);
    EXPECT_EQ(move(*pdf), Qt::LinkAction);
    EXPECT_TRUE(drop(*pdf));
    // The drop leaves the storing to the queue, so the asset can be read reliably only after this.
    drain();
    EXPECT_EQ(documents().size(), before);
    EXPECT_EQ(document->vqAssetData(), bytes);
    // The pane shows the file now in place of the zone.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view().document() != nullptr; }, 10000));
    EXPECT_TRUE(view().isVisible());
    EXPECT_FALSE(zone().isVisible());
    EXPECT_EQ(beeps, 0);

    // Plain text is nothing the zone takes.
    pane().showDocument(filelessDocument(QStringLiteral("other")));
    // Holds text but no file URL, so both enter and move are refused.
    QMimeData text;
    text.setText(QStringLiteral("just words"));
    EXPECT_EQ(enter(text), Qt::IgnoreAction);
    EXPECT_EQ(move(text), Qt::IgnoreAction);
}

// A document whose file is named but gone shows the drop zone, which says that the document
// has no file and takes one, rather than a blank pane.
TEST_F(DropTargetFixture, ADocumentWhoseFileIsGoneSaysSoAndTakesADrop)
{
    const auto document = filelessDocument(QStringLiteral("gone"));
    // Names a file that was not written. Unlike in the test above the asset is set, so the pane
    // can find the file missing only when it looks for it.
    document->setAsset(QStringLiteral("asset://gone/7/scan.pdf?t=application/pdf"));
    ASSERT_TRUE(vqSaveAndHandleError(*library->mainContext()));
    pane().showDocument(document);
    QCoreApplication::processEvents();
    EXPECT_TRUE(zone().isVisible());
    EXPECT_FALSE(view().isVisible());
    ASSERT_TRUE(zone().hostingView());
    // Only a part of the text is compared, because the plain request to drop a document would not
    // contain it.
    EXPECT_TRUE(zone().hostingView()->text().contains(QStringLiteral("no file")))
        << zone().hostingView()->text().toStdString();

    const QString path = importtest::writeFile(files + QStringLiteral("/back.pdf"), sheetsPdf(1));
    const auto pdf = fileDrag(path);
    EXPECT_EQ(enter(*pdf), Qt::LinkAction);
    EXPECT_TRUE(drop(*pdf));
    drain();
    EXPECT_TRUE(QTest::qWaitFor([&] { return view().document() != nullptr; }, 10000));
    EXPECT_TRUE(view().isVisible());
    EXPECT_FALSE(zone().isVisible());
}

TEST_F(DropTargetFixture, ALockedDocumentShowsTheLockAndBeepsOncePerDrag)
{
    const auto document = filelessDocument(QStringLiteral("locked"));
    pane().showDocument(document);
    lock(document);
    // Selected again: the lock.
    pane().showDocument(nullptr);
    pane().showDocument(document);
    ASSERT_TRUE(zone().hostingView());
    EXPECT_TRUE(zone().hostingView()->isLocked());
    // The lock takes the place of the text, so none may be left beside it.
    EXPECT_TRUE(zone().hostingView()->text().isEmpty());

    LogCapture log;
    const QString path
        = importtest::writeFile(files + QStringLiteral("/refused.pdf"), sheetsPdf(1));
    const auto pdf = fileDrag(path);
    // Counts over the whole capture at each call, so the number grows from drag to drag: 1 after
    // the first, 2 after the second.
    const auto lockedLines
        = [&] { return log.messages(VqLogLevel_info).filter(lockedLine).size(); };
    for (int drag = 1; drag <= 2; ++drag) {
        SCOPED_TRACE(drag);
        EXPECT_EQ(enter(*pdf), Qt::IgnoreAction);
        // A drag sends many moves. The first refusal sets a flag, and the later ones find it set
        // and neither beep nor log again.
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(move(*pdf), Qt::IgnoreAction);
        EXPECT_EQ(beeps, drag);
        EXPECT_EQ(lockedLines(), drag);
        EXPECT_FALSE(drop(*pdf));
        // The refused drop does not clear the flag; the leave below does, which lets the second
        // drag beep again.
        EXPECT_TRUE(zone().didShowLockedFeedback());
        leave();
        EXPECT_FALSE(zone().didShowLockedFeedback());
    }
    // Had a refused drop been queued all the same, it would have been stored by now and the check
    // below would see it.
    drain();
    EXPECT_FALSE(document->asset());
}
