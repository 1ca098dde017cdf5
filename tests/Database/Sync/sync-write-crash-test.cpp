#include "Database/CoreData/core-data-stack.h"
#include "Database/CoreData/qk-private-managed-object-context.h"
#include "Database/Schema/contact-schema.h"
#include "Database/Storage/storage-system.h"
#include "Database/Sync/sync-state-files.h"
#include "Database/Verify/library-verify.h"
#include "Libs/Extensions/main-thread.h"
#include "Platform/Foundation/bundle.h"
#include "Platform/Store/persistent-store-coordinator.h"
#include "support/test-environment.h"
#include "sync-test-library.h"

#include <QDirIterator>
#include <QMap>
#include <QMutex>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>
#include <cstdio>
#include <gtest/gtest.h>
#include <thread>

namespace {

const char folderVariable[] = "FOLVARA_SYNC_CRASH_FOLDER";
const char roundVariable[] = "FOLVARA_SYNC_CRASH_ROUND";
// How many times the writer is killed; the long run sets 200.
const char killsVariable[] = "FOLVARA_SYNC_CRASH_KILLS";
// Set: the writer saves from worker threads through private contexts, as imports do.
const char workersVariable[] = "FOLVARA_SYNC_CRASH_WORKERS";
// Set: the sync manager's writer is held from the start, so no save's transaction is stored.
const char holdVariable[] = "FOLVARA_SYNC_CRASH_HOLD";
// How many edits the writer with a held writer saves before it says so.
constexpr int heldEdits = 12;

// Inserts and edits contacts in private contexts on `count` threads without end; each save
// that returned is reported. The main thread serves the saves of the main context.
[[noreturn]] void editFromWorkers(const std::shared_ptr<platform::ManagedObjectContext> &main,
                                  const QString &round, int count)
{
    QMutex output;
    std::vector<std::thread> workers;
    for (int w = 0; w < count; ++w) {
        workers.emplace_back([&, w] {
            QStringList uids;
            for (qint64 k = 0;; ++k) {
                const auto context = vqCreatePrivateContext(main);
                QString uid;
                const QString title = QStringLiteral("t%1").arg(k);
                context->performAndWait([&] {
                    if (k % 3 == 2) { // every third change edits an earlier contact
                        uid = uids[k / 2 % uids.size()];
                        vqGetRecord<ContactSchema>(context.get(), uid)->setTitle(title);
                    } else {
                        uid = QStringLiteral("r%1-w%2-%3").arg(round).arg(w).arg(k);
                        uids.append(uid);
                        vqInsertRecord<ContactSchema>(*context, uid, title);
                    }
                });
                if (!context->vqSaveToParent())
                    continue;
                QMutexLocker locker(&output);
                std::printf("SAVED %s %s\n", qPrintable(uid), qPrintable(title));
                std::fflush(stdout);
            }
        });
    }
    vqWaitWithEventLoop([] { return false; }, std::chrono::hours(1));
    std::abort();
}

// The writer, run only as the child of the test below: it opens the library as a program start
// does, then inserts and edits contacts without end, saving each change, and reports every
// save that returned, until it is killed.
TEST(SyncWriteCrashWriter, DISABLED_EditsUntilKilled)
{
    const QString folder = qEnvironmentVariable(folderVariable);
    const QString round = qEnvironmentVariable(roundVariable);
    ASSERT_FALSE(folder.isEmpty());
    const auto library = SyncTestLibrary::create(folder);
    const auto manager = library->open();
    const auto main
        = vqSetupCoreDataStack(localDatabaseUrl(manager->config().workspaceId, *library->fileURL()),
                               platform::Bundle::mainBundle(), nullptr);
    manager->attachChangeObserver(main);
    const bool held = !qEnvironmentVariableIsEmpty(holdVariable);
    if (held)
        manager->writeQueue().setSuspended(true);
    std::fputs("WRITER-READY\n", stdout);
    std::fflush(stdout);
    if (!qEnvironmentVariableIsEmpty(workersVariable))
        editFromWorkers(main, round, 3);

    std::vector<std::shared_ptr<ContactSchema>> contacts;
    for (qint64 k = 0;; ++k) {
        if (held && k == heldEdits) {
            std::fputs("EDITS-SAVED\n", stdout);
            std::fflush(stdout);
            vqWaitWithEventLoop([] { return false; }, std::chrono::hours(1));
            std::abort();
        }
        QString uid;
        QString title = QStringLiteral("t%1").arg(k);
        if (k % 3 == 2) { // every third change edits an earlier contact
            const auto &contact = contacts[std::size_t(k / 2 % qint64(contacts.size()))];
            uid = *contact->uid();
            contact->setTitle(title);
        } else {
            uid = QStringLiteral("r%1-%2").arg(round).arg(k);
            contacts.push_back(vqInsertRecord<ContactSchema>(*main, uid, title));
        }
        main->save();
        std::printf("SAVED %s %s\n", qPrintable(uid), qPrintable(title));
        std::fflush(stdout);
    }
}

struct Saved
{
    QString uid;
    QString title;
    bool operator==(const Saved &) const = default;
};
size_t qHash(const Saved &saved, size_t seed = 0)
{
    return qHashMulti(seed, saved.uid, saved.title);
}

QList<Saved> savedLines(const QByteArray &output)
{
    QList<Saved> saved;
    // A line without its line feed was cut by the kill.
    const QList<QByteArray> lines = output.left(output.lastIndexOf('\n') + 1).split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 3 && parts[0] == "SAVED")
            saved.append({QString::fromUtf8(parts[1]), QString::fromUtf8(parts[2])});
    }
    return saved;
}

// The files below a folder, not counting a killed write's hidden temporary file.
qint64 transactionFileCount(const QString &clientFolder)
{
    qint64 count = 0;
    QDirIterator files(clientFolder, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        files.next();
        ++count;
    }
    return count;
}

// The library's next opening, as a program start after the crash makes it: it writes the saves
// whose transactions the killed writer had not stored, and closes again.
void reopenAfterTheCrash(const QString &folder)
{
    const auto library = SyncTestLibrary::create(folder);
    library->open()->waitForWrites();
    library->close();
}

// Every chain verifies, every client's numbers run from 0 without a gap, and every edit of
// `saved` is in some transaction.
void expectEverySavedEditWritten(const QString &folder, const QSet<Saved> &saved)
{
    VqStorageSystem storage(QUrl::fromLocalFile(folder));
    storage.setFileExtension(VqStorage::defaultFileExtension.toString());
    LibraryVerificationResult result;
    verifyTransactions(storage, result);
    EXPECT_EQ(result.transactionErrors, 0);
    EXPECT_EQ(result.hashMismatches, 0);
    QSet<Saved> written;
    for (const QString &client : storage.clientIds()) {
        qint64 count = 0;
        while (const auto stored = storage.readTransaction(client, count)) {
            for (const QVariant &line : transactionParse(stored->content).lines) {
                const QVariantMap change = line.toMap();
                written.insert({change.value("_id").toString(), change.value("title").toString()});
            }
            ++count;
        }
        EXPECT_EQ(transactionFileCount(folder + "/transactions/" + client), count)
            << "a number was skipped by client " << client.toStdString();
    }
    for (const Saved &line : saved)
        EXPECT_TRUE(written.contains(line))
            << line.uid.toStdString() << " " << line.title.toStdString() << " was lost";
}

// The children open the library in this process's home, as a later start on the same machine
// does, so that they share its location folder.
QMap<QString, QString> childEnvironment(const QString &folder, int round, bool fromWorkers,
                                        bool held)
{
    return {{QString::fromLatin1(testenv::machineHomeVariable), testenv::homeFolder()},
            {QString::fromLatin1(folderVariable), folder},
            {QString::fromLatin1(roundVariable), QString::number(round)},
            {QString::fromLatin1(workersVariable), fromWorkers ? QStringLiteral("1") : QString()},
            {QString::fromLatin1(holdVariable), held ? QStringLiteral("1") : QString()}};
}

} // namespace

// A kill after the saves returned and before any of their transactions was stored: the next
// opening writes them all, in one whole chain.
TEST(SyncWriteCrashHeld, SavesWhoseTransactionsWereNotStoredAreWrittenByTheNextOpening)
{
    const QString folder = testenv::makeTempFolder(QStringLiteral("held"));
    SyncTestLibrary::create(folder);
    QProcess writer;
    QByteArray output;
    ASSERT_TRUE(testenv::startSelfAsChild(
        writer, QStringLiteral("SyncWriteCrashWriter.DISABLED_EditsUntilKilled"),
        childEnvironment(folder, 0, false, true), output, "EDITS-SAVED"))
        << "the saves did not return while the writer was held: " << output.toStdString();
    writer.kill();
    ASSERT_TRUE(writer.waitForFinished(30000));
    const QList<Saved> lines = savedLines(output);
    ASSERT_EQ(lines.size(), heldEdits);
    EXPECT_EQ(transactionFileCount(folder + "/transactions"), 0);

    reopenAfterTheCrash(folder);
    expectEverySavedEditWritten(folder, QSet<Saved>(lines.cbegin(), lines.cend()));
    EXPECT_GT(transactionFileCount(folder + "/transactions"), 0);
}

class SyncWriteCrash : public testing::TestWithParam<bool>
{
};

// Saves of the main context itself, and saves that worker threads' private contexts have the
// main thread make; each killed writer's library is opened again before the next one starts.
TEST_P(SyncWriteCrash, EverySavedEditSurvivesAKillInAWholeChain)
{
    const bool fromWorkers = GetParam();
    const QString folder = testenv::makeTempFolder(QStringLiteral("crash"));
    SyncTestLibrary::create(folder); // the library exists before the first start
    const int kills = qEnvironmentVariableIsSet(killsVariable)
        ? qMax(1, qEnvironmentVariableIntValue(killsVariable))
        : 5;
    QSet<Saved> saved;
    for (int attempt = 0; attempt < kills; ++attempt) {
        SCOPED_TRACE(attempt);
        QProcess writer;
        QByteArray output;
        ASSERT_TRUE(testenv::startSelfAsChild(
            writer, QStringLiteral("SyncWriteCrashWriter.DISABLED_EditsUntilKilled"),
            childEnvironment(folder, attempt, fromWorkers, false), output))
            << output.toStdString();

        QThread::msleep(10 + QRandomGenerator::global()->bounded(150));
        writer.kill(); // SIGKILL: no close, no status save, no clean-up of any kind
        ASSERT_TRUE(writer.waitForFinished(30000));
        output += writer.readAllStandardOutput();
        for (const Saved &line : savedLines(output))
            saved.insert(line);

        reopenAfterTheCrash(folder);
        expectEverySavedEditWritten(folder, saved);
    }
    EXPECT_FALSE(saved.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Saves, SyncWriteCrash, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &info) {
                             return info.param ? "FromWorkers" : "OnTheMainThread";
                         });
