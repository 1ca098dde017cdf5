/*
 * Tests several small independent helpers: application name, version and beta state, two-way
 * string mapping, short descriptions, white space and equality of variants. Two of the tests
 * change state of the whole process, namely the application version with the "Beta" user default
 * and the record identity function. They put it back at their end, so their steps depend on their
 * order.
 */
#include "Libs/Extensions/app-info.h"
#include "Libs/Extensions/short-description.h"
#include "Libs/Extensions/string-mapper.h"
#include "Libs/Extensions/value-equality.h"
#include "Libs/Extensions/whitespace.h"
#include "Platform/Foundation/user-defaults.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

TEST(AppInfo, NameVersionAndBeta)
{
    EXPECT_EQ(vqAppName(), "Folvara");
    const QString saved = QCoreApplication::applicationVersion();
    platform::UserDefaults::standard().set(QStringLiteral("Beta"), false);

    QCoreApplication::setApplicationVersion(QStringLiteral("2.1b3"));
    // The default is false at this point, so the "b" version alone decides; further down, the
    // plain "2.1" is a beta only while the default is true.
    EXPECT_TRUE(vqIsBeta()); // whatever the user default says
    QCoreApplication::setApplicationVersion(QStringLiteral("2.1"));
    EXPECT_FALSE(vqIsBeta());
    platform::UserDefaults::standard().set(QStringLiteral("Beta"), true);
    EXPECT_TRUE(vqIsBeta());
    platform::UserDefaults::standard().removeObject(QStringLiteral("Beta"));
    EXPECT_FALSE(vqIsBeta());

    QCoreApplication::setApplicationVersion(QString());
    // An empty version is answered with "0.0" and not with an empty text.
    EXPECT_EQ(vqAppVersion(), "0.0");
    QCoreApplication::setApplicationVersion(saved);
    EXPECT_EQ(vqAppVersion(), saved);
}

TEST(StringMapper, BothDirectionsAndTheLaterPairWins)
{
    // The second "archived" pair replaces "hide" by "hidden", and "link" takes over "url" from
    // "urlString". That leaves archived, urlString and link on one side, and hide, url and hidden
    // on the other, so three entries each.
    const VQStringMapper mapper(
        {{"archived", "hide"}, {"urlString", "url"}, {"archived", "hidden"}, {"link", "url"}});
    EXPECT_EQ(mapper.intToExtDict().value("archived"), "hidden");
    EXPECT_EQ(mapper.intToExtDict().value("urlString"), "url");
    EXPECT_EQ(mapper.extToIntDict().value("url"), "link");
    EXPECT_EQ(mapper.extToIntDict().value("hide"), "archived"); // kept: no later "hide" pair
    EXPECT_EQ(mapper.intToExtDict().size(), 3);
    EXPECT_EQ(mapper.extToIntDict().size(), 3);
}

TEST(ShortDescription, CutsAfterEightyCharacters)
{
    const QString eighty(80, QLatin1Char('x'));
    EXPECT_EQ(vqShortDescription(eighty), eighty);
    // The dots come on top of the limit: 81 characters become 80 plus "...", 83 in all.
    EXPECT_EQ(vqShortDescription(eighty + QLatin1Char('y')), eighty + QStringLiteral("..."));
    EXPECT_EQ(vqShortDescription(QVariant()), "nil");
    EXPECT_EQ(vqShortDescription(42), "42");
    EXPECT_EQ(vqShortDescription(QVariantMap {{"a", 1}}), "{\"a\":1}");
    // Characters as the reader sees them: 80 flags stay whole, the 81st is cut away.
    const QString flag = QStringLiteral("\U0001F1E9\U0001F1EA");
    QString flags;
    for (int i = 0; i < 81; ++i)
        flags += flag;
    // A flag is two code points of two UTF-16 units each, so size() is 4 and the cut falls after
    // 320 units. Counting units instead would keep only 20 flags.
    EXPECT_EQ(vqShortDescription(flags), flags.left(80 * flag.size()) + QStringLiteral("..."));
    EXPECT_EQ(vqShortDescription(flags.left(80 * flag.size())), flags.left(80 * flag.size()));
}

TEST(Whitespace, CollapseAndRemove)
{
    const QString text = QStringLiteral("   \t\tfirst \n\r\n  second\t ");
    EXPECT_EQ(vqCollapsedWhitespace(text), "first second");
    EXPECT_EQ(vqRemovedWhitespace(text), "firstsecond");
    // Text of nothing but white space collapses to an empty string, not to a single space.
    EXPECT_EQ(vqCollapsedWhitespace(QStringLiteral(" \n ")), QString());
    // The no-break space counts as white space too.
    EXPECT_EQ(vqRemovedWhitespace(QStringLiteral("a b\u00a0c")), "abc");
}

TEST(ValueEquality, AbsentValuesObjectsAndRecords)
{
    EXPECT_TRUE(vqIsEqualAny(QVariant(), QVariant()));
    EXPECT_FALSE(vqIsEqualAny(QVariant(), QStringLiteral("a")));
    EXPECT_FALSE(vqIsEqualAny(QStringLiteral("a"), QVariant()));
    EXPECT_TRUE(vqIsEqualAny(QStringLiteral("same"), QStringLiteral("same")));
    EXPECT_FALSE(vqIsEqualAny(QStringLiteral("same"), QStringLiteral("other")));

    // A record stand-in: the same record read in two contexts is two values with one id.
    const auto record = [](const QString &id, int context) {
        return QVariant::fromValue(QVariantMap {{"objectId", id}, {"context", context}});
    };
    // Answers nullopt for a value that is not a record, so plain strings are still compared by
    // value while the function is set.
    vqSetRecordIdentity([](const QVariant &value) -> std::optional<QVariant> {
        const QVariantMap map = value.toMap();
        if (!map.contains(QStringLiteral("objectId")))
            return std::nullopt;
        return map.value(QStringLiteral("objectId"));
    });
    EXPECT_TRUE(vqIsEqualAny(record("x-1", 1), record("x-1", 2)));
    EXPECT_FALSE(vqIsEqualAny(record("x-1", 1), record("x-2", 1)));
    EXPECT_TRUE(vqIsEqualAny(QStringLiteral("same"), QStringLiteral("same")));
    vqSetRecordIdentity(nullptr);
    // Without the function the maps are compared by content, and the contexts 1 and 2 differ.
    EXPECT_FALSE(vqIsEqualAny(record("x-1", 1), record("x-1", 2)));
}
