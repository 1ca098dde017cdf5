/*
 * Checks what the user is shown after an export, on both routes: a mock file manager, and a URL
 * handler that catches folders on their way to the desktop. The calls can arrive after the export
 * or reveal has returned, so the tests wait on the main thread before they compare. The mock or
 * the handler has to be in place before the export or reveal starts.
 */
#include "Platform/Files/file-reveal.h"
#include "export-test-support.h"
#include "support/file-manager-mock.h"
#include "support/log-capture.h"

#include <QDesktopServices>
#include <gtest/gtest.h>

using namespace exporttest;

namespace {

// Takes the place of the desktop for the folders the program opens.
class FolderRecorder : public QObject
{
    Q_OBJECT
public:
    // Qt calls the handler by its name through the meta-object, so open must stay a slot under
    // exactly this name.
    FolderRecorder() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~FolderRecorder() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl &url) { opened.append(url); }
};

} // namespace

TEST(SessionBusExport, OnlyTheArchiveIsShownInTheFileManager)
{
    FileManagerMock fileManager;
    ASSERT_TRUE(fileManager.start());
    ExportLibrary fixture;
    ASSERT_TRUE(fixture.library);
    const auto documents = fixture.addDocuments({{"Scan", {}, pdfOfPages(1)}});
    fixture.chooseOnly({"csv", "pdf"});
    fixture.local()->setLExportShowDestination(true);
    const QString parent = testenv::makeTempFolder();
    const QUrl archive = QUrl::fromLocalFile(parent + "/Tax.zip");
    fixture.exporter->exportPositions(documents, archive, true);
    ASSERT_TRUE(dbtest::waitOnMainThread([&] { return !fileManager.shown.isEmpty(); }));
    // The csv and pdf packed inside are not shown on their own.
    EXPECT_EQ(fileManager.shown, QList<QStringList> {{archive.toString(QUrl::FullyEncoded)}});
}

TEST(SessionBusExport, WithoutAFileManagerTheFolderIsOpened)
{
    FolderRecorder desktop;
    LogCapture log;
    const QString folder = testenv::makeTempFolder();
    // No file a.csv is made here; its folder is opened all the same, and the web address opens
    // nothing.
    platform::revealInFileManager({QUrl::fromLocalFile(folder + "/a.csv"), QUrl("https://x.org")});
    ASSERT_TRUE(dbtest::waitOnMainThread([&] { return !desktop.opened.isEmpty(); }));
    EXPECT_EQ(desktop.opened, QList<QUrl> {QUrl::fromLocalFile(folder)});
}

#include "export-reveal-test.moc"
