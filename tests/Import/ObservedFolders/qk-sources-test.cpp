/*
 * Follows QKSources from stored folder records to the documents in a library. record() makes a
 * folder and its record, makeSources() builds the object with a short pause, startAll() imports
 * what is there and begins to watch, and waitForDocuments() runs the main loop until the imports
 * are done. Records are saved before startAll(), and files written later have to arrive through
 * the observer. Because the wait ends as soon as enough documents exist, tests that must rule out
 * extra ones wait again and then check the exact number.
 */
#include "Database/Schema/source-schema.h"
#include "Import/ObservedFolders/directory-observer.h"
#include "Import/ObservedFolders/qk-sources.h"
#include "Import/import-test-support.h"
#include "Libs/Extensions/launch-modifiers.h"
#include "Platform/Foundation/user-defaults.h"
#include "Settings/UserDefaults/device-id.h"
#include "support/log-capture.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <thread>

using namespace std::chrono_literals;

namespace {

QByteArray pdf(const char *name)
{
    return testenv::fixtureBytes(QStringLiteral("pdf/") + name);
}

class WatchedFolders : public importtest::LibraryFixture
{
protected:
    void TearDown() override
    {
        // The sources go before the base class tears down the library they work on. The shift key
        // mode is global and would otherwise carry over into the next test.
        sources.reset();
        vqSetShiftKeyMode(false);
        importtest::LibraryFixture::TearDown();
    }

    QKSources &makeSources()
    {
        // The fixed waits of 400 ms and more in the tests are chosen to be longer than this pause.
        sources = std::make_unique<QKSources>(library, QKSources::Options {300ms});
        return *sources;
    }
    // The device id defaults to that of this machine; a test passes another one to get a record
    // that has to be left alone.
    std::shared_ptr<SourceSchema> record(const QString &folder, const QString &did = vqDeviceId())
    {
        QDir().mkpath(folder);
        auto source = vqInsertRecord<SourceSchema>(*library->mainContext(), {},
                                                   QFileInfo(folder).fileName());
        source->setDid(did);
        source->setFolderPath(folder);
        library->mainContext()->save();
        return source;
    }
    // Runs the main loop until the library holds `count` documents and the queue is idle.
    bool waitForDocuments(size_t count, std::chrono::milliseconds limit = 30s)
    {
        const bool reached = QTest::qWaitFor(
            [&] {
                // Both conditions are needed: the count can be reached while an import is still
                // running, and the queue is also idle before the first import has been added.
                return documents().size() >= count && module().importQueue().operationCount() == 0;
            },
            int(limit.count()));
        QTest::qWait(50);
        return reached;
    }

    std::unique_ptr<QKSources> sources;
    // The test framework makes a new fixture object for each test, so each test gets a folder of
    // its own.
    const QString root = testenv::makeTempFolder(QStringLiteral("watched"));
};

} // namespace

TEST_F(WatchedFolders, StartImportsThisDevicesFoldersOnce)
{
    const QString in = root + "/In";
    importtest::writeFile(in + "/a.pdf", pdf("text.pdf"));
    importtest::writeFile(in + "/sub/b.pdf", pdf("rotated.pdf"));
    importtest::writeFile(root + "/Other/c.pdf", pdf("cropped.pdf"));
    record(in);
    record(in); // a second record of the same folder: watched once, imported by both
    record(root + "/Other", QStringLiteral("another-machine"));

    QKSources &watched = makeSources();
    // One folder for three records: two name the same folder and the third belongs to another
    // device.
    EXPECT_EQ(watched.observedFoldersCount(), 1);
    ASSERT_TRUE(watched.startAll());
    ASSERT_TRUE(waitForDocuments(2));
    // a.pdf and b.pdf are there once each although two records cover them, and c.pdf is missing
    // because of its device.
    EXPECT_EQ(documents().size(), 2u);
    ASSERT_TRUE(watched.folderObserver());
    EXPECT_EQ(watched.folderObserver()->observedDirectories(), QStringList {in});

    LogCapture log;
    // Starting again counts as success but only leaves a message in the log.
    EXPECT_TRUE(watched.startAll());
    EXPECT_EQ(log.messages(VqLogLevel_info).filter("already started").size(), 1);
}

TEST_F(WatchedFolders, ReportedFilesArriveAfterThePauseWithoutHiddenOnes)
{
    const QString in = root + "/In";
    record(in);
    QKSources &watched = makeSources();
    ASSERT_TRUE(watched.startAll());
    QTest::qWait(400);
    ASSERT_TRUE(documents().empty());

    // A folder made after the start, a hidden folder and a hidden file.
    importtest::writeFile(in + "/later/nested/new.pdf", pdf("text.pdf"));
    importtest::writeFile(in + "/.trash/old.pdf", pdf("rotated.pdf"));
    importtest::writeFile(in + "/.partial.pdf", pdf("cropped.pdf"));
    importtest::writeFile(in + "/~$tmp.pdf", pdf("annotated.pdf"));
    // The two are new.pdf and "~$tmp.pdf": a leading dot hides a file, or all that lies in a
    // folder so named, but "~$" does not.
    ASSERT_TRUE(waitForDocuments(2));
    QTest::qWait(1000);
    EXPECT_EQ(documents().size(), 2u);
}

TEST_F(WatchedFolders, FoldersCompareByComponentsAndEachFileGoesOnce)
{
    // "/In" is no prefix folder of "/Inbox"; a file in "/In/Sub" belongs to the deeper folder.
    record(root + "/In");
    record(root + "/Inbox");
    record(root + "/In/Sub");
    QKSources &watched = makeSources();
    ASSERT_TRUE(watched.startAll());
    QTest::qWait(400);
    // Captured only from here on, so the messages come from the new files and not from the start.
    LogCapture log;
    importtest::writeFile(root + "/Inbox/a.pdf", pdf("text.pdf"));
    importtest::writeFile(root + "/In/Sub/b.pdf", pdf("rotated.pdf"));
    ASSERT_TRUE(waitForDocuments(2));
    QTest::qWait(800);
    EXPECT_EQ(documents().size(), 2u);
    const QStringList imports
        = log.messages(VqLogLevel_info).filter("Importing files from source: ");
    // contains() compares whole entries of the list, so the message for "In" is not mistaken for
    // the one for "Inbox".
    EXPECT_TRUE(imports.contains("#source Importing files from source: Inbox"));
    EXPECT_TRUE(imports.contains("#source Importing files from source: Sub"));
    EXPECT_FALSE(imports.contains("#source Importing files from source: In"));
}

TEST_F(WatchedFolders, AFileStillBeingWrittenWaitsUntilItIsComplete)
{
    const QString in = root + "/In";
    record(in);
    QKSources &watched = makeSources();
    ASSERT_TRUE(watched.startAll());
    QTest::qWait(400);

    // Copied in slowly: a piece every 100 ms for well over the pause, the last piece ending
    // the PDF.
    const QByteArray bytes = pdf("text.pdf");
    // The writing needs a thread of its own, because the main thread has to run its loop for the
    // observer in the meantime.
    std::thread writer([&] {
        QFile file(in + "/slow.pdf");
        if (!file.open(QIODevice::WriteOnly))
            return;
        // Adding 1 rounds the size up, so that 15 pieces are enough: 1600 bytes would give 14
        // pieces of 107 and a last one of 102.
        const qsizetype piece = bytes.size() / 15 + 1;
        for (qsizetype done = 0; done < bytes.size(); done += piece) {
            file.write(bytes.mid(done, piece));
            // Without the flush, small pieces would gather in the buffer of QFile and the file
            // would not grow step by step.
            file.flush();
            std::this_thread::sleep_for(100ms);
        }
    });
    QElapsedTimer clock;
    clock.start();
    // The result is kept until the thread is joined. A failed assertion before that would destroy
    // a running std::thread, which ends the whole process.
    const bool arrived = waitForDocuments(1);
    writer.join();
    ASSERT_TRUE(arrived);
    EXPECT_GE(clock.elapsed(), 1400);
    QTest::qWait(800);
    ASSERT_EQ(documents().size(), 1u);
    // Comparing all bytes shows that the document was not made from a part of the file.
    EXPECT_EQ(documents()[0]->vqAssetData(), bytes);
}

TEST_F(WatchedFolders, ShiftKeyModeImportsAtStartOnly)
{
    const QString in = root + "/In";
    importtest::writeFile(in + "/a.pdf", pdf("text.pdf"));
    record(in);
    // In this mode startAll() still imports what the folders hold but sets up no observer, so
    // b.pdf, written later, is not noticed.
    vqSetShiftKeyMode(true);
    LogCapture log;
    QKSources &watched = makeSources();
    ASSERT_TRUE(watched.startAll());
    ASSERT_TRUE(waitForDocuments(1));
    EXPECT_FALSE(watched.folderObserver());
    EXPECT_EQ(log.messages(VqLogLevel_info).filter("shift key mode").size(), 1);
    importtest::writeFile(in + "/b.pdf", pdf("rotated.pdf"));
    QTest::qWait(1000);
    EXPECT_EQ(documents().size(), 1u);
}

TEST_F(WatchedFolders, AMissingFolderIsKeptOrRemovedAsTheUserSays)
{
    auto kept = record(root + "/Kept");
    auto gone = record(root + "/Gone");
    // record() has made both folders; removing them leaves records that point to nothing.
    QDir(root + "/Kept").removeRecursively();
    QDir(root + "/Gone").removeRecursively();
    int asked = 0;
    // Sets the answer to whether this is the first question: 1 gives true, 2 gives false.
    alerts->onQuestion = [&] { alerts->answerDefault = ++asked == 1; };
    QKSources &watched = makeSources();
    ASSERT_TRUE(watched.startAll());
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked == 2; }, 5000));
    // The order of the two questions is left open, so the test only asks that exactly one of the
    // records is deleted.
    EXPECT_NE(kept->vqIsDeleted(), gone->vqIsDeleted());
    EXPECT_EQ(watched.getSourceFilePaths().size(), 1);
    // The deletion has to be saved already, not just be pending in the context.
    EXPECT_FALSE(library->mainContext()->hasChanges());
}

// The offer to watch an imported folder: "Add Tracker" adds it; "Never ask again" ends every
// later offer, whichever button closed the alert.
TEST_F(WatchedFolders, TheOfferToWatchAnImportedFolderAddsItOrIsTurnedOff)
{
    // The standard defaults are shared, so a value left there by an earlier test must not suppress
    // the first offer.
    platform::UserDefaults::standard().set(QStringLiteral("ObservedFolderReminderOff"), false);
    QKSources &watched = makeSources();
    const QString first = root + "/First";
    const QString second = root + "/Second";
    QDir().mkpath(first);
    QDir().mkpath(second);

    alerts->answerDefault = true;
    watched.offerToWatchFolder(QUrl::fromLocalFile(first));
    ASSERT_EQ(alerts->questions.size(), 1);
    EXPECT_TRUE(alerts->questions.constFirst().information.endsWith(first));
    EXPECT_EQ(watched.getSourceFilePaths(), QStringList {first});

    alerts->answerDefault = false; // "Skip", with the box ticked
    alerts->answerSuppressed = true;
    watched.offerToWatchFolder(QUrl::fromLocalFile(second));
    EXPECT_EQ(alerts->questions.size(), 2);
    EXPECT_EQ(watched.getSourceFilePaths(), QStringList {first});
    EXPECT_TRUE(
        platform::UserDefaults::standard().boolValue(QStringLiteral("ObservedFolderReminderOff")));

    // The answer would be yes again, but the number of questions stays at 2: the stored setting
    // ends the offer before anything is asked.
    alerts->answerDefault = true;
    watched.offerToWatchFolder(QUrl::fromLocalFile(second));
    EXPECT_EQ(alerts->questions.size(), 2);
    EXPECT_EQ(watched.getSourceFilePaths(), QStringList {first});
}
