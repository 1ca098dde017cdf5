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
    std::fputs("WRITER-READY\n", stdout);
    std::fflush(stdout);
    if (!qEnvironmentVariableIsEmpty(workersVariable))
        editFromWorkers(main, round, 3);

    std::vector<std::shared_ptr<ContactSchema>> contacts;
    for (qint64 k = 0;; ++k) {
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

// The files below a client's folder, not counting a killed write's hidden temporary file.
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

} // namespace

class SyncWriteCrash : public testing::TestWithParam<bool>
{
};

// Saves of the main context itself, and saves that worker threads' private contexts have the
// main thread make (which return to the worker only once their transaction is stored).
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
            {{QString::fromLatin1(folderVariable), folder},
             {QString::fromLatin1(roundVariable), QString::number(attempt)},
             {QString::fromLatin1(workersVariable), fromWorkers ? QStringLiteral("1") : QString()}},
            output))
            << output.toStdString();

        QThread::msleep(10 + QRandomGenerator::global()->bounded(150));
        writer.kill(); // SIGKILL: no close, no status save, no clean-up of any kind
        ASSERT_TRUE(writer.waitForFinished(30000));
        output += writer.readAllStandardOutput();
        for (const Saved &line : savedLines(output))
            saved.insert(line);

        // Every chain verifies, and every client's numbers run from 0 without a gap.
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
                    written.insert(
                        {change.value("_id").toString(), change.value("title").toString()});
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
    EXPECT_FALSE(saved.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Saves, SyncWriteCrash, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &info) {
                             return info.param ? "FromWorkers" : "OnTheMainThread";
                         });
