// The scanner window on the scanning library's "test" backend: a virtual scanner that gives
// pages of a known size, slowly when asked to.
#include "../../import-test-support.h"
#include "Import/Scanner/Views/qeb-scan-delegate.h"
#include "Import/Scanner/Views/qeb-scan-view-controller.h"
#include "Import/Scanner/Views/scanner-window-controller.h"
#include "Library/qk-library-actions.h"
#include "support/log-capture.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QSpinBox>
#include <QTest>

namespace {

// The backend list of the scanning library: the test backend only.
void useTestBackend()
{
    // The folder is made on the first call only; later calls just set the variable again.
    static const QString folder = [] {
        const QString path = testenv::makeTempFolder(QStringLiteral("sane"));
        QFile config(QDir(path).filePath(QStringLiteral("dll.conf")));
        config.open(QIODevice::WriteOnly);
        // SANE reads the names of the backends to load from dll.conf, one on each line.
        config.write("test\n");
        return path;
    }();
    qputenv("SANE_CONFIG_DIR", folder.toUtf8());
}

class RecordingDelegate : public QebScanDelegate
{
public:
    // Keeps the data of each page handed on, so that tests can count and decode the pages.
    void handleScanData(const QByteArray &png) override { pages.append(png); }
    QList<QByteArray> pages;
};

class ScannerWindow : public importtest::LibraryFixture
{
protected:
    void SetUp() override
    {
        // The variable has to be set before the scanning library reads its configuration, so this
        // comes before all other setup.
        useTestBackend();
        importtest::LibraryFixture::SetUp();
    }
    void TearDown() override
    {
        // The window, with any scan it still runs, goes before the library is torn down.
        controller.reset();
        importtest::LibraryFixture::TearDown();
    }

    // Gets the window ready to scan in two waits: first for the search to find a device, then,
    // after selecting it, for the scan button to be enabled. EXPECT is used because ASSERT does
    // not work in a function that returns a value.
    QebScanViewController *open(bool fileMode)
    {
        controller = std::make_unique<ScannerWindowController>(fileMode);
        controller->setDelegate(&recorder);
        controller->showWindow();
        QebScanViewController *pane = controller->scanViewController();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !pane->devices().isEmpty(); }, 20000));
        pane->selectDevice(0);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return pane->findChild<QWidget *>(QStringLiteral("scan"))->isEnabled(); },
            20000));
        // Small pages keep the test quick; the window's own default is 300 dpi.
        pane->findChild<QSpinBox *>(QStringLiteral("resolution"))->setValue(50);
        return pane;
    }
    static bool scanAndWait(QebScanViewController *pane)
    {
        // The count from before is needed because "not busy" alone could also hold before the scan
        // has begun. Comparing with it also lets a test scan several times in the same window.
        const int before = pane->pageCount();
        pane->scan();
        return QTest::qWaitFor([&] { return !pane->busy() && pane->pageCount() > before; }, 60000);
    }

    // Declared before the controller, which holds a pointer to it, so that it is destroyed after
    // it.
    RecordingDelegate recorder;
    std::unique_ptr<ScannerWindowController> controller;
};

} // namespace

TEST_F(ScannerWindow, ThreeScansAreThreePagesAndThreePngDocuments)
{
    QebScanViewController *pane = open(false);
    EXPECT_EQ(pane->settings().depth, 8);
    EXPECT_EQ(pane->settings().mode, QStringLiteral("Color"));
    struct LibraryDelegate : QebScanDelegate
    {
        QKFolvaraLibrary *library;
        void handleScanData(const QByteArray &png) override
        {
            QKLibraryActions::handleData(*library, png);
        }
    } toLibrary;
    toLibrary.library = library.get();
    // Takes the place of the recorder set in open(), so the pages go through the real import.
    controller->setDelegate(&toLibrary);
    // Three different pages: equal ones would be found as duplicates of each other.
    for (const char *picture : {"Solid black", "Color pattern", "Grid"}) {
        pane->setExtraScanOptions({{QStringLiteral("test-picture"), QString::fromLatin1(picture)}});
        ASSERT_TRUE(scanAndWait(pane));
    }
    EXPECT_EQ(pane->pageCount(), 3);
    QTest::qWait(20); // the imports are queued on a later turn
    waitForQueue();
    EXPECT_EQ(documents().size(), 3u);
}

TEST_F(ScannerWindow, InFileModeTheFileIsReadRemovedAndHandedOnAsPng)
{
    QebScanViewController *pane = open(true);
    const QString folder = testenv::makeTempFolder(QStringLiteral("scans"));
    // The scan is written to this folder first; the check at the end finds it empty, as the file
    // is removed once it has been read.
    pane->setFileFolder(folder);
    ASSERT_TRUE(scanAndWait(pane));
    ASSERT_EQ(recorder.pages.size(), 1);
    EXPECT_TRUE(recorder.pages[0].startsWith("\x89PNG"));
    const QImage page = QImage::fromData(recorder.pages[0]);
    // The page is 80 mm wide: 80 / 25.4 * 50 = 157.48, which rounds to 157 pixels.
    EXPECT_EQ(page.width(), qRound(80 / 25.4 * 50));
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
}

TEST_F(ScannerWindow, ACancelledScanCountsAndImportsNothing)
{
    QebScanViewController *pane = open(false);
    // Slows the virtual scanner down, so that the scan is still running when it is cancelled.
    pane->setExtraScanOptions(
        {{QStringLiteral("read-delay"), true}, {QStringLiteral("read-delay-duration"), 200000}});
    pane->scan();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->busy(); }, 5000));
    QTest::qWait(100);
    pane->cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane->busy(); }, 20000));
    QTest::qWait(20);
    // The page count goes up for a cancelled scan too, but no data reaches the delegate.
    EXPECT_EQ(pane->pageCount(), 1);
    EXPECT_TRUE(recorder.pages.isEmpty());
}

TEST_F(ScannerWindow, ClosingDuringASlowScanAsksFirst)
{
    QebScanViewController *pane = open(false);
    pane->setExtraScanOptions(
        {{QStringLiteral("read-delay"), true}, {QStringLiteral("read-delay-duration"), 200000}});
    pane->scan();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->busy(); }, 5000));

    alerts->answerDefault = false; // Cancel: the scan and the window stay
    // The question is answered within close(), so its effect can be checked directly afterwards.
    controller->window()->close();
    ASSERT_EQ(alerts->questions.size(), 1);
    EXPECT_EQ(alerts->questions[0].message, QStringLiteral("Scanner busy"));
    EXPECT_EQ(alerts->questions[0].information,
              QStringLiteral("Interrupt the current scanner task and close window?"));
    EXPECT_TRUE(controller->window()->isVisible());
    EXPECT_TRUE(pane->busy());

    alerts->answerDefault = true; // OK: stopped and closed
    controller->window()->close();
    EXPECT_FALSE(controller->window()->isVisible());
    // The window disappears at once, while the scan may take a little longer to stop. The pane is
    // still used here, so closing the window must not delete it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !pane->busy(); }, 20000));
    EXPECT_TRUE(recorder.pages.isEmpty());
}

TEST_F(ScannerWindow, AScannerThatIsGoneReportsItsErrorAndIsLetGo)
{
    LogCapture log;
    controller = std::make_unique<ScannerWindowController>(false);
    controller->setDelegate(&recorder);
    QebScanViewController *pane = controller->scanViewController();
    // Puts a device into the list without a search. No backend knows its name, so opening it fails
    // and the error is stored and logged once.
    pane->showDevices({{QStringLiteral("unplugged:0"), QStringLiteral("Noname"), {}, {}}});
    pane->selectDevice(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane->lastError().isEmpty(); }, 20000));
    EXPECT_EQ(log.messages(VqLogLevel_warning).filter(QStringLiteral("Scanner error: ")).size(), 1);
    // Scanning with the lost device must not leave the pane busy or hand on a page.
    pane->scan();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !pane->busy(); }, 20000));
    EXPECT_TRUE(recorder.pages.isEmpty());

    // Showing an empty list has to drop the selection as well, since its device is no longer
    // listed.
    pane->showDevices({});
    EXPECT_FALSE(pane->selectedDevice());
}
