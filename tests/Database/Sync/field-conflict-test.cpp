/*
 * Checks how a single changed field is settled between the locally stored history and a remote
 * change. The higher version wins; on equal versions the client id that sorts first wins, and
 * equal ids go to the remote side. When the remote side wins, its version is written into the
 * entry's history and the key is added to the affected set, so one decision object can be asked
 * about several keys in turn. The last test adds the stored writer of a value, which replaces this
 * machine's id in a tie.
 */
#include "Database/Sync/field-conflict.h"
#include "Platform/Foundation/decimal.h"
#include "support/log-capture.h"

#include <gtest/gtest.h>

namespace {

TEST(FieldConflict, HigherVersionWinsAndTiesGoByClientId)
{
    // The record's own version is 3 in each case, yet a remote 1 wins when the field has no
    // version: only the field's history counts. A stored 9 that is text or a Decimal does not
    // count as a version either, so even a remote 2 wins over it.
    const struct
    {
        const char *name;
        QVariant local; // the history's value for the key; invalid for none
        qint64 remote;
        const char *localId;
        const char *remoteId;
        bool remoteWins;
    } cases[] = {
        {"no local version, remote below the record's", {}, 1, "b", "a", true},
        {"local newer", qint64(5), 4, "b", "a", false},
        {"remote newer", qint64(5), 6, "a", "b", true},
        {"tie, local id first", qint64(5), 5, "a", "b", false},
        {"tie, remote id first", qint64(5), 5, "b", "a", true},
        {"tie, same id", qint64(5), 5, "a", "a", true},
        {"no _v against a version", qint64(1), 0, "b", "a", false},
        {"no _v against version 0, local id first", qint64(0), 0, "a", "b", false},
        {"version stored as text", QStringLiteral("9"), 2, "a", "b", true},
        {"version stored as a fraction", QVariant::fromValue(platform::Decimal(9)), 2, "a", "b",
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SyncEntryHistory entry {3, 0, {}};
        // An invalid value leaves the history empty, which differs from storing version 0: against
        // a remote 0, the stored 0 makes a tie.
        if (c.local.isValid())
            entry.history = SyncFieldVersions(QVariantMap {{QStringLiteral("title"), c.local}});
        const QVariantMap change {{QStringLiteral("title"), QStringLiteral("New\nsecond line")}};
        QSet<QString> affected;
        // The entry and the affected set are changed through this object, which is why the checks
        // read the local variables. The remote id comes before the local one; both are strings, so
        // swapping them would compile and reverse the ties.
        FieldConflict decision {entry,
                                c.remote,
                                QStringLiteral("ContactSchema"),
                                change,
                                QStringLiteral("c1"),
                                QString::fromLatin1(c.remoteId),
                                QString::fromLatin1(c.localId),
                                false,
                                affected};
        EXPECT_EQ(decision.changeNewerAsHistory(QStringLiteral("title")), c.remoteWins);
        EXPECT_EQ(affected.contains(QStringLiteral("title")), c.remoteWins);
        // A win replaces the stored value, whatever its type, with the remote version as an
        // integer. A loss leaves it exactly as it was.
        if (c.remoteWins)
            EXPECT_EQ(entry.history.value(QStringLiteral("title")), QVariant(c.remote));
        else
            EXPECT_EQ(entry.history.value(QStringLiteral("title")), c.local);
        EXPECT_EQ(entry.version, 3); // the record version is the caller's
    }
}

TEST(FieldConflict, TieLogsTheConflictWithTheValuesFirstLineAndEntriesAreIndependent)
{
    // Against remote version 4, title is a tie, which "a" wins over "b", while tagsJson.A at 9 is
    // newer than the remote side.
    SyncEntryHistory entry {
        1, 0, SyncFieldVersions(QVariantMap {{"title", qint64(4)}, {"tagsJson.A", qint64(9)}})};
    const QVariantMap change {{QStringLiteral("title"), QStringLiteral("New\nsecond line")}};
    QSet<QString> affected;
    FieldConflict decision {entry,
                            4,
                            QStringLiteral("ContactSchema"),
                            change,
                            QStringLiteral("c1"),
                            QStringLiteral("a"),
                            QStringLiteral("b"),
                            false,
                            affected};
    LogCapture log;
    EXPECT_TRUE(decision.changeNewerAsHistory(QStringLiteral("title")));
    EXPECT_EQ(log.messages(VqLogLevel_warning),
              QStringList({"Conflict detected for ContactSchema.title=New for #c1 at time 4"}));
    EXPECT_EQ(log.messages(VqLogLevel_debug),
              QStringList({"✅ Remote value wins for ContactSchema.title",
                           "✅ Remote value is used for ContactSchema.title"}));

    EXPECT_FALSE(decision.changeNewerAsHistory(QStringLiteral("tagsJson.A")));
    // There is no version for tagsJson.B, so the remote side wins although its sibling tagsJson.A
    // was just refused.
    EXPECT_TRUE(decision.changeNewerAsHistory(QStringLiteral("tagsJson.B")));
    EXPECT_EQ(affected, QSet<QString>({"title", "tagsJson.B"}));

    // A fresh build decides the same and writes nothing.
    log.clear();
    decision.quiet = true;
    // Makes tagsJson.A a tie at 9, which "a" wins. This is the case that logged a warning for
    // title above, so the empty log shows that quiet works.
    decision.vtRemote = 9;
    EXPECT_TRUE(decision.changeNewerAsHistory(QStringLiteral("tagsJson.A")));
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(FieldConflict, ATieIsJudgedByTheWriterOfTheLocalValueNotByThisMachine)
{
    // This machine "y" took version 5 from "b"; "d" wrote version 5 too. "b" and "d" keep b's
    // value, and so must "y".
    SyncEntryHistory entry;
    entry.recordRemote(QStringLiteral("title"), 5, QStringLiteral("b"), QStringLiteral("y"));
    const QVariantMap change;
    QSet<QString> affected;
    FieldConflict decision {entry,
                            5,
                            QStringLiteral("DocumentSchema"),
                            change,
                            QStringLiteral("d1"),
                            QStringLiteral("d"),
                            QStringLiteral("y"),
                            true,
                            affected};
    // The tie at 5 is between "d" and the stored writer "b", and "b" sorts first. Comparing "d"
    // with this machine's "y" would have let the remote side win and the machines drift apart.
    EXPECT_FALSE(decision.changeNewerAsHistory(QStringLiteral("title")));

    // A local edit makes this machine the writer again.
    entry.recordLocal(QStringLiteral("title"), 5);
    // Now "y" is the writer at version 5, so "d" sorts first and wins, and the win records "d" as
    // the new writer.
    EXPECT_TRUE(decision.changeNewerAsHistory(QStringLiteral("title")));
    EXPECT_EQ(entry.writer(QStringLiteral("title"), QStringLiteral("y")), "d");
    entry.recordLocal(QStringLiteral("title"), 6);
    // A value written locally needs no stored writer, so the last local edit removes the remaining
    // entry.
    EXPECT_FALSE(entry.history.hasWritersEntry());
}

} // namespace
