/*
 * Checks when a document counts as locked, which follows from its confirmed flag and from the mode
 * in the library's settings record. A change to either changes the answer at the next read, but
 * only the flag notifies observers of the document. The tests that read by key or observe call
 * vqRegisterRecordDependentKeys first. Every library is built inside the test that uses it, so no
 * mode carries over.
 */
#include "Database/CoreData/record-dependent-keys.h"
#include "Database/Schema/document-schema.h"
#include "Database/Schema/settings-schema.h"
#include "Libs/Extensions/uid.h"
#include "support/library-database.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

// Each document gets a fresh uid, so several can live in one library. It is inserted but not
// saved.
std::shared_ptr<DocumentSchema> newDocument(dbtest::LibraryDatabase &db, bool confirmed)
{
    auto document = std::dynamic_pointer_cast<DocumentSchema>(
        db.insert(QStringLiteral("DocumentSchema"), vqUUID()));
    document->setConfirmed(confirmed);
    return document;
}

} // namespace

// The lock of confirmed documents by the library's mode, read by key as bindings read it.
TEST(RevisionSafetyLock, ModesLockConfirmedDocumentsAndListCellsFollowModeOne)
{
    vqRegisterRecordDependentKeys();
    // The three answers are listed apart because they do not move together: mode 2 locks confirmed
    // documents like mode 1, yet is not revision safe and leaves the columns editable.
    struct Case
    {
        const char *name;
        std::optional<qint16> mode; // none: the library has no settings record
        bool locked; // for a confirmed document
        bool revisionSafe;
        bool colEditable;
    };
    const Case cases[] = {
        {"no settings record", std::nullopt, false, false, true},
        {"mode 0", 0, false, false, true},
        {"mode 1", 1, true, true, false},
        {"mode 2", 2, true, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new library for each row: the first row needs one without a settings record, and a
        // mode from an earlier row must not linger.
        dbtest::LibraryDatabase db;
        std::shared_ptr<SettingsSchema> settings;
        if (c.mode) {
            settings = SettingsSchema::vqSingleton(*db.main());
            settings->setSRevisionSafetyMode(*c.mode);
            EXPECT_EQ(settings->value(u"vqRevisionSafe").toBool(), c.revisionSafe);
            EXPECT_EQ(settings->vqRevisionSafe(), c.revisionSafe);
        }
        // In the first row settings is null, so vqColEditable has to accept a null pointer and
        // answer true.
        EXPECT_EQ(SettingsSchema::vqColEditable(settings.get()), c.colEditable);
        const auto confirmed = newDocument(db, true);
        const auto open = newDocument(db, false);
        EXPECT_EQ(confirmed->vqIsLocked(), c.locked);
        EXPECT_EQ(confirmed->value(u"vqIsLocked").toBool(), c.locked);
        EXPECT_EQ(confirmed->value(u"vqIsNotLocked").toBool(), !c.locked);
        // An unconfirmed document stays open in each of the modes, so this does not depend on the
        // row.
        EXPECT_FALSE(open->vqIsLocked());
        EXPECT_TRUE(open->value(u"vqIsNotLocked").toBool());
    }
}

TEST(RevisionSafetyLock, ADocumentThatLeftItsContextIsNeverLocked)
{
    dbtest::LibraryDatabase db;
    SettingsSchema::vqSingleton(*db.main())->setSRevisionSafetyMode(1);
    const auto document = newDocument(db, true);
    // Makes sure the lock was in force, so that the later false can only come from leaving the
    // context.
    ASSERT_TRUE(document->vqIsLocked());
    // The shared pointer keeps the document alive after the reset. It still reads as confirmed,
    // but without a context it is not locked.
    db.main()->reset();
    ASSERT_FALSE(document->managedObjectContext());
    EXPECT_TRUE(document->confirmed());
    EXPECT_FALSE(document->vqIsLocked());
    EXPECT_TRUE(document->vqIsNotLocked());
}

TEST(RevisionSafetyLock, ObserversOfTheLockHearConfirmationButNotTheModeAlone)
{
    vqRegisterRecordDependentKeys();
    dbtest::LibraryDatabase db;
    const auto settings = SettingsSchema::vqSingleton(*db.main());
    settings->setSRevisionSafetyMode(1);
    const auto document = newDocument(db, false);
    // The lists keep every new value in order, so a missing or doubled notification shows as well
    // as a wrong value.
    QList<bool> locked;
    QList<bool> notLocked;
    QList<bool> revisionSafe;
    document->addObserver(QStringLiteral("vqIsLocked"),
                          [&](const auto &change) { locked.append(change.newValue.toBool()); });
    document->addObserver(QStringLiteral("vqIsNotLocked"),
                          [&](const auto &change) { notLocked.append(change.newValue.toBool()); });
    settings->addObserver(QStringLiteral("vqRevisionSafe"), [&](const auto &change) {
        revisionSafe.append(change.newValue.toBool());
    });

    document->setConfirmed(true);
    document->setConfirmed(false);
    EXPECT_EQ(locked, (QList<bool> {true, false}));
    EXPECT_EQ(notLocked, (QList<bool> {false, true}));

    // The mode changes the lock without telling the document's observers; views follow the
    // mode through its own notification.
    document->setConfirmed(true);
    // Confirming the document again has just added an entry; without clearing, the check for
    // silence below would fail.
    locked.clear();
    settings->setSRevisionSafetyMode(0);
    EXPECT_TRUE(locked.isEmpty());
    EXPECT_FALSE(document->vqIsLocked());
    // Holds a single value because the mode was set to 1 before this observer was added; only the
    // step from 1 to 0 is heard.
    EXPECT_EQ(revisionSafe, QList<bool> {false});
}
