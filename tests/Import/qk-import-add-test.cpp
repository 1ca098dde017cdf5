/*
 * Tests how the import entry points sort, expand, refuse and queue what they are given, without
 * running an import. A test calls addImport and then reads the waiting operations from the
 * module's queue. Two side effects are recorded next to it: the tree nodes that notifications ask
 * to select, and the libraries handed to the opener. Log messages show why something was refused.
 */
#include "../Library/library-test-support.h"
#include "Import/library-opener.h"
#include "Import/library-url.h"
#include "Import/qk-import-operation.h"
#include "Import/qk-import-session.h"
#include "Import/qk-import.h"
#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/notification-names.h"
#include "Platform/Foundation/notification-center.h"
#include "Platform/Foundation/operation-queue.h"
#include "support/library-database.h"
#include "support/log-capture.h"
#include "support/test-environment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Stands in for the application's opener: it keeps the URLs in the order they arrive and opens
// nothing.
class RecordingOpener : public LibraryOpener
{
public:
    void openDocumentAtUrl(const QUrl &url) override { opened.append(url); }
    QList<QUrl> opened;
};

// The name may contain subfolders, which are created. The content defaults to a single byte, so a
// file such as a.pdf is a PDF by its name only.
QUrl writeFile(const QString &folder, const QString &name, const QByteArray &bytes = "x")
{
    const QString path = folder + QLatin1Char('/') + name;
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return QUrl::fromLocalFile(path);
}

// The module of a library that is not opened: its queue stays suspended, so what the entry
// points queue can be read off it.
class ImportEntryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        module = QKImport::create(library, db.main());
        libraryOpener().set(opener);
        // The callback captures this fixture, so TearDown has to remove the observer before the
        // fixture goes away.
        token = platform::NotificationCenter::defaultCenter().addObserver(
            NotificationName::vqShouldSelectTreeNode, nullptr, {},
            [this](const platform::Notification &note) {
                selectedNodes.append(note.userInfo.value(NotificationName::objectKey).toString());
            });
    }
    void TearDown() override
    {
        platform::NotificationCenter::defaultCenter().removeObserver(token);
        libraryOpener().set(nullptr);
        module.reset();
    }

    // The URLs of the queued import operations, in queue order, and whether a completion
    // step follows them.
    QList<QUrl> queuedURLs() const
    {
        QList<QUrl> urls;
        for (const auto &operation : module->importQueue().operations()) {
            // The barrier and the completion step are not QKImportOperation objects, so the cast
            // skips them. An import of raw data without a URL would still be listed, as an empty
            // QUrl.
            if (const auto import = std::dynamic_pointer_cast<QKImportOperation>(operation))
                urls.append(import->url.value_or(QUrl()));
        }
        return urls;
    }
    // Counts everything in the queue. A batch of n URLs gives n + 2, for the barrier and the
    // completion step.
    int queuedCount() const { return int(module->importQueue().operations().size()); }

    dbtest::LibraryDatabase db;
    // The module holds its library weakly, so the fixture must keep it alive.
    std::shared_ptr<QKFolvaraLibrary> library = std::make_shared<QKFolvaraLibrary>();
    std::shared_ptr<QKImport> module;
    std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
    QStringList selectedNodes;
    platform::NotificationCenter::ObserverToken token;
    const QString folder = testenv::makeTempFolder(QStringLiteral("drop"));
};

// The list goes in as b.png, web page, a.pdf, c.PDF and is queued as a.pdf, c.PDF, b.png, web
// page. Both groups keep their own order, and the upper-case extension counts as a PDF too.
TEST_F(ImportEntryTest, PdfsGoFirstInTheirOrderAndOneCompletionEndsTheBatch)
{
    const QUrl first = writeFile(folder, QStringLiteral("a.pdf"));
    const QUrl image = writeFile(folder, QStringLiteral("b.png"));
    const QUrl second = writeFile(folder, QStringLiteral("c.PDF"));
    const QUrl web(QStringLiteral("https://example.com/page"));
    module->addImport(QList<QUrl> {image, web, first, second});

    EXPECT_EQ(queuedURLs(), (QList<QUrl> {first, second, image, web}));
    // Four imports, the barrier and the completion step.
    EXPECT_EQ(queuedCount(), 6);
    // The whole batch asks for one selection, not one for each file.
    EXPECT_EQ(selectedNodes, QStringList {QStringLiteral("filter/recent")});
}

// The folder is walked into its subfolders, the dot file is skipped, and the path that does not
// exist is dropped without stopping the rest.
TEST_F(ImportEntryTest, FoldersExpandIntoTheirVisibleFilesAndMissingFilesAreDropped)
{
    const QString dropped = folder + QStringLiteral("/dropped");
    const QUrl one = writeFile(dropped, QStringLiteral("one.png"));
    const QUrl two = writeFile(dropped, QStringLiteral("sub/two.jpg"));
    const QUrl three = writeFile(dropped, QStringLiteral("three.txt"));
    writeFile(dropped, QStringLiteral(".hidden.pdf"));
    module->addImport(QList<QUrl> {QUrl::fromLocalFile(dropped),
                                   QUrl::fromLocalFile(folder + QStringLiteral("/gone.pdf"))});

    const QList<QUrl> queued = queuedURLs();
    // Only membership is checked below, so the test does not depend on the order in which the
    // folder is listed.
    EXPECT_EQ(queued.size(), 3);
    for (const QUrl &url : {one, two, three})
        EXPECT_TRUE(queued.contains(url)) << url.toString().toStdString();
    // Three files, the barrier and the completion step.
    EXPECT_EQ(queuedCount(), 5);
}

// The library stands second, behind a valid PDF, to show that the whole list is searched before
// anything is queued.
TEST_F(ImportEntryTest, ALibraryAnywhereInTheListIsOpenedAndNothingImported)
{
    const QUrl pdf = writeFile(folder, QStringLiteral("a.pdf"));
    const QUrl libraryUrl = QUrl::fromLocalFile(libtest::makeLibraryFolder());
    module->addImport(QList<QUrl> {pdf, libraryUrl});
    EXPECT_EQ(queuedCount(), 0);
    // The opener may be called later from the main event loop, so the test waits for it. The queue
    // count above can be read at once.
    dbtest::waitOnMainThread([&] { return !opener->opened.isEmpty(); });
    EXPECT_EQ(opener->opened, QList<QUrl> {libraryUrl});
    EXPECT_TRUE(selectedNodes.isEmpty());
}

TEST_F(ImportEntryTest, LibraryRecognition)
{
    const QString plain = folder + QStringLiteral("/plain");
    QDir().mkpath(plain);
    const QString broken = folder + QStringLiteral("/broken");
    // The closing brace is missing: the info file exists but is not valid JSON, which must give
    // false.
    writeFile(broken, QStringLiteral("info.json"), "{\"workspaceType\": 3");
    struct Case
    {
        QString name;
        QUrl url;
        bool isLibrary;
    } cases[] = {
        {QStringLiteral("library folder"), QUrl::fromLocalFile(libtest::makeLibraryFolder()), true},
        {QStringLiteral("folder without info file"), QUrl::fromLocalFile(plain), false},
        {QStringLiteral("folder with unreadable info file"), QUrl::fromLocalFile(broken), false},
        {QStringLiteral("pdf file"), writeFile(folder, QStringLiteral("x.pdf")), false},
        {QStringLiteral("web address"), QUrl(QStringLiteral("https://example.com")), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isLibraryURL(c.url), c.isLibrary) << c.name.toStdString();
}

// Linux knows no foreign packages (a folder is a package only by the program's own
// extensions), so an empty folder stands for a drop that leaves nothing to import.
TEST_F(ImportEntryTest, NothingToImportQueuesNoCompletion)
{
    const QString empty = folder + QStringLiteral("/empty");
    QDir().mkpath(empty);
    // Has to exist before the call, or the message would not be captured.
    LogCapture log;
    module->addImport(QList<QUrl> {QUrl::fromLocalFile(empty)});
    EXPECT_EQ(queuedCount(), 0);
    EXPECT_TRUE(log.messages(VqLogLevel_debug)
                    .contains(QStringLiteral("No valid candidates found for import")));
}

// The session is passed in by the caller and carries a source, as for a watched folder. Compared
// with the plain addImport(urls) above, the batch must not move the selection in the tree.
TEST_F(ImportEntryTest, AWatchedFolderBatchSelectsNothingAndKeepsItsSession)
{
    auto session = std::make_shared<QKImportSession>();
    // The source record is made on the main context's own queue, since a context may only be used
    // there.
    db.main()->performAndWait([&] {
        session->setSourceID(db.insert(QStringLiteral("SourceSchema"), vqUUID())->objectID());
    });
    const QUrl pdf = writeFile(folder, QStringLiteral("a.pdf"));
    module->addImport(QList<QUrl> {pdf}, session);
    EXPECT_TRUE(selectedNodes.isEmpty());
    // Asserted, not just expected, because front() below needs a queue that is not empty.
    ASSERT_EQ(queuedURLs(), QList<QUrl> {pdf});
    const auto operation
        = std::dynamic_pointer_cast<QKImportOperation>(module->importQueue().operations().front());
    // Compares pointers: the operation must share the caller's session, not hold a copy of it.
    EXPECT_EQ(operation->importSession, session);
    EXPECT_FALSE(session->isManualMode());
    EXPECT_FALSE(session->completionOperation()); // handed to the queue
}

// Bytes that are present but empty and bytes that are absent are refused alike, each with its own
// warning, with or without a session. That gives the count of 2.
TEST_F(ImportEntryTest, DataImportsNeedBytes)
{
    LogCapture log;
    module->addImport(std::optional<QByteArray>(QByteArray()), QStringLiteral("com.adobe.pdf"),
                      std::make_shared<QKImportSession>());
    module->addImport(std::optional<QByteArray>(), QStringLiteral("com.adobe.pdf"), nullptr);
    EXPECT_EQ(queuedCount(), 0);
    EXPECT_EQ(log.messages(VqLogLevel_warning).count(QStringLiteral("No data to import")), 2);

    module->addImport(std::optional<QByteArray>("%PDF-1.4"), QStringLiteral("com.adobe.pdf"),
                      nullptr);
    // Raw data queues the import alone, with no barrier or completion step, unlike a batch of
    // URLs.
    ASSERT_EQ(queuedCount(), 1);
    const auto operation
        = std::dynamic_pointer_cast<QKImportOperation>(module->importQueue().operations().front());
    EXPECT_EQ(operation->importData, QByteArray("%PDF-1.4"));
    EXPECT_EQ(operation->importUTI, QStringLiteral("com.adobe.pdf"));
}

} // namespace
