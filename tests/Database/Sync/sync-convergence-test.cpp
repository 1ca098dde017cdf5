// Devices that edit one library apart and sync in random order converge: after the last round
// every device holds the same records, the edit with the highest version of each field (at a
// tie, that of the lower client id) is the value everywhere, and every chain verifies.
//
// The short run is part of the suite; FOLVARA_SYNC_TRIALS=1000 runs the long one. A failing
// trial prints its seed; FOLVARA_SYNC_SEED=<seed> replays it alone.
#include "Database/Schema/document-schema.h"
#include "Database/Schema/tag-set.h"
#include "Database/Schema/vq-rate-formatter.h"
#include "Database/Verify/library-verify.h"
#include "Libs/Extensions/json-writer.h"
#include "Platform/QebKit/qeb-dates.h"
#include "support/test-environment.h"
#include "sync-test-device.h"

#include <QDateTime>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>
#include <sqlite3.h>

namespace {

const QStringList tagUids {"tagA", "tagB", "tagC"};
const QList<double> percents {7, 19};
// What the model checks: these attributes and the entries of the dictionaries.
const QStringList checkedAttributes {"title", "notes", "amount", "date", "archived", "deleted_"};
// Each device keeps its own bookkeeping of when and at which version it changed a record.
const QStringList unsharedAttributes {"syncHistory_", "syncTime_", "dateUpdated"};

struct Written
{
    qint64 version = 0;
    QString clientId;
    QVariant value; // the writer's value right after its save
};

// The value of a field key on a record: an attribute, "tagsJson.<uid>" or "taxDetailsJson.<p>".
QVariant fieldValue(DocumentSchema &document, const QString &key)
{
    if (key.startsWith(QLatin1String("tagsJson.")))
        return tagsDictionary(document.tagsJson()).contains(key.section(QLatin1Char('.'), 1));
    if (key.startsWith(QLatin1String("taxDetailsJson."))) {
        const auto details = document.vqTaxDetailsObject();
        const QString percent = key.mid(QStringLiteral("taxDetailsJson.").size());
        return details.contains(percent) ? QVariant::fromValue(details.value(percent)) : QVariant();
    }
    return document.value(key);
}

// Dates travel in whole seconds (creation) or whole days; compare them so.
std::string comparable(const QVariant &value)
{
    if (value.typeId() == QMetaType::QDateTime)
        return std::to_string(value.toDateTime().toSecsSinceEpoch());
    if (!value.isValid())
        return "(none)";
    return vqJSONString(value).toStdString();
}

class Trial
{
public:
    Trial(quint32 seed, int deviceCount) : m_random(seed)
    {
        const QString root = testenv::makeTempFolder();
        for (int i = 0; i < deviceCount; ++i)
            m_devices.push_back(std::make_unique<SyncTestDevice>(
                root + QStringLiteral("/device%1").arg(i),
                i == 0 ? QString() : root + QStringLiteral("/device0")));
        m_inbox.resize(m_devices.size());
    }

    void run(int steps)
    {
        for (int step = 0; step < steps; ++step) {
            const int what = pick(10);
            if (what < 5)
                edit(pick(int(m_devices.size())));
            else if (what < 8)
                deliver(pick(int(m_devices.size())), false);
            else
                m_devices[size_t(pick(int(m_devices.size())))]->sync();
        }
        for (size_t i = 0; i < m_devices.size(); ++i)
            deliver(int(i), true);
        for (const auto &device : m_devices)
            ASSERT_TRUE(device->sync());
    }

    void check()
    {
        std::vector<std::map<QString, std::shared_ptr<DocumentSchema>>> records;
        for (const auto &device : m_devices) {
            std::map<QString, std::shared_ptr<DocumentSchema>> byUid;
            for (const QString &uid : m_uids) {
                if (auto d
                    = vqGetRecordIncludingDeleted<DocumentSchema>(device->db.main().get(), uid))
                    byUid[uid] = d;
            }
            records.push_back(byUid);
        }
        // Every device has every record, equal attribute by attribute.
        for (size_t i = 0; i < m_devices.size(); ++i) {
            ASSERT_EQ(records[i].size(), size_t(m_uids.size())) << "device " << i;
            for (const auto &[uid, record] : records[i]) {
                const auto &first = *records[0].at(uid);
                for (const QString &name : record->entity().attributeNames()) {
                    if (unsharedAttributes.contains(name))
                        continue;
                    EXPECT_EQ(comparable(record->value(name)), comparable(first.value(name)))
                        << "device " << i << " " << uid.toStdString() << "." << name.toStdString();
                }
            }
        }
        // The newest edit of each field is the value.
        for (const auto &[field, written] : m_winners) {
            const auto &[uid, key] = field;
            for (size_t i = 0; i < m_devices.size(); ++i) {
                EXPECT_EQ(comparable(fieldValue(*records[i].at(uid), key)),
                          comparable(written.value))
                    << "device " << i << " " << uid.toStdString() << " " << key.toStdString()
                    << " v" << written.version << " by " << written.clientId.toStdString() << "\n"
                    << describe(uid).toStdString();
            }
        }
        for (const auto &device : m_devices) {
            LibraryVerificationResult result;
            verifyTransactions(*device->library->storage(), result);
            EXPECT_EQ(result.transactionErrors + result.hashMismatches, 0);
        }
    }

private:
    // Every device's transactions and versions of one record, for a failure's message.
    QString describe(const QString &uid) const
    {
        QString text;
        for (const auto &device : m_devices) {
            text += QStringLiteral("device %1:").arg(device->clientId());
            const auto record
                = vqGetRecordIncludingDeleted<BaseSchema>(device->db.main().get(), uid);
            if (record)
                text += QStringLiteral(" v%1 %2\n")
                            .arg(record->syncTime_())
                            .arg(vqJSONString(record->syncHistory()));
            const qint64 count = device->manager->statusStorage().value().localIndex;
            for (qint64 n = 0; n < count; ++n) {
                const auto transaction = device->library->transaction(device->clientId(), n);
                for (const QVariant &line : transaction ? transaction->lines : QVariantList()) {
                    if (line.toMap().value("_id") == uid)
                        text += QStringLiteral("  %1: %2\n").arg(n).arg(vqJSONString(line));
                }
            }
        }
        return text;
    }

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }

public:
    QStringList folders() const
    {
        QStringList list;
        for (const auto &device : m_devices)
            list.append(device->folder());
        return list;
    }

private:
    void edit(int index)
    {
        SyncTestDevice &device = *m_devices[size_t(index)];
        const auto main = device.db.main();
        std::vector<std::shared_ptr<DocumentSchema>> known;
        for (const QString &uid : m_uids) {
            if (auto d = vqGetRecordIncludingDeleted<DocumentSchema>(main.get(), uid))
                known.push_back(d);
        }
        if (known.empty() || pick(6) == 0) {
            const QString uid = QStringLiteral("doc%1").arg(m_uids.size());
            m_uids.append(uid);
            device.db.insert(QStringLiteral("DocumentSchema"), uid, {{"notes", uid}});
        } else {
            DocumentSchema &d = *known[size_t(pick(int(known.size())))];
            const QString unique = QStringLiteral("v%1").arg(++m_counter);
            switch (pick(8)) {
            case 0:
                d.setTitle(unique);
                break;
            case 1:
                d.setNotes(unique);
                break;
            case 2:
                d.setValue(u"amount", QVariant::fromValue(platform::Decimal(m_counter)));
                break;
            case 3:
                d.setValue(u"date", *platform::dateFromDays(20240101 + pick(28)));
                break;
            case 4: {
                const QString tag = tagUids[pick(int(tagUids.size()))];
                d.setTagsJson(
                    tagsJson(d.tagsJson(), {tag}, !tagsDictionary(d.tagsJson()).contains(tag)));
                break;
            }
            case 5: {
                const double percent = percents[pick(int(percents.size()))];
                const bool present = d.vqTaxDetailsObject().contains(vqPercentText(percent));
                d.vqSetTaxDetailWithPercent(
                    percent, present ? std::nullopt : std::optional(platform::Decimal(m_counter)));
                break;
            }
            case 6:
                d.setVqIsArchived(!d.vqIsArchived());
                break;
            default:
                d.setVqIsDeleted(!d.vqIsDeleted());
                break;
            }
        }
        const qint64 before = device.manager->statusStorage().value().localIndex;
        main->save();
        device.manager->waitForWrites();
        const qint64 after = device.manager->statusStorage().value().localIndex;
        for (qint64 n = before; n < after; ++n)
            noteWritten(device, n);
        for (size_t to = 0; to < m_devices.size(); ++to) {
            if (int(to) != index)
                m_inbox[to].push_back(index);
        }
    }

    // Records what transaction `n` of the device wrote, with the writer's values.
    void noteWritten(SyncTestDevice &device, qint64 n)
    {
        const auto transaction = device.library->transaction(device.clientId(), n);
        ASSERT_TRUE(transaction);
        for (const QVariant &line : transaction->lines) {
            const QVariantMap change = line.toMap();
            const QString uid = change.value("_id").toString();
            auto record = vqGetRecordIncludingDeleted<DocumentSchema>(device.db.main().get(), uid);
            if (!record)
                continue;
            const qint64 version = change.value("_v").toLongLong();
            for (auto pair = change.cbegin(); pair != change.cend(); ++pair) {
                const QString attribute
                    = device.manager->mapFieldRead().extToIntDict().value(pair.key(), pair.key());
                QStringList keys;
                if (attribute == QLatin1String("tagsJson")
                    || attribute == QLatin1String("taxDetailsJson")) {
                    for (const QString &entry : pair.value().toMap().keys())
                        keys.append(attribute + QLatin1Char('.') + entry);
                } else if (checkedAttributes.contains(attribute)) {
                    keys.append(attribute);
                }
                for (const QString &key : keys) {
                    Written written {version, device.clientId(), fieldValue(*record, key)};
                    auto &winner = m_winners[{uid, key}];
                    if (winner.clientId.isEmpty() || version > winner.version
                        || (version == winner.version && written.clientId < winner.clientId))
                        winner = written;
                }
            }
        }
    }

    // Copies the other devices' new files to the device: everything, or a random part in a
    // random order (the rest stays on its way).
    void deliver(int index, bool all)
    {
        if (m_inbox[size_t(index)].empty())
            return;
        SyncTestDevice &to = *m_devices[size_t(index)];
        std::vector<int> senders(m_inbox[size_t(index)]);
        std::shuffle(senders.begin(), senders.end(), m_random);
        for (int from : senders) {
            if (!all && pick(2) == 0)
                continue;
            // One file at a time, newest first now and then, so that numbers arrive out of order.
            QStringList files;
            const QString root = m_devices[size_t(from)]->folder();
            for (const QString &file : copyNewTransactionsList(root, to.folder()))
                files.append(file);
            std::shuffle(files.begin(), files.end(), m_random);
            const qsizetype count = all ? files.size() : pick(int(files.size()) + 1);
            for (qsizetype i = 0; i < count; ++i)
                copyFile(root, to.folder(), files[i]);
        }
        if (all)
            m_inbox[size_t(index)].clear();
    }

    static QStringList copyNewTransactionsList(const QString &from, const QString &to)
    {
        QStringList missing;
        const QString root = from + QStringLiteral("/transactions");
        QDirIterator files(root, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString relative
                = QStringLiteral("transactions/") + QDir(root).relativeFilePath(files.next());
            if (!QFileInfo::exists(to + QLatin1Char('/') + relative))
                missing.append(relative);
        }
        return missing;
    }
    static void copyFile(const QString &from, const QString &to, const QString &relative)
    {
        const QString target = to + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(target).path());
        QFile::copy(from + QLatin1Char('/') + relative, target);
    }

    std::mt19937 m_random;
    std::vector<std::unique_ptr<SyncTestDevice>> m_devices;
    std::vector<std::vector<int>> m_inbox; // per device: senders with files on their way
    QStringList m_uids;
    std::map<std::pair<QString, QString>, Written> m_winners;
    int m_counter = 0;
};

int envNumber(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : fallback;
}

TEST(SyncConvergence, RandomEditsAndRoundsConvergeOnTwoAndThreeDevices)
{
    const int trials = envNumber("FOLVARA_SYNC_TRIALS", 12);
    const bool replay = qEnvironmentVariableIsSet("FOLVARA_SYNC_SEED");
    for (int trial = 0; trial < (replay ? 1 : trials); ++trial) {
        const quint32 seed
            = replay ? quint32(envNumber("FOLVARA_SYNC_SEED", 0)) : quint32(20261227 + trial);
        const int devices = 2 + int(seed % 2);
        SCOPED_TRACE("seed " + std::to_string(seed) + " (FOLVARA_SYNC_SEED to replay), "
                     + std::to_string(devices) + " devices");
        Trial run(seed, devices);
        run.run(40);
        run.check();
        if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << "failing seed " << seed;
            break;
        }
    }
}

// Every row of every table of a database file, each as its columns' text, keyed by table and
// then by the row's uid (or its primary key for rows without one); `left` columns are left out.
using TableRows = std::map<std::string, std::map<std::string, std::string>>;
TableRows databaseRows(const QString &path, const std::set<std::string> &left)
{
    TableRows rows;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr)
        != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << path.toStdString();
        sqlite3_close(db);
        return rows;
    }
    sqlite3_stmt *tables = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &tables,
                       nullptr);
    std::vector<std::string> names;
    while (sqlite3_step(tables) == SQLITE_ROW)
        names.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(tables, 0)));
    sqlite3_finalize(tables);
    for (const std::string &name : names) {
        if (name == "Z_METADATA")
            continue; // the store's own identity differs per file
        sqlite3_stmt *select = nullptr;
        sqlite3_prepare_v2(db, ("SELECT * FROM \"" + name + "\"").c_str(), -1, &select, nullptr);
        auto &table = rows[name];
        while (sqlite3_step(select) == SQLITE_ROW) {
            std::string key;
            std::string row;
            for (int c = 0; c < sqlite3_column_count(select); ++c) {
                const std::string column = sqlite3_column_name(select, c);
                const char *text = reinterpret_cast<const char *>(sqlite3_column_text(select, c));
                const std::string value = text ? text : "(null)";
                if (column == "uid" || (key.empty() && column == "Z_PK"))
                    key = value;
                if (!left.contains(column))
                    row += column + "=" + value + "\n";
            }
            table[key.empty() ? std::to_string(table.size()) : key] = row;
        }
        sqlite3_finalize(select);
    }
    sqlite3_close(db);
    return rows;
}

void expectSameRows(const TableRows &expected, const TableRows &actual, const char *what)
{
    EXPECT_EQ(expected.size(), actual.size()) << what;
    for (const auto &[table, rows] : expected) {
        const auto found = actual.find(table);
        ASSERT_NE(found, actual.end()) << what << ": no table " << table;
        EXPECT_EQ(rows.size(), found->second.size()) << what << ": rows of " << table;
        for (const auto &[key, row] : rows) {
            const auto other = found->second.find(key);
            ASSERT_NE(other, found->second.end()) << what << ": " << table << " lacks " << key;
            EXPECT_EQ(row, other->second) << what << ": " << table << " " << key;
        }
    }
}

// The logs of several devices that edited, deleted, restored, tagged and taxed the same records
// with conflicts, read by three new machines: one rebuilding in a single round, one rebuilding
// through the main context as a later round would, and one that started empty and took the
// files device by device over several rounds. The rebuild writes what the round through the
// main context writes, row for row; the incremental reader ends with the same records.
TEST(SyncConvergence, FreshRebuildWritesWhatRoundsThroughTheMainContextWrite)
{
    for (const quint32 seed : {20261227u, 20261230u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Trial trial(seed, 3);
        trial.run(60);
        trial.check();
        const QStringList writers = trial.folders();
        const QString root = testenv::makeTempFolder();
        const auto reader = [&](const QString &name) {
            auto device
                = std::make_unique<SyncTestDevice>(root + QLatin1Char('/') + name, writers.front());
            return device;
        };
        const auto deliverAll = [&](SyncTestDevice &device) {
            for (const QString &folder : writers)
                copyNewTransactions(folder, device.folder());
        };

        auto fresh = reader(QStringLiteral("fresh"));
        deliverAll(*fresh);
        ASSERT_TRUE(fresh->manager->freshBuild());
        ASSERT_TRUE(fresh->sync());
        EXPECT_TRUE(fresh->manager->statusStorage().value().initialSyncComplete.value_or(false));

        // The same rebuild, its round saved into the main context and from there.
        auto throughMain = reader(QStringLiteral("main"));
        deliverAll(*throughMain);
        ASSERT_TRUE(throughMain->manager->freshBuild());
        const auto moc = throughMain->remoteContext();
        ASSERT_EQ(throughMain->manager->applyRemoteChanges(*moc),
                  VqSyncManager::RoundResult::complete);
        moc->performAndWait([&] { moc->save(); });
        throughMain->db.main()->save();

        auto rounds = reader(QStringLiteral("rounds"));
        ASSERT_TRUE(rounds->sync()); // the empty first round
        for (const QString &folder : writers) {
            copyNewTransactions(folder, rounds->folder());
            ASSERT_TRUE(rounds->sync());
        }

        // Row versions count this file's writes.
        const TableRows rebuilt = databaseRows(fresh->db.storeUrl().toLocalFile(), {"Z_OPT"});
        ASSERT_FALSE(rebuilt.empty());
        ASSERT_TRUE(rebuilt.contains("BaseSchema"));
        EXPECT_GE(rebuilt.at("BaseSchema").size(), 2u);
        expectSameRows(rebuilt, databaseRows(throughMain->db.storeUrl().toLocalFile(), {"Z_OPT"}),
                       "through the main context");
        // Over rounds the records come in another order (other keys); a change that lost to
        // one read in an earlier round does not count as applied there, so when each record
        // changed last may differ, and with it the bookkeeping of each field's versions.
        const std::set<std::string> bookkeeping {"Z_PK", "Z_OPT", "dateUpdated"};
        expectSameRows(databaseRows(fresh->db.storeUrl().toLocalFile(), bookkeeping),
                       databaseRows(rounds->db.storeUrl().toLocalFile(), bookkeeping),
                       "over rounds");
        // The sync state: how far each chain was read and which transactions changed each
        // record.
        for (const SyncTestDevice *other : {throughMain.get(), rounds.get()}) {
            const SyncStatus expected = fresh->manager->statusStorage().value();
            const SyncStatus actual = other->manager->statusStorage().value();
            EXPECT_EQ(expected.remoteClientIndex, actual.remoteClientIndex);
            ASSERT_TRUE(expected.entryTransactionHistory);
            EXPECT_FALSE(expected.entryTransactionHistory->isEmpty());
            EXPECT_EQ(expected.entryTransactionHistory, actual.entryTransactionHistory);
        }
    }
}

} // namespace
