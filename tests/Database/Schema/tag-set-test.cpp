/*
 * Checks the helpers that keep a set of uids as JSON text, an object with uids as keys and
 * booleans as values. Each change takes the old text and returns the new one.
 */
#include "Database/Schema/tag-set.h"

#include <gtest/gtest.h>

TEST(TagSet, SetsAndRemovesUidsInSortedCompactText)
{
    const QString both = tagsJson(std::nullopt, {QStringLiteral("u2"), QStringLiteral("u1")}, true);
    EXPECT_EQ(both, QStringLiteral(R"({"u1":true,"u2":true})"));
    // Removing a uid drops its key and does not write false.
    EXPECT_EQ(tagsJson(both, {QStringLiteral("u1")}, false), QStringLiteral(R"({"u2":true})"));
    EXPECT_EQ(tagsJson(both, {QStringLiteral("u1"), QStringLiteral("u2")}, false),
              QStringLiteral("{}"));
}

TEST(TagSet, UnreadableOrNonBooleanTextIsTheEmptySet)
{
    // One bad value discards the whole set: u1 is lost along with the "yes" beside it, and 1 does
    // not count as true.
    for (const char *text : {R"({"u1":true,"u2":"yes"})", "not json", "[true]", R"({"u1":1})"}) {
        SCOPED_TRACE(text);
        const QString tags = QString::fromUtf8(text);
        EXPECT_TRUE(tagUids(tags).isEmpty());
        EXPECT_TRUE(tagsDictionary(tags).isEmpty());
        EXPECT_EQ(tagsJson(tags, {QStringLiteral("u3")}, true), QStringLiteral(R"({"u3":true})"));
    }
}

TEST(TagSet, ListsOnlyTheUidsThatAreTrue)
{
    QStringList uids = tagUids(QStringLiteral(R"({"a":true,"b":false,"c":true})"));
    uids.sort();
    EXPECT_EQ(uids, (QStringList {QStringLiteral("a"), QStringLiteral("c")}));
    EXPECT_TRUE(tagUids(std::nullopt).isEmpty());
    // An entry that is false stays in the dictionary, though tagUids leaves it out.
    EXPECT_EQ(tagsDictionary(QStringLiteral(R"({"a":false})")),
              (QMap<QString, bool> {{QStringLiteral("a"), false}}));
}
