/*
 * Pins down how a map of field versions, with one extra entry naming the writers of values, is
 * read, changed and written back. A table of stored maps has to come out as it went in, both as a
 * map and as JSON bytes. Another test asks for single versions and writers, and the last applies
 * setLocal and setRemote to a starting map and compares the result. A local value leaves its field
 * without a writer, while a remote value records one.
 */
#include "Database/Sync/sync-field-versions.h"
#include "Libs/Extensions/json-writer.h"
#include "Platform/Foundation/decimal.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// Shares one map with the field names, so the checks below have to tell this key from a field.
const QString writers = SyncFieldVersions::writersKey;

// The stored form goes through unchanged, including what this program never writes.
TEST(SyncFieldVersions, KeepsEveryStoredEntryAsItIs)
{
    // Values of other kinds, such as the text 9, have to survive here although version() gives no
    // number for a text.
    const QVariantMap cases[] = {
        {},
        {{"title", qint64(3)}, {"amount", qint64(1)}},
        {{"Title", qint64(1)}, {"_a", qint64(2)}, {"tagsJson.ä", qint64(4)}, {"title", qint64(3)}},
        {{"title", QStringLiteral("9")}, {"notes", QVariant::fromValue(platform::Decimal(2))}},
        {{"title", qint64(5)}, {writers, QVariantMap {{"title", "b"}}}},
        // A writer without a version, a writer that is no text, an empty writers entry.
        {{"title", qint64(5)}, {writers, QVariantMap {{"notes", "b"}, {"title", qint64(7)}}}},
        {{"title", qint64(5)}, {writers, QVariantMap {}}},
        // Keys that sort around the writers entry, and keys that need escapes.
        {{"A", qint64(1)},
         {"_", qint64(2)},
         {"_writers.x", qint64(3)},
         {"_x", qint64(4)},
         {"a\"b\\c\n", qint64(5)},
         {"€ 𝄞", qint64(-6)},
         {writers, QVariantMap {{"A", "w\"1"}, {"€ 𝄞", "ü"}}}},
        {{writers, QVariantMap {{"a", "p"}}}},
    };
    for (const QVariantMap &stored : cases) {
        SCOPED_TRACE(vqJSONString(stored).toStdString());
        const SyncFieldVersions versions(stored);
        EXPECT_EQ(versions.toMap(), stored);
        // The last case has a writer but no version, and it still must not count as empty.
        EXPECT_EQ(versions.isEmpty(), stored.isEmpty());
        EXPECT_EQ(versions.hasWritersEntry(), stored.contains(writers));
        for (auto entry = stored.cbegin(); entry != stored.cend(); ++entry) {
            // value() is asked for fields alone; the writers entry is covered by toMap() and
            // hasWritersEntry().
            if (entry.key() != writers) {
                EXPECT_EQ(versions.value(entry.key()), entry.value());
            }
        }
        // The bytes the record stores are those of the map.
        EXPECT_EQ(versions.jsonData(), vqJSONDataFromObject(stored));
    }
    // A writers entry that is no object is an empty one.
    EXPECT_EQ(SyncFieldVersions(QVariantMap {{writers, "x"}}).toMap(),
              (QVariantMap {{writers, QVariantMap {}}}));
}

TEST(SyncFieldVersions, OnlyWholeNumbersAreVersionsAndOnlyTextsWriters)
{
    // The keys stand for a signed number, digits stored as text, a fraction and an unsigned
    // number; e, asked for below, is not there at all.
    const SyncFieldVersions versions(QVariantMap {
        {"a", qint64(4)},
        {"b", QStringLiteral("4")},
        {"c", 4.5},
        {"d", quint64(6)},
        {writers, QVariantMap {{"a", "peer"}, {"b", qint64(1)}}},
    });
    EXPECT_EQ(versions.version("a"), 4);
    EXPECT_EQ(versions.version("b"), std::nullopt);
    EXPECT_EQ(versions.version("c"), std::nullopt);
    EXPECT_EQ(versions.version("d"), 6);
    EXPECT_EQ(versions.version("e"), std::nullopt);
    EXPECT_EQ(versions.writer("a"), QStringLiteral("peer"));
    // Two ways to have no writer: b has a number where a text belongs, and d has a version but no
    // entry among the writers.
    EXPECT_EQ(versions.writer("b"), std::nullopt);
    EXPECT_EQ(versions.writer("d"), std::nullopt);
}

// Each step and the stored form it leaves, from the form before it.
TEST(SyncFieldVersions, LocalAndRemoteValuesChangeTheStoredFormAsExpected)
{
    struct Case
    {
        const char *name;
        QVariantMap before;
        // Takes the versions by reference, since the loop checks the same object after the step.
        std::function<void(SyncFieldVersions &)> step;
        QVariantMap after;
    };
    const Case cases[] = {
        {"a local value on nothing",
         {},
         [](auto &v) { v.setLocal("title", 2); },
         {{"title", qint64(2)}}},
        {"a remote value adds its writer",
         {{"title", qint64(1)}},
         [](auto &v) { v.setRemote("title", 2, "b"); },
         {{"title", qint64(2)}, {writers, QVariantMap {{"title", "b"}}}}},
        {"fields sort as the stored object does",
         {{"b", qint64(1)}},
         [](auto &v) {
             // The calls come in the order c, a, B and the result reads B, a, b, c, because
             // capitals sort before small letters.
             v.setRemote("c", 2, "x");
             v.setLocal("a", 3);
             v.setRemote("B", 4, "y");
         },
         {{"B", qint64(4)},
          {"a", qint64(3)},
          {"b", qint64(1)},
          {"c", qint64(2)},
          {writers, QVariantMap {{"B", "y"}, {"c", "x"}}}}},
        {"a local value takes its writer away, the others stay",
         {{"a", qint64(1)}, {"b", qint64(1)}, {writers, QVariantMap {{"a", "x"}, {"b", "y"}}}},
         [](auto &v) { v.setLocal("a", 2); },
         {{"a", qint64(2)}, {"b", qint64(1)}, {writers, QVariantMap {{"b", "y"}}}}},
        {"the last writer going takes the entry with it",
         {{"a", qint64(1)}, {writers, QVariantMap {{"a", "x"}}}},
         [](auto &v) { v.setLocal("a", 2); },
         {{"a", qint64(2)}}},
        {"an empty writers entry goes at the first local value",
         {{"a", qint64(1)}, {writers, QVariantMap {}}},
         [](auto &v) { v.setLocal("b", 2); },
         {{"a", qint64(1)}, {"b", qint64(2)}}},
        {"a version that was text becomes a number",
         {{"a", QStringLiteral("x")}},
         [](auto &v) { v.setRemote("a", 3, "p"); },
         {{"a", qint64(3)}, {writers, QVariantMap {{"a", "p"}}}}},
        {"a writer without a version gets one",
         {{writers, QVariantMap {{"a", "p"}}}},
         [](auto &v) { v.setLocal("a", 1); },
         {{"a", qint64(1)}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SyncFieldVersions versions(c.before);
        // Taken before the step, so that state shared between the two objects would show in the
        // check of the copy.
        const SyncFieldVersions copy = versions;
        c.step(versions);
        EXPECT_EQ(versions.toMap(), c.after);
        // The way to a state must not matter for equality: the changed object equals one built
        // straight from the expected map.
        EXPECT_EQ(versions, SyncFieldVersions(c.after));
        EXPECT_EQ(copy.toMap(), c.before); // a copy is not changed with it
    }
}

} // namespace
