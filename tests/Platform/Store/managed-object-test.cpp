/*
 * Exercises single records in a main-queue context over a real SQLite file: reading and writing by
 * name or index, type conversion, observers, change tracking and values given at insert. Most
 * tests insert a DocumentSchema record and save it first, so that later writes count as updates
 * and not as part of the insert. processPendingChanges then closes the current event, which is
 * when recorded context events are checked. The expected computed keys, uid and dateCreated come
 * from the record classes that the store fixture registers.
 */
#include "Platform/Foundation/undo-manager.h"
#include "Platform/Store/managed-object-model.h"
#include "Platform/Store/store-error.h"
#include "object-store-fixture.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace platform;
using storetest::money;

namespace {

// GoogleTest builds a new instance for each test, so every test starts with its own empty store.
class ManagedObjectTest : public testing::Test
{
protected:
    // Must stay declared before main, which is bound to the context that this member creates.
    // store.reopen() replaces that context, so a test has to go through store.main() afterwards
    // and not through the reference.
    storetest::ObjectStoreFixture store;
    ManagedObjectContext &main = *store.main();

    std::vector<ObjectsDidChangeEvent> events;
    // Call this after the setup has been saved, otherwise the insert of the record could be
    // counted among the events under test.
    void recordEvents()
    {
        main.addObjectsDidChangeObserver(
            [this](const ObjectsDidChangeEvent &e) { events.push_back(e); });
    }
};

TEST_F(ManagedObjectTest, ReadsAndWritesEveryAttributeByNameAndTyped)
{
    const ManagedObjectPtr doc = main.insertNewObject(u"DocumentSchema");
    const EntityDescription &entity = doc->entity();
    EXPECT_EQ(entity.name(), "DocumentSchema");

    // The odd 123 ms shows that dates keep their milliseconds.
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123);
    doc->setValue(u"title", QStringLiteral("Rechnung"));
    doc->setValue(u"gross", money("12.30"));
    doc->setValue(u"date", when);
    doc->setValue(u"busy", true);
    doc->setValue(u"statusCode", 333);
    doc->setValue(u"syncHistory_", QByteArray("{}"));
    // 2^40 does not fit in 32 bits, so a narrowing anywhere on the way would change the value.
    doc->setValue(u"syncTime_", qint64(1) << 40);

    EXPECT_EQ(doc->value(u"title"), QVariant(QStringLiteral("Rechnung")));
    EXPECT_EQ(doc->value(u"gross").value<Decimal>(), money("12.3").value<Decimal>());
    EXPECT_EQ(doc->value(u"date").toDateTime(), when);
    // Typed access goes by index. The template argument has to match the attribute:
    // std::optional<T> for one that may be absent, plain T for the non-optional scalars busy and
    // syncTime_.
    const int title = entity.attributeIndex(u"title");
    const int gross = entity.attributeIndex(u"gross");
    const int busy = entity.attributeIndex(u"busy");
    const int status = entity.attributeIndex(u"statusCode");
    const int tax = entity.attributeIndex(u"tax");
    EXPECT_EQ(doc->typedValue<std::optional<QString>>(title), QStringLiteral("Rechnung"));
    EXPECT_EQ(doc->typedValue<std::optional<Decimal>>(gross), money("12.3").value<Decimal>());
    EXPECT_EQ(doc->typedValue<std::optional<Decimal>>(tax), std::nullopt); // optional: absent
    EXPECT_TRUE(doc->typedValue<bool>(busy));
    EXPECT_EQ(doc->typedValue<std::optional<int>>(status), 333);
    EXPECT_EQ(doc->typedValue<qint64>(entity.attributeIndex(u"syncTime_")), qint64(1) << 40);

    // std::nullopt clears an optional attribute, which then reads by name as an invalid QVariant.
    doc->setTypedValue<std::optional<QString>>(title, std::nullopt);
    EXPECT_FALSE(doc->value(u"title").isValid());
    doc->setTypedValue<bool>(busy, false);
    EXPECT_EQ(doc->value(u"busy"), QVariant(false));

    // Scalars never hold "no value": clearing one gives its default.
    doc->setValue(u"confirmed", QVariant());
    EXPECT_EQ(doc->value(u"confirmed"), QVariant(true));
    doc->setValue(u"busy", QVariant());
    EXPECT_EQ(doc->value(u"busy"), QVariant(false));
}

TEST_F(ManagedObjectTest, UnknownKeysAreRefusedNeverAdded)
{
    const ManagedObjectPtr doc = main.insertNewObject(u"DocumentSchema");
    EXPECT_FALSE(doc->hasKey(u"deleted")); // the attribute is "deleted_"
    EXPECT_TRUE(doc->hasKey(u"deleted_"));
    EXPECT_TRUE(doc->hasKey(u"label")); // computed by the class
    // Each key is close to something real: "deleted" lacks the underscore, "vatId" belongs to the
    // sibling ContactSchema, and "title.length" is a path, not a key. Both the write and the read
    // must throw.
    for (const char *key : {"deleted", "vatId", "", "title.length"}) {
        try {
            doc->setValue(QString::fromLatin1(key), QStringLiteral("x"));
            ADD_FAILURE() << key;
        } catch (const StoreError &error) {
            EXPECT_EQ(error.code(), StoreError::Code::unknownAttribute) << key;
        }
        EXPECT_THROW(doc->value(QString::fromLatin1(key)), StoreError) << key;
    }
    EXPECT_FALSE(doc->valueForKeyPath(u"deleted").isValid()); // predicates never throw
    EXPECT_THROW(main.insertNewObject(u"NoSuchEntity"), StoreError);
}

// One row of the conversion table: the attribute of DocumentSchema to write, the value handed in,
// and what must be read back.
struct Conversion
{
    const char *attribute;
    QVariant given;
    QVariant stored; // invalid: refused
};

// Prints attribute and source type as the parameter's value, for example "busy <- int".
void PrintTo(const Conversion &c, std::ostream *os)
{
    *os << c.attribute << " <- " << c.given.typeName();
}

class AttributeConversions : public testing::TestWithParam<Conversion>
{
};

TEST_P(AttributeConversions, FollowTheAttributeType)
{
    storetest::ObjectStoreFixture store;
    const ManagedObjectPtr doc = store.main()->insertNewObject(u"DocumentSchema");
    const Conversion &c = GetParam();
    // An invalid expected value marks a row that must be refused with the validation code. The
    // return keeps such a row from reaching the round-trip checks below.
    if (!c.stored.isValid()) {
        try {
            doc->setValue(QString::fromLatin1(c.attribute), c.given);
            FAIL() << c.attribute << " took " << c.given.typeName();
        } catch (const StoreError &error) {
            EXPECT_EQ(error.code(), StoreError::Code::validation);
        }
        return;
    }
    doc->setValue(QString::fromLatin1(c.attribute), c.given);
    const QVariant stored = doc->value(QString::fromLatin1(c.attribute));
    // The type is checked separately because QVariant compares numbers across types: qint64 333
    // equals int 333, so the value check alone would miss an unconverted one.
    EXPECT_EQ(stored.metaType(), c.stored.metaType()) << c.attribute;
    EXPECT_EQ(stored, c.stored) << c.attribute;
}

// Numbers convert only when nothing is lost: 12.0 becomes 12, while 12.5 and 2^40 are refused for
// an int32. Text is never parsed into a number, boolean, date or bytes. A decimal takes the
// integer 5 but not the double 0.1, which has no exact binary form. A null QString is still text
// and is stored as a string, not as a missing value.
INSTANTIATE_TEST_SUITE_P(
    Table, AttributeConversions,
    testing::Values(Conversion {"statusCode", qint64(333), 333},
                    Conversion {"statusCode", 12.0, 12}, Conversion {"statusCode", 12.5, {}},
                    Conversion {"statusCode", QStringLiteral("12"), {}},
                    Conversion {"statusCode", qint64(1) << 40, {}}, Conversion {"busy", 1, true},
                    Conversion {"busy", 0.0, false},
                    Conversion {"busy", QStringLiteral("true"), {}},
                    Conversion {"gross", 5, money("5")},
                    Conversion {"gross", 0.1, {}}, // money never passes through a double
                    Conversion {"title", QByteArray("x"), {}},
                    Conversion {"title", QString(), QString(QLatin1String(""))},
                    Conversion {"date", QStringLiteral("2024-01-01"), {}},
                    Conversion {"syncHistory_", QStringLiteral("{}"), {}}));

TEST_F(ManagedObjectTest, PrimitiveWritesPostNothingButAreSaved)
{
    const ManagedObjectPtr doc = main.insertNewObject(u"DocumentSchema");
    main.save();
    recordEvents();
    int observed = 0;
    doc->addObserver(QStringLiteral("syncTime_"),
                     [&](const ManagedObject::Change &) { ++observed; });
    // The undo manager is attached after the insert, so canUndo below can only speak of the
    // primitive writes.
    const auto undo = std::make_shared<UndoManager>();
    main.setUndoManager(undo);

    doc->setPrimitiveValue(u"syncTime_", qint64(42));
    doc->setPrimitiveValue(u"syncHistory_", QByteArray("{\"title\":42}"));
    // Closes the event. Without this call an empty event list would prove nothing, as a pending
    // change might simply not have been posted yet.
    main.processPendingChanges();
    EXPECT_EQ(observed, 0);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(doc->changedValuesForCurrentEvent().isEmpty());
    EXPECT_FALSE(undo->canUndo());
    // Still a change of the record: it is saved.
    EXPECT_TRUE(doc->isUpdated());
    EXPECT_TRUE(main.hasChanges());
    // A QVariantMap is ordered by key, hence syncHistory_ before syncTime_ although they were
    // written the other way round.
    EXPECT_EQ(doc->changedValues().keys(), QStringList({"syncHistory_", "syncTime_"}));
    main.save();
    EXPECT_FALSE(main.hasChanges());
    // The ID is taken before the reopen and looked up in the new context, so the 42 must have come
    // from the file and not from the record in memory.
    const ManagedObjectID id = doc->objectID();
    store.reopen();
    const ManagedObjectPtr again = store.main()->objectWithID(id);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->value(u"syncTime_"), QVariant(qint64(42)));
}

TEST_F(ManagedObjectTest, WillAndDidChangeMakeAPrimitiveWriteATrackedOne)
{
    const ManagedObjectPtr doc = main.insertNewObject(u"DocumentSchema");
    main.save();
    recordEvents();
    QStringList observed;
    doc->addObserver(QStringLiteral("deleted_"),
                     [&](const ManagedObject::Change &c) { observed << c.key; });
    // The order matters: willChangeValue comes while the old value is still in place, and
    // didChangeValue once the new one can be read.
    doc->willChangeValue(u"deleted_");
    doc->setPrimitiveValue(u"deleted_", true);
    doc->didChangeValue(u"deleted_");
    EXPECT_EQ(observed, QStringList({"deleted_"}));
    // This map holds the values from before the event, not the new ones. deleted_ had never been
    // set, so its entry is an invalid QVariant and not true.
    EXPECT_EQ(doc->changedValuesForCurrentEvent(), QVariantMap({{"deleted_", QVariant()}}));
    main.processPendingChanges();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].updated.size(), 1u);
}

TEST_F(ManagedObjectTest, ObserversOfComputedKeysHearOfTheKeysTheyDependOn)
{
    const ManagedObjectPtr doc = main.insertNewObject(u"DocumentSchema");
    // Set before any observer is added, so it is not recorded but gives the label its starting
    // text "A/".
    doc->setValue(u"title", QStringLiteral("A"));
    std::vector<ManagedObject::Change> changes;
    const auto record = [&](const ManagedObject::Change &c) { changes.push_back(c); };
    const auto labelObserver = doc->addObserver(QStringLiteral("label"), record);
    doc->addObserver(QStringLiteral("isDeletedFlag"), record);
    doc->addObserver(QStringLiteral("title"), record);

    // Nobody observes name itself, so the single change is the label's, which is computed as
    // title, slash, name: from "A/" to "A/7".
    doc->setValue(u"name", QStringLiteral("7"));
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].key, "label");
    EXPECT_EQ(changes[0].oldValue, QVariant(QStringLiteral("A/")));
    EXPECT_EQ(changes[0].newValue, QVariant(QStringLiteral("A/7")));

    changes.clear();
    doc->setValue(u"title", QStringLiteral("B"));
    ASSERT_EQ(changes.size(), 2u); // the key itself and the computed key
    EXPECT_EQ(changes[0].key, "title");
    EXPECT_EQ(changes[1].key, "label");

    // A computed setter writes stored keys; their dependants fire.
    changes.clear();
    // The setter writes archived and deleted_, but only deleted_ is declared as a source of
    // isDeletedFlag, so observers hear one change and not two. The old value is false because an
    // unset deleted_ reads as false.
    doc->setValue(u"isDeletedFlag", true);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].key, "isDeletedFlag");
    EXPECT_EQ(changes[0].oldValue, QVariant(false));
    EXPECT_EQ(changes[0].newValue, QVariant(true));
    EXPECT_EQ(doc->value(u"archived"), QVariant(true));

    changes.clear();
    doc->removeObserver(labelObserver);
    // The name still alters the label, but its observer is gone and the remaining two do not
    // depend on name.
    doc->setValue(u"name", QStringLiteral("8"));
    EXPECT_TRUE(changes.empty());
    EXPECT_THROW(doc->addObserver(QStringLiteral("nope"), record), StoreError);
}

TEST_F(ManagedObjectTest, ChangeTrackingKnowsCommittedEventAndPendingValues)
{
    const ManagedObjectPtr doc = main.insertNewObject(u"DocumentSchema");
    EXPECT_TRUE(doc->isInserted());
    EXPECT_EQ(static_cast<int>(doc->committedValues().size()), 0); // never saved
    // awakeFromInsert set uid and dateCreated: changes of the inserting event.
    EXPECT_EQ(doc->changedValues().keys(), QStringList({"dateCreated", "uid"}));
    main.save();
    EXPECT_FALSE(doc->isInserted());
    EXPECT_FALSE(doc->hasChanges());

    // Two writes in one event separate the three views: changedValues gives the latest, "two"; the
    // event's map gives the value from before the event, which was none and not "one"; the
    // committed value is still the saved one, none.
    doc->setValue(u"title", QStringLiteral("one"));
    doc->setValue(u"title", QStringLiteral("two"));
    EXPECT_TRUE(doc->isUpdated());
    EXPECT_EQ(doc->changedValues(), QVariantMap({{"title", QStringLiteral("two")}}));
    EXPECT_EQ(doc->changedValuesForCurrentEvent(), QVariantMap({{"title", QVariant()}}));
    EXPECT_FALSE(doc->committedValues({"title"}).value("title").isValid());
    // Ending the event empties only the per-event map. What is waiting to be saved stays until a
    // save or until the value returns to the committed one.
    main.processPendingChanges();
    EXPECT_TRUE(doc->changedValuesForCurrentEvent().isEmpty());
    EXPECT_EQ(doc->changedValues().keys(), QStringList({"title"}));

    // Setting it back undoes the change for saving.
    doc->setValue(u"title", QVariant());
    EXPECT_FALSE(doc->isUpdated());
    main.processPendingChanges();
    EXPECT_FALSE(main.hasChanges());
}

TEST_F(ManagedObjectTest, ValuesGivenAtInsertHoldBeforeAwakeFromInsertAndAreSaved)
{
    // The insert overload below takes attribute indexes, so the entity has to come from the model
    // this store was opened with.
    const EntityDescription &entity
        = *main.persistentStoreCoordinator()->managedObjectModel().entityNamed(u"DocumentSchema");
    const ManagedObjectPtr doc
        = main.insertNewObject(entity,
                               {{entity.attributeIndex(u"title"), QStringLiteral("given")},
                                {entity.attributeIndex(u"statusCode"), 7}});
    EXPECT_EQ(doc->value(u"title"), QStringLiteral("given"));
    // Converted as any write is; awakeFromInsert's own values are there too.
    EXPECT_EQ(doc->value(u"statusCode").typeId(), QMetaType::Int);
    // Values given by the caller and those set in awakeFromInsert end up in the same set of
    // unsaved changes, listed by key.
    EXPECT_EQ(doc->changedValues().keys(),
              QStringList({"dateCreated", "statusCode", "title", "uid"}));
    main.save();
    EXPECT_EQ(main.count(storetest::request("DocumentSchema", "title == 'given'")), 1);
    // Values given at insert follow the same conversion rules as setValue: text for an integer
    // attribute throws.
    EXPECT_THROW(main.insertNewObject(
                     entity, {{entity.attributeIndex(u"statusCode"), QStringLiteral("seven")}}),
                 StoreError);
}

} // namespace
