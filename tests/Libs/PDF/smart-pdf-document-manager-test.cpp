/*
 * Tests the manager that keeps a PDF document and one record per page in step. Most tests load
 * pages whose widths stand for letters, edit them, read the order back as a string and let
 * expectInStep() compare pages with records. Edits go to an undo manager with grouping by event
 * turned off, so tests undo and redo directly. Posts counts notifications, RecordingDelegate
 * counts delegate calls and LogCapture collects messages, each from its creation on, so where they
 * are created decides what they see.
 */
#include "Libs/Extensions/main-thread.h"
#include "Libs/PDF/smart-pdf-document-manager.h"
#include "Libs/PDF/smart-pdf-squeeze-mode.h"
#include "Platform/Foundation/notification-center.h"
#include "image-pdf-builder.h"
#include "pdf-test-tools.h"
#include "support/log-capture.h"
#include "support/test-environment.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Pages told apart by their width: page "A" is 101 points wide, "B" 102, and so on.
QByteArray lettered(const QString &letters)
{
    // The pages are written out as PDF data, so the tests go through the same reading step as any
    // other document.
    SmartPDFDocument document;
    for (int i = 0; i < letters.size(); ++i) {
        const double width = 100 + (letters.at(i).unicode() - u'A' + 1);
        document.insertPage(std::make_shared<SmartPDFPage>(
                                platform::PDFPageContent::blank(QRectF(0, 0, width, 300))),
                            i);
    }
    return *document.dataRepresentation();
}

// Reverses lettered(): a page 103 points wide gives C. Pages of other widths give characters that
// are no letters, so tests that add pictures look only at the ends of this string or at the pages
// themselves.
QString letters(const SmartPDFDocumentManagerGeneric &manager)
{
    QString result;
    for (int i = 0; i < manager.pdfDoc().pageCount(); ++i) {
        const double width
            = manager.pdfDoc().page(i)->bounds(platform::PDFDisplayBox::mediaBox).width();
        result.append(QChar(u'A' + int(width) - 101));
    }
    return result;
}

// Pages and records still belong together: the record of each page has it as its source.
void expectInStep(const SmartPDFDocumentManagerGeneric &manager)
{
    // Equal counts come first because the loop uses the page index on both lists. A failure leaves
    // only this helper; the calling test goes on.
    ASSERT_EQ(manager.pagesMeta().size(), manager.pdfDoc().pageCount());
    for (int i = 0; i < manager.pdfDoc().pageCount(); ++i)
        EXPECT_EQ(manager.pagesMeta().at(i).originalPage, manager.pdfDoc().page(i)) << i;
}

// Counts one notification name from the manager's documents while it lives.
class Posts
{
public:
    explicit Posts(const QString &name)
    {
        // The callback keeps a pointer to this object. The atomic members make the class
        // impossible to copy, so the pointer stays valid until the destructor removes the
        // observer.
        m_token = platform::NotificationCenter::defaultCenter().addObserver(
            name, nullptr, platform::NotificationDelivery(),
            [this](const platform::Notification &) {
                ++count;
                // Turns false at the first post from another thread and stays so, whatever comes
                // later.
                onMainThread = onMainThread && QThread::currentThread() == qApp->thread();
            });
    }
    ~Posts() { platform::NotificationCenter::defaultCenter().removeObserver(m_token); }

    // Atomic because a post may arrive on another thread than the one reading the values.
    std::atomic<int> count = 0;
    std::atomic<bool> onMainThread = true;

private:
    platform::NotificationCenter::ObserverToken m_token;
};

struct RecordingDelegate : SmartPDFDocumentManagerDelegate
{
    void documentDidChange() override { ++changes; }
    void didRebuild(SmartPDFPage &page) override { rebuilt.append(&page); }

    int changes = 0;
    // Plain pointers that own nothing. They tell how often pages were rebuilt and may outlive the
    // pages, so they should not be followed later.
    QList<SmartPDFPage *> rebuilt;
};

class ManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without event grouping, a step is complete as soon as the edit returns, and undo() can
        // follow at once.
        undo->setGroupsByEvent(false);
        manager.setUndoManager(undo);
    }

    // A failed load is reported but does not end the calling test, as the assertion returns only
    // from here.
    void load(const QString &pages) { ASSERT_TRUE(manager.load(lettered(pages))); }

    // Declared before the manager, so it exists earlier and this reference to it is released
    // later.
    std::shared_ptr<platform::UndoManager> undo = std::make_shared<platform::UndoManager>();
    SmartPDFDocumentManagerGeneric manager;
};

// One pixel per point, so width and height are also the page size in points.
platform::Image whiteImage(int width, int height)
{
    QImage bitmap(width, height, QImage::Format_RGB32);
    bitmap.fill(Qt::white);
    return platform::Image {QSizeF(width, height), {bitmap}};
}

} // namespace

TEST_F(ManagerTest, LoadingMakesOneSettledRecordPerPageAndMeasuresTheData)
{
    const QByteArray three = lettered(QStringLiteral("ABC"));
    // Created before loading, since the notification sent by the load itself is to be counted.
    Posts bytes(SmartPDFDocumentBytesChanged);
    ASSERT_TRUE(manager.load(three));
    EXPECT_EQ(bytes.count, 1);
    EXPECT_EQ(manager.originalBytes(), three.size());
    // A document just loaded counts as large as the data it came from, and its size is not marked
    // as outdated.
    EXPECT_EQ(manager.documentBytes(), three.size());
    EXPECT_FALSE(manager.needsUpdateDocumentBytes());
    expectInStep(manager);
    for (const SmartPDFPageMeta &meta : manager.pagesMeta())
        EXPECT_FALSE(meta.fresh);

    // A second load starts over instead of adding records behind the old ones.
    ASSERT_TRUE(manager.load(lettered(QStringLiteral("ABCDE"))));
    EXPECT_EQ(letters(manager), QStringLiteral("ABCDE"));
    expectInStep(manager);

    // Data that is no PDF changes nothing.
    const qint64 before = manager.originalBytes();
    EXPECT_FALSE(manager.load(QByteArrayLiteral("no pdf at all")));
    EXPECT_EQ(manager.pagesMeta().size(), 5);
    EXPECT_EQ(manager.originalBytes(), before);

    // An unreadable file leaves a usable manager with an empty document; only load() tells of the
    // failure, by returning false.
    SmartPDFDocumentManagerGeneric missing(QUrl::fromLocalFile(QStringLiteral("/nonexistent.pdf")));
    EXPECT_EQ(missing.pdfDoc().pageCount(), 0);
    EXPECT_FALSE(missing.load(QUrl::fromLocalFile(QStringLiteral("/nonexistent.pdf"))));
}

TEST(Manager, TextOfBlanksOnlyIsNoText)
{
    SmartPDFDocumentManagerGeneric withText(
        QUrl::fromLocalFile(testenv::fixturePath(QStringLiteral("pdf/text.pdf"))));
    SmartPDFDocumentManagerGeneric blanks(
        QUrl::fromLocalFile(testenv::fixturePath(QStringLiteral("pdf/whitespace.pdf"))));
    ASSERT_FALSE(withText.pagesMeta().isEmpty());
    ASSERT_FALSE(blanks.pagesMeta().isEmpty());
    EXPECT_TRUE(withText.pagesMeta().first().originalPageHasText);
    EXPECT_FALSE(blanks.pagesMeta().first().originalPageHasText);
}

TEST_F(ManagerTest, LookupsOutsideAnswerNothing)
{
    load(QStringLiteral("AB"));
    // An unknown id gives the notFound constant, not an error.
    EXPECT_EQ(manager.index(QStringLiteral("nobody")), SmartPDFDocumentManagerGeneric::notFound);
    EXPECT_FALSE(manager.meta(QStringLiteral("nobody")));
    // For lookups -1 is simply outside, while _insert() takes it to mean the end.
    EXPECT_FALSE(manager.page(-1));
    EXPECT_FALSE(manager.page(2));
    EXPECT_FALSE(manager.meta(2));
    const QString second = manager.pagesMeta().at(1).id;
    EXPECT_EQ(manager.index(second), 1);
    EXPECT_EQ(manager.meta(second)->id, second);
}

TEST_F(ManagerTest, ChangesAreAnnouncedUnlessSilentAndSizesOnlyWhenTheyChange)
{
    load(QStringLiteral("AB"));
    const auto delegate = std::make_shared<RecordingDelegate>();
    manager.setDelegate(delegate);
    Posts content(SmartPDFDocumentContentChanged);
    Posts bytes(SmartPDFDocumentBytesChanged);

    // Silence holds back the notification and the delegate call, but the size is still marked as
    // outdated, so it can be brought up to date later.
    manager.setSilent(1);
    manager.didChangeDocument();
    EXPECT_EQ(content.count, 0);
    EXPECT_EQ(delegate->changes, 0);
    EXPECT_TRUE(manager.needsUpdateDocumentBytes());

    manager.setSilent(0);
    manager.didChangeDocument();
    // Only the new change is announced; the one made in silence is not made up for.
    EXPECT_EQ(content.count, 1);
    EXPECT_EQ(delegate->changes, 1);

    // Setting the size it already has clears the mark but posts nothing, as listeners would learn
    // nothing new.
    manager.setDocumentBytes(manager.documentBytes());
    EXPECT_FALSE(manager.needsUpdateDocumentBytes());
    EXPECT_EQ(bytes.count, 0);

    // One page less changes the size of the written data, so the update below has to post once and
    // store what pdfData() would give.
    manager.remove(0);
    manager.updateDocumentBytesIfNeeded();
    EXPECT_FALSE(manager.needsUpdateDocumentBytes());
    EXPECT_EQ(manager.documentBytes(), manager.pdfData(false)->size());
    EXPECT_EQ(bytes.count, 1);
}

TEST_F(ManagerTest, WrittenDataCarriesTheProducerAndPDFAIsRefused)
{
    load(QStringLiteral("A"));
    manager.setPdfProducer(QStringLiteral("Test Producer"));
    const auto data = manager.pdfData(false);
    ASSERT_TRUE(data);
    const auto read = SmartPDFDocument::fromData(*data);
    ASSERT_TRUE(read);
    EXPECT_EQ(producer(*read), QStringLiteral("Test Producer"));
    // The one setting fills both entries of the document information.
    EXPECT_EQ(creator(*read), QStringLiteral("Test Producer"));
    // With true no data comes back at all, so callers have to check the result before using it.
    EXPECT_FALSE(manager.pdfData(true));
}

TEST_F(ManagerTest, FoundDocumentHasOnePagePerRecord)
{
    load(QStringLiteral("AB"));
    // Records are read-only from outside: a test copies one, changes the copy and hands it back
    // through updatePage().
    SmartPDFPageMeta first = manager.pagesMeta().at(0);
    first.foundPage = pdftest::foundPage(
        QSizeF(101, 300), {pdftest::foundItem(QStringLiteral("Total"), QRectF(10, 10, 40, 12))});
    manager.updatePage(first, false);
    const SmartFoundDocument found = manager.foundDocument();
    ASSERT_TRUE(found.pages);
    ASSERT_EQ(found.pages->size(), 2);
    EXPECT_EQ(found.pages->at(0).items->size(), 1);
    // A page without recognition results still has an entry, with nothing set in it. The position
    // in the list therefore stays the page number.
    EXPECT_FALSE(found.pages->at(1).items);
    EXPECT_FALSE(found.pages->at(1).size);
    EXPECT_FALSE(found.author || found.creator || found.source || found.text);
    EXPECT_EQ(manager.debugInfo().value(QStringLiteral("count")).toInt(), 2);
}

TEST_F(ManagerTest, ReplaceRefusesTheSamePageAndUndoesToTheOldPageAndRecord)
{
    load(QStringLiteral("ABC"));
    LogCapture log;
    const auto old = manager.page(2);
    const SmartPDFPageMeta oldMeta = manager.pagesMeta().at(2);
    // Putting a page in its own place is refused as a whole: the record passed along is dropped
    // too, and no undo step is left behind.
    manager.replace(2, old, SmartPDFPageMeta(), false);
    EXPECT_TRUE(
        log.messages(VqLogLevel_debug)
            .contains(QStringLiteral(
                "Replacing pages only allowed with different page object, not equal ones!")));
    EXPECT_EQ(manager.page(2), old);
    EXPECT_EQ(manager.pagesMeta().at(2).id, oldMeta.id);
    EXPECT_EQ(undo->undoCount(), 0);

    const auto page = SmartPDFPage::fromImage(whiteImage(20, 20).representations.first());
    SmartPDFPageMeta meta;
    manager.replace(2, page, meta, false);
    EXPECT_EQ(manager.page(2), page);
    EXPECT_EQ(manager.pagesMeta().at(2).id, meta.id);

    undo->undo();
    // Undo brings back the very same page object and not a copy, so pointers to it held elsewhere
    // match again.
    EXPECT_EQ(manager.page(2), old);
    EXPECT_EQ(manager.pagesMeta().at(2).id, oldMeta.id);
    EXPECT_EQ(letters(manager), QStringLiteral("ABC"));
}

TEST_F(ManagerTest, SinglePageIndexesOutsideAreLoggedAndChangeNothing)
{
    load(QStringLiteral("ABC"));
    LogCapture log;
    const auto page
        = std::make_shared<SmartPDFPage>(platform::PDFPageContent::blank(QRectF(0, 0, 104, 300)));
    // With three pages, 4 is beyond the end for inserting, and 3 is the first index without a page
    // to remove. The page removed last belongs to no document, so that call must do nothing
    // either.
    manager._insert(page, 4, SmartPDFPageMeta());
    manager._remove(3);
    manager.remove(*SmartPDFPage::fromImage(whiteImage(5, 5).representations.first()));
    EXPECT_EQ(letters(manager), QStringLiteral("ABC"));
    const QStringList messages = log.messages(VqLogLevel_debug);
    EXPECT_TRUE(messages.contains(QStringLiteral("Tried to insert a page out of index: 4")));
    EXPECT_TRUE(messages.contains(QStringLiteral("Tried to remove a page out of index: 3")));

    // -1 appends. The page is 104 points wide and so reads as D.
    manager._insert(page, -1, SmartPDFPageMeta());
    EXPECT_EQ(letters(manager), QStringLiteral("ABCD"));
    EXPECT_EQ(manager.pagesMeta().size(), 4);
}

TEST_F(ManagerTest, UndoAndRedoOfAnInsertionKeepPageAndRecord)
{
    load(QStringLiteral("AB"));
    const auto page
        = std::make_shared<SmartPDFPage>(platform::PDFPageContent::blank(QRectF(0, 0, 103, 300)));
    const QString id = manager.insert(page, 1, SmartPDFPageMeta());
    EXPECT_EQ(letters(manager), QStringLiteral("ACB"));
    // The record passed in was new; once inserted it counts as settled, like those made by
    // loading.
    EXPECT_FALSE(manager.pagesMeta().at(1).fresh);
    expectInStep(manager);

    undo->undo();
    EXPECT_EQ(letters(manager), QStringLiteral("AB"));
    EXPECT_EQ(manager.index(id), SmartPDFDocumentManagerGeneric::notFound);

    undo->redo();
    // Redo uses the same page object and the same record id, so an id kept from the first
    // insertion is valid again.
    EXPECT_EQ(manager.page(1), page);
    EXPECT_EQ(manager.index(id), 1);
    expectInStep(manager);
}

TEST_F(ManagerTest, InsertingADocumentIsOneAnnouncedChangeAndOneUndoStep)
{
    load(QStringLiteral("AF"));
    const auto other = SmartPDFDocument::fromData(lettered(QStringLiteral("BCDE")));
    ASSERT_TRUE(other);
    Posts content(SmartPDFDocumentContentChanged);
    const QList<QString> ids = manager.insert(*other, 1);
    // Four pages go in, but listeners hear of it once, after which pages and ids are complete.
    EXPECT_EQ(content.count, 1);
    ASSERT_EQ(ids.size(), 4);
    EXPECT_EQ(letters(manager), QStringLiteral("ABCDEF"));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(manager.index(ids.at(i)), i + 1);
    expectInStep(manager);
    EXPECT_EQ(undo->undoCount(), 1);

    undo->undo();
    EXPECT_EQ(letters(manager), QStringLiteral("AF"));
    expectInStep(manager);

    LogCapture log;
    // After the undo there are two pages, so 3 lies beyond the end. The whole document is refused
    // and no ids come back.
    EXPECT_TRUE(manager.insert(*other, 3).isEmpty());
    EXPECT_TRUE(log.messages(VqLogLevel_warning)
                    .contains(QStringLiteral("Tried to insert a page out of index: 3")));
}

namespace {

// Four pages of a scan: one picture of 50 x 25 pixels; two pictures, the last 100 x 40;
// resources that cannot be read; and only bytes that are no image.
std::unique_ptr<SmartPDFDocument> scanPages()
{
    auto document = std::make_unique<SmartPDFDocument>();
    const QByteArray noImage
        = pdftest::imagePDF("/Width 8 /Height 4 /BitsPerComponent 8 /Filter /DCTDecode", "no JPEG");
    const QByteArray pdfs[] = {
        pdftest::greyImagesPDF({QSize(50, 25)}),
        pdftest::greyImagesPDF({QSize(10, 10), QSize(100, 40)}),
        pdftest::onePagePDF({}, QByteArray()),
        noImage,
    };
    // The page count grows with each round, so every page goes behind the one before.
    for (const QByteArray &pdf : pdfs)
        document->insertPage(pdftest::firstPage(pdf), document->pageCount());
    return document;
}

} // namespace

TEST_F(ManagerTest, AScanGoesInAsThePicturesOfItsPages)
{
    load(QStringLiteral("AF"));
    const std::unique_ptr<SmartPDFDocument> scan = scanPages();
    ASSERT_EQ(scan->pageCount(), 4);
    // This entry marks the document as a scan. The next test inserts the same pages without it,
    // and they go in unchanged.
    scan->userInfo.insert(QStringLiteral("sidecar"), true);
    Posts content(SmartPDFDocumentContentChanged);
    LogCapture log;

    const QList<QString> ids = manager.insert(*scan, 1);
    ASSERT_EQ(ids.size(), 4);
    ASSERT_EQ(manager.pdfDoc().pageCount(), 6);
    ASSERT_EQ(manager.pagesMeta().size(), 6);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(manager.index(ids.at(i)), i + 1);
    EXPECT_EQ(content.count, 1);

    // The pictures become pages of 0.24 points per pixel; of two, the last one reported.
    const QSizeF pictureSizes[] = {QSizeF(12, 6), QSizeF(24, 9.6)};
    // 0.24 is 72 / 300, a resolution of 300 dpi. So 50 x 25 pixels make 12 x 6 points, and 100 x
    // 40 make 24 x 9.6.
    const QSize pixelSizes[] = {QSize(50, 25), QSize(100, 40)};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // The record is copied out of the manager; an id or index without a record would give
        // nothing to copy.
        const SmartPDFPageMeta meta = *manager.meta(i + 1);
        ASSERT_TRUE(meta.originalImage);
        EXPECT_EQ(meta.originalImage->size, pictureSizes[i]);
        EXPECT_EQ(meta.originalImage->representations.first().size(), pixelSizes[i]);
        const QSizeF pageSize
            = manager.page(i + 1)->bounds(platform::PDFDisplayBox::mediaBox).size();
        EXPECT_NEAR(pageSize.width(), pictureSizes[i].width(), 0.001);
        EXPECT_NEAR(pageSize.height(), pictureSizes[i].height(), 0.001);
        EXPECT_NE(manager.page(i + 1), scan->page(i));
    }
    // A page whose extraction fails, or whose only picture cannot be read, goes in as it is.
    for (int i = 2; i < 4; ++i) {
        EXPECT_EQ(manager.page(i + 1), scan->page(i)) << i;
        EXPECT_EQ(manager.meta(i + 1)->originalPage, scan->page(i)) << i;
        EXPECT_FALSE(manager.meta(i + 1)->originalImage) << i;
    }
    EXPECT_TRUE(log.messages(VqLogLevel_warning)
                    .contains(QStringLiteral("Problem extracting images couldNotReadResources")));
    // The pages in between have widths that stand for no letter, so only the two old pages are
    // compared.
    EXPECT_EQ(letters(manager).front(), u'A');
    EXPECT_EQ(letters(manager).back(), u'F');

    // Replacing pages by their pictures adds no steps of its own: one undo removes all four pages.
    EXPECT_EQ(undo->undoCount(), 1);
    undo->undo();
    EXPECT_EQ(letters(manager), QStringLiteral("AF"));
    expectInStep(manager);
}

TEST_F(ManagerTest, ADocumentThatIsNoScanGoesInPageByPage)
{
    load(QStringLiteral("AF"));
    const std::unique_ptr<SmartPDFDocument> pages = scanPages();
    LogCapture log;
    const QList<QString> ids = manager.append(*pages);
    ASSERT_EQ(ids.size(), 4);
    ASSERT_EQ(manager.pdfDoc().pageCount(), 6);
    for (int i = 0; i < 4; ++i) {
        // The page objects themselves are taken over, not copies or new pages made of their
        // pictures.
        EXPECT_EQ(manager.page(i + 2), pages->page(i)) << i;
        EXPECT_FALSE(manager.meta(i + 2)->originalImage) << i;
    }
    expectInStep(manager);
    // The third page has unreadable resources. That no warning appears shows that no extraction
    // was tried.
    EXPECT_TRUE(log.messages(VqLogLevel_warning).isEmpty());
}

TEST_F(ManagerTest, MovingPagesPutsThemWhereTheTargetWas)
{
    // The target is an index in the old order. For {0, 2} to 4, A and C go in front of E and give
    // BDACE. Pages keep the order in which they are listed: {4, 0} to 2 puts E and then A in front
    // of C. A target equal to the page count, 5 here, means the end.
    const struct
    {
        QList<qint64> indexes;
        qint64 target;
        QString result;
    } cases[] = {
        {{0, 2}, 4, QStringLiteral("BDACE")},
        {{3}, 0, QStringLiteral("DABCE")},
        {{4, 0}, 2, QStringLiteral("BEACD")},
        {{1, 1}, 5, QStringLiteral("ACDEB")}, // a page given twice moves once
    };
    for (const auto &move : cases) {
        // Each case starts from a newly loaded document, and Posts is created after that, so only
        // the move is counted.
        load(QStringLiteral("ABCDE"));
        Posts content(SmartPDFDocumentContentChanged);
        manager.movePages(move.indexes, move.target);
        EXPECT_EQ(letters(manager), move.result) << move.indexes.first() << "→" << move.target;
        EXPECT_EQ(content.count, 1);
        expectInStep(manager);
        // One step takes back the whole move, even when several pages were involved.
        undo->undo();
        EXPECT_EQ(letters(manager), QStringLiteral("ABCDE"));
        expectInStep(manager);
    }
}

TEST_F(ManagerTest, TurningLeftTwiceTurnsThePageByHalf)
{
    load(QStringLiteral("AB"));
    manager.rotatePage(0, true);
    manager.rotatePage(0, true);
    // The record adds up the turns, -90 each, while the page reports the same angle as a positive
    // one. The two numbers differ by a full turn and must not be compared directly.
    EXPECT_EQ(manager.pagesMeta().at(0).rotation, -180);
    EXPECT_EQ(manager.page(0)->rotation(), 180);
    // Index 2 is just past the last page, and the call leaves the records alone.
    manager.rotatePage(2, true);
    EXPECT_EQ(manager.pagesMeta().size(), 2);
}

TEST_F(ManagerTest, AnImageWithoutBitmapInsertsNothingButAnswersTheId)
{
    load(QStringLiteral("A"));
    SmartPDFPageMeta meta;
    // The id comes back although no page was made. A caller who needs to know whether the image
    // went in has to look the id up with index().
    EXPECT_EQ(manager.insert(platform::Image(), 0, meta), meta.id);
    EXPECT_EQ(manager.pdfDoc().pageCount(), 1);

    const QString id = manager.append(whiteImage(30, 40), SmartPDFPageMeta());
    EXPECT_EQ(manager.index(id), 1);
    // The record keeps the picture itself, so the page can later be built again from it and not
    // from its PDF form.
    EXPECT_TRUE(manager.pagesMeta().at(1).originalImage);
}

TEST_F(ManagerTest, SwappingTheDocumentKeepsRecordsAndUndoesToTheOldData)
{
    load(QStringLiteral("AB"));
    const QList<SmartPDFPageMeta> records = manager.pagesMeta();
    Posts content(SmartPDFDocumentContentChanged);
    const QByteArray swapped = lettered(QStringLiteral("CD"));
    // Exchanges the pages under the existing records: ids stay as they are, the original size
    // follows the new data, and no content change is posted.
    manager.replaceDocument(swapped);
    EXPECT_EQ(letters(manager), QStringLiteral("CD"));
    EXPECT_EQ(manager.originalBytes(), swapped.size());
    EXPECT_EQ(manager.pagesMeta().at(0).id, records.at(0).id);
    EXPECT_EQ(content.count, 0);
    // Data that is no PDF is ignored and leaves no undo step. Otherwise the single undo below
    // would not get back to AB.
    manager.replaceDocument(QByteArrayLiteral("nothing"));
    EXPECT_EQ(letters(manager), QStringLiteral("CD"));

    undo->undo();
    EXPECT_EQ(letters(manager), QStringLiteral("AB"));
    undo->redo();
    EXPECT_EQ(letters(manager), QStringLiteral("CD"));
}

TEST_F(ManagerTest, EditsFromAWorkerRunAndAnnounceOnTheMainThread)
{
    load(QStringLiteral("AB"));
    Posts content(SmartPDFDocumentContentChanged);
    std::atomic<bool> done = false;
    // The edit is started on another thread, and done is set only after wait() has returned there.
    std::thread worker([&] {
        manager.movePages({1}, 0);
        manager.wait();
        done = true;
    });
    // The main thread has to keep handling events while the worker waits, because the edit is
    // carried out on it. Joining right away would leave both threads waiting for each other.
    EXPECT_TRUE(vqWaitWithEventLoop([&] { return done.load(); }, std::chrono::seconds(30)));
    worker.join();
    EXPECT_EQ(letters(manager), QStringLiteral("BA"));
    EXPECT_EQ(content.count, 1);
    EXPECT_TRUE(content.onMainThread);
}

TEST(Manager, RebuiltPagesKeepTheirAnnotationsOnceAndAreShownToTheDelegate)
{
    SmartPDFDocumentManagerGeneric manager(
        QUrl::fromLocalFile(testenv::fixturePath(QStringLiteral("pdf/annotated.pdf"))));
    ASSERT_EQ(manager.pagesMeta().size(), 1);
    ASSERT_EQ(manager.pagesMeta().first().originalAnnotations->size(), 2);
    const auto delegate = std::make_shared<RecordingDelegate>();
    manager.setDelegate(delegate);

    // Counts the annotations in the written file, not those on the page object, so doubled or lost
    // ones show up as a reader would see them. -1 stands for data that cannot be read and differs
    // from any real count.
    const auto writtenAnnotations = [&] {
        const auto read = SmartPDFDocument::fromData(*manager.pdfData(false));
        return read ? read->page(0)->annotations().size() : -1;
    };

    // Copied page: it has the annotations in its own PDF already.
    SmartPDFPageMeta meta = manager.pagesMeta().first();
    meta.rotation = 90;
    // A rotation alone needs no rendering, so adding the stored annotations again here would give
    // four.
    manager.updatePage(meta, true);
    EXPECT_EQ(writtenAnnotations(), 2);

    // Rendered to an image: the annotations are put back on it.
    meta.squeeze = SmartPDFSqueezeMode::builtInPresets().first();
    // An empty recognition result supplies no text for the rendered page, which is why its string
    // is empty below.
    meta.foundPage = SmartFoundPage();
    manager.updatePage(meta, true);
    EXPECT_TRUE(manager.page(0)->string().isEmpty()); // no text of the imported page
    EXPECT_EQ(writtenAnnotations(), 2);

    // One call for each of the two updates made with true.
    ASSERT_EQ(delegate->rebuilt.size(), 2);
}
