// Nodes on their own: identity by uid, lookups, badges, equality of rebuilt trees, renames and
// the window state that holds a node.
#include "Libs/Extensions/localization.h"
#include "Libs/Extensions/notification-names.h"
#include "Platform/Foundation/notification-center.h"
#include "TreeObjects/qk-state.h"
#include "TreeObjects/qk-tree-object.h"

#include <gtest/gtest.h>

namespace {

// Makes a node whose predicate is derived from its uid, so nodes with different uids differ in
// both. Two calls with the same arguments give separate objects with equal content, which the
// equality tests rely on.
QKTreeObjectPtr node(const char *uid, const char *title, QKTreeContent children = {})
{
    auto result = std::make_shared<QKTreeObject>(QLatin1String(title));
    result->setUid(QLatin1String(uid));
    result->predicate = platform::Predicate::fromFormat(u"title == %@", {QLatin1String(uid)});
    result->children = std::move(children);
    return result;
}

// Every call builds new objects, so changing one tree leaves the next untouched. Tests address
// nodes by position: 0 is "all", 1 is "contacts" with c1 and c2, 2 is "tags"; x is the deepest,
// below c2.
QKTreeContent sampleTree()
{
    return {node("all", "All"),
            node("contacts", "Contacts",
                 {node("c1", "Acme"), node("c2", "Globex", {node("x", "Deep")})}),
            node("tags", "Tags", {node("t1", "Urgent")})};
}

TEST(TreeObject, UntitledNodeReadsItsTitleAsUid)
{
    QKTreeObject untitled(std::nullopt);
    EXPECT_EQ(untitled.title(), vqLocalized("Untitled"));
    // With no uid set, the title stands in for it, here the localized "Untitled"; setUid() then
    // takes precedence.
    EXPECT_EQ(untitled.uid(), untitled.title());
    untitled.setUid(QStringLiteral("u1"));
    EXPECT_EQ(untitled.uid(), QStringLiteral("u1"));
    EXPECT_EQ(untitled.description(), QStringLiteral("<QKTreeObject: uid=u1>"));
}

TEST(TreeObject, EmptyAndZeroBadgesAreNoBadge)
{
    QKTreeObject row(QStringLiteral("Row"));
    // A missing text, an empty one and exactly "0" all read back as no badge. Other text is kept
    // without needing to be a number, as "1.2K" shows.
    for (const auto &[text, shown] :
         std::vector<std::pair<std::optional<QString>, bool>> {{std::nullopt, false},
                                                               {QString(), false},
                                                               {QStringLiteral("0"), false},
                                                               {QStringLiteral("3"), true},
                                                               {QStringLiteral("1.2K"), true}}) {
        row.setBadge(text);
        EXPECT_EQ(row.badge().has_value(), shown) << qPrintable(text.value_or("none"));
    }
}

TEST(TreeObject, ChildLookupIsDepthFirstAndSkipsTheNodeItself)
{
    QKTreeObject top(QStringLiteral("top"));
    // The parent gets the same uid as one of its children, so the lookup below shows which of the
    // two is returned.
    top.setUid(QStringLiteral("contacts"));
    top.children = sampleTree();
    EXPECT_EQ(top.childNodeByUID(QStringLiteral("x"))->title(), QStringLiteral("Deep"));
    // The root's own uid is found below it, not as itself.
    EXPECT_EQ(top.childNodeByUID(QStringLiteral("contacts")), top.children[1]);
    EXPECT_FALSE(top.childNodeByUID(QStringLiteral("nothing")));
    // The lookup also takes a value that is not a string; 42 finds nothing instead of failing.
    EXPECT_FALSE(top.childNodeByUID(42));

    QStringList visited;
    const bool stopped = top.enumerateChildrenRecursive([&](QKTreeObject &n, bool &stop) {
        visited.append(n.uid());
        // Setting stop ends the whole walk, not just the current level: after x, "tags" and t1 are
        // never visited, and the call returns true. A parent is visited before its children, so c2
        // comes before x.
        stop = n.uid() == u"x";
    });
    EXPECT_TRUE(stopped);
    EXPECT_EQ(visited, (QStringList {"all", "contacts", "c1", "c2", "x"}));
}

TEST(TreeObject, ParentsAreLinkedThroughTheSubtree)
{
    auto root = node("root", "Root", sampleTree());
    // One call on the root links all levels. From x the chain runs through c2 and "contacts" to
    // the root, three steps up.
    root->updateParents();
    const auto deep = root->childNodeByUID(QStringLiteral("x"));
    // Parents are held weakly and must be locked to be used; here root keeps the whole chain
    // alive.
    EXPECT_EQ(deep->parentNode.lock()->uid(), QStringLiteral("c2"));
    EXPECT_EQ(deep->parentNode.lock()->parentNode.lock()->parentNode.lock(), root);
}

TEST(TreeObject, SeparatelyBuiltTreesCompareEqualUntilOneFieldDiffers)
{
    EXPECT_TRUE(qkTreeContentEqual(sampleTree(), sampleTree()));
    // Each entry changes one thing at a differing depth: a title, the dimmed flag, a uid, another
    // predicate, no predicate, a missing child and a missing root. The comparison has to notice
    // every one.
    const std::function<void(QKTreeContent &)> changes[] = {
        [](QKTreeContent &t) { t[1]->children[0]->setTitle(QStringLiteral("Acme Ltd")); },
        [](QKTreeContent &t) { t[1]->children[1]->children[0]->dimmed = true; },
        [](QKTreeContent &t) { t[2]->children[0]->setUid(QStringLiteral("t2")); },
        [](QKTreeContent &t) {
            t[0]->predicate = platform::Predicate::fromFormat(u"star == TRUE");
        },
        [](QKTreeContent &t) { t[0]->predicate.reset(); },
        [](QKTreeContent &t) { t[1]->children.pop_back(); },
        [](QKTreeContent &t) { t.pop_back(); },
    };
    for (std::size_t n = 0; n < std::size(changes); ++n) {
        // A fresh tree for each change, so a difference found belongs to that change alone; the
        // index in the message tells which one was missed.
        QKTreeContent changed = sampleTree();
        changes[n](changed);
        EXPECT_FALSE(qkTreeContentEqual(sampleTree(), changed)) << n;
    }
    // Badges are not part of a node's identity: a recount must not look like a new tree.
    QKTreeContent badged = sampleTree();
    badged[0]->setBadge(QStringLiteral("5"));
    EXPECT_TRUE(qkTreeContentEqual(sampleTree(), badged));
}

TEST(TreeObject, RecentImportsDiffersFromDayToDay)
{
    QKImportTreeObject today(QStringLiteral("Recent"));
    QKImportTreeObject tomorrow(QStringLiteral("Recent"));
    // Title and type are the same, so the date string alone must change both the hash string and
    // the equality.
    today.dateString = QStringLiteral("2026-03-10T00:00:00");
    tomorrow.dateString = QStringLiteral("2026-03-11T00:00:00");
    EXPECT_NE(today.hashString(), tomorrow.hashString());
    EXPECT_FALSE(today.isEqual(tomorrow));
}

TEST(TreeObject, RenamePostsOnlyForADifferentTitle)
{
    int posts = 0;
    const void *poster = nullptr;
    auto &centre = platform::NotificationCenter::defaultCenter();
    // The observer is in place before the row is made, so the later count of zero also covers the
    // constructor. It writes to local variables by reference and the centre is shared by the
    // process, so it has to be removed before the test ends.
    const auto token = centre.addObserver(NotificationName::vqSetTreeNodeTitle, nullptr, {},
                                          [&](const platform::Notification &note) {
                                              ++posts;
                                              poster = note.object;
                                          });
    QKTreeObject row(QStringLiteral("Acme"));
    // Setting the title the row already has must post nothing; otherwise each repeated assignment
    // would notify observers.
    row.setTitle(QStringLiteral("Acme"));
    EXPECT_EQ(posts, 0);
    row.setTitle(QStringLiteral("Acme Ltd"));
    EXPECT_EQ(posts, 1);
    // The notification carries the renamed node itself as its object.
    EXPECT_EQ(poster, &row);
    centre.removeObserver(token);
}

TEST(TreeObject, JournalDashboardTitleFallsBackToTheTitle)
{
    QKJournalTreeObject march(QStringLiteral("March"));
    EXPECT_EQ(march.dashboardTitle(), QStringLiteral("March"));
    // Once set, the separate dashboard title wins, while the ordinary title stays as it was.
    march.privateTitleDashboard = QStringLiteral("March 2023");
    EXPECT_EQ(march.dashboardTitle(), QStringLiteral("March 2023"));
}

TEST(WindowState, EqualByNodeOnly)
{
    QKState a;
    QKState b;
    // Two states without a node are equal; a state with a node and one without are not.
    EXPECT_TRUE(a.isEqual(b));
    a.currentTreeObject = node("c1", "Acme");
    EXPECT_FALSE(a.isEqual(b));
    // A second object with the same content, so the states compare their nodes by content and not
    // by address.
    b.currentTreeObject = node("c1", "Acme");
    // Only one state has a filter predicate, and they still count as equal.
    a.currentFilterPredicate = platform::Predicate::fromFormat(u"star == TRUE");
    EXPECT_TRUE(a.isEqual(b));
    b.currentTreeObject = node("c2", "Globex");
    EXPECT_FALSE(a.isEqual(b));
    // The description embeds that of the node, so its text changes when the node's format does.
    EXPECT_EQ(a.description(),
              QStringLiteral("<Folvara.QKState: currentTreeObject=<QKTreeObject: uid=c1>>"));
}

} // namespace
