// Trees built from small libraries: which nodes exist, in which order, with which titles,
// kinds and conditions.
#include "Database/CoreData/record-predicates.h"
#include "Database/Schema/document-schema.h"
#include "Database/Schema/period-predicates.h"
#include "Libs/Extensions/localization.h"
#include "Platform/Foundation/user-defaults.h"
#include "Settings/UserDefaults/user-defaults-shared.h"
#include "tree-test-support.h"

#include <gtest/gtest.h>

namespace {

using treetest::find;
using treetest::TreeLibrary;
using treetest::uids;

// Uids of the root nodes that stay when contacts, categories and tags are switched off, in tree
// order. The tests compare whole lists, so a changed order fails as a missing node does. "journal"
// is left out here, though no switch hides it, because each case appends it with the sections that
// come after it.
const QStringList fixedWithPayment {
    "all",          "filter/inbox",  "filter/notpaid", "filter/starred",
    "filter/empty", "filter/recent", "trash",          "settings"};

// One set of library switches and the root uids expected from it. The settings are applied to a
// new TreeLibrary, so a case names just the switches it changes; the empty map of "everything"
// relies on the four switches being on to begin with.
struct SectionCase
{
    const char *name;
    QVariantMap settings;
    QStringList roots;
};

// GoogleTest finds this overload through the namespace of SectionCase, so it must stay beside the
// type. Failures then show the case name instead of a dump of the struct's bytes.
void PrintTo(const SectionCase &c, std::ostream *out)
{
    *out << c.name;
}

class TreeSections : public testing::TestWithParam<SectionCase>
{
};

TEST_P(TreeSections, RootsFollowTheLibrarySwitches)
{
    TreeLibrary library;
    library.settings(GetParam().settings);
    EXPECT_EQ(uids(library.build()), GetParam().roots);
}

// The same order without "filter/notpaid". It is also the expected start of the list when the
// settings can't be read.
const QStringList fixedWithoutPayment {
    "all", "filter/inbox", "filter/starred", "filter/empty", "filter/recent", "trash", "settings"};

// The middle cases turn off one switch each, so a section tied to the wrong switch shows up. The
// last turns off all four and still expects "journal".
INSTANTIATE_TEST_SUITE_P(
    Switches, TreeSections,
    testing::Values(
        SectionCase {"everything",
                     {},
                     fixedWithPayment + QStringList {"journal", "contacts", "categories", "tags"}},
        SectionCase {"no payment",
                     {{"sShowPayment", false}},
                     fixedWithoutPayment
                         + QStringList {"journal", "contacts", "categories", "tags"}},
        SectionCase {"no contacts",
                     {{"sShowContact", false}},
                     fixedWithPayment + QStringList {"journal", "categories", "tags"}},
        SectionCase {"no categories",
                     {{"sShowCategory", false}},
                     fixedWithPayment + QStringList {"journal", "contacts", "tags"}},
        SectionCase {"no tags",
                     {{"sShowTag", false}},
                     fixedWithPayment + QStringList {"journal", "contacts", "categories"}},
        SectionCase {"only the fixed nodes",
                     {{"sShowPayment", false},
                      {"sShowContact", false},
                      {"sShowCategory", false},
                      {"sShowTag", false}},
                     fixedWithoutPayment + QStringList {"journal"}}));

TEST(TreeFactory, EmptyLibraryHasEverySectionWithItsUnassignedNodeOnly)
{
    TreeLibrary library;
    const QKTreeContent roots = library.build();
    struct Expected
    {
        const char *uid;
        const char *titleKey;
        QKTreeObject::Kind kind;
        const char *image;
    };
    // Listed in tree order, as the loop below pairs entry n with root n. Titles are keys that go
    // through vqLocalized, so the comparison doesn't depend on the language in use. An empty image
    // means that the image is not compared.
    const Expected expected[] = {
        {"all", "All", QKTreeObject::Kind::plain, "HomeTemplate"},
        {"filter/inbox", "Unconfirmed", QKTreeObject::Kind::plain, "UnconfirmedTemplate"},
        {"filter/notpaid", "Not Paid", QKTreeObject::Kind::plain, "UnpaidTemplate"},
        {"filter/starred", "Starred", QKTreeObject::Kind::star, "StarMarkTemplate"},
        {"filter/empty", "tree.nofile", QKTreeObject::Kind::plain, "EmptyTemplate"},
        {"filter/recent", "Recent Imports", QKTreeObject::Kind::import, "RecentTemplate"},
        {"trash", "Trash", QKTreeObject::Kind::trash, "TrashTemplate"},
        {"settings", "Library Settings", QKTreeObject::Kind::plain, "folder.badge.gearshape"},
        {"journal", "Journal", QKTreeObject::Kind::group, ""},
        {"contacts", "Contacts", QKTreeObject::Kind::group, ""},
        {"categories", "Categories", QKTreeObject::Kind::group, ""},
        {"tags", "Tags", QKTreeObject::Kind::group, ""},
    };
    // This has to be an ASSERT: the loop runs to roots.size() and indexes expected with it, so one
    // root too many would read past the end of the array.
    ASSERT_EQ(roots.size(), std::size(expected));
    for (std::size_t n = 0; n < roots.size(); ++n) {
        SCOPED_TRACE(expected[n].uid);
        EXPECT_EQ(roots[n]->uid(), QLatin1String(expected[n].uid));
        EXPECT_EQ(roots[n]->title(), vqLocalized(QLatin1String(expected[n].titleKey)));
        EXPECT_EQ(roots[n]->kind(), expected[n].kind);
        if (*expected[n].image) {
            EXPECT_EQ(roots[n]->imageName, QLatin1String(expected[n].image));
        }
        EXPECT_EQ(roots[n]->sourceGroup, expected[n].kind == QKTreeObject::Kind::group);
    }
    // With no records, each group holds just the node for documents that have nothing assigned.
    EXPECT_EQ(uids(find(roots, "journal")->children), QStringList {"journal/others"});
    EXPECT_EQ(uids(find(roots, "contacts")->children), QStringList {"contacts/unassigned"});
    EXPECT_EQ(uids(find(roots, "categories")->children), QStringList {"categories/unassigned"});
    EXPECT_EQ(uids(find(roots, "tags")->children), QStringList {"tags/unassigned"});
    EXPECT_TRUE(find(roots, "trash")->trash);
    EXPECT_FALSE(find(roots, "settings")->predicate.has_value());
    EXPECT_FALSE(find(roots, "contacts/unassigned")->editableTitle);
}

TEST(TreeFactory, UnreadableSettingsShowEverySectionButNotPaid)
{
    TreeLibrary library;
    // Taking the stores away before the build leaves no settings record to read. The sections then
    // appear as if their switches were on, but Not Paid as if its switch were off.
    library.db.removeStores();
    const QStringList expected
        = fixedWithoutPayment + QStringList {"journal", "contacts", "categories", "tags"};
    EXPECT_EQ(uids(library.build()), expected);
}

TEST(TreeFactory, ArchivedRecordsAreDimmedOrLeftOut)
{
    // With lShowArchived true the archived contact gets no node; with false it gets one, dimmed.
    for (const bool showArchived : {false, true}) {
        SCOPED_TRACE(showArchived);
        TreeLibrary library;
        library.local({{"lShowArchived", showArchived}});
        const QString kept = library.record("ContactSchema", "Beta");
        // "Alpha" is inserted after "Beta" but expected before it, so the list also shows that an
        // archived record is sorted by title among the others and not moved to the end.
        const QString archived = library.record("ContactSchema", "Alpha", {{"archived", true}});
        const QString deleted
            = library.record("ContactSchema", "Gamma", {{"archived", true}, {"deleted_", true}});
        const QKTreeContent roots = library.build();
        const QStringList expected = showArchived
            ? QStringList {kept, "contacts/unassigned"}
            : QStringList {archived, kept, "contacts/unassigned"};
        EXPECT_EQ(uids(find(roots, "contacts")->children), expected);
        // With the flag true there is no node for the archived contact, and find would return a
        // null pointer to dereference.
        if (!showArchived) {
            EXPECT_TRUE(find(roots, archived)->dimmed);
            EXPECT_FALSE(find(roots, kept)->dimmed);
        }
        // The deleted contact is archived too, and has no node under either setting: deletion
        // outweighs archiving.
        EXPECT_FALSE(find(roots, deleted));
    }
}

TEST(TreeFactory, RecordNodesAreSortedByTitleAndEditable)
{
    TreeLibrary library;
    // Inserted out of order, with a title that tells the sorting rules apart. By character code
    // "Cafe" would come before "bücher", since capitals precede small letters; the expected order
    // Auto, bücher, Cafe needs a comparison that ignores case.
    const QString b = library.record("CategorySchema", "bücher");
    const QString a = library.record("CategorySchema", "Auto");
    const QString c = library.record("CategorySchema", "Cafe");
    const QKTreeContent roots = library.build();
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(uids(find(roots, "categories")->children),
              (QStringList {a, b, c, "categories/unassigned"}));
    const auto node = find(roots, b);
    EXPECT_EQ(node->kind(), QKTreeObject::Kind::category);
    EXPECT_EQ(node->title(), QStringLiteral("bücher"));
    EXPECT_TRUE(node->editableTitle);
    EXPECT_EQ(node->imageName, QStringLiteral("CategoryTemplate"));
}

TEST(TreeFactory, TagWithoutUidHasNoNode)
{
    TreeLibrary library;
    // The last argument replaces the generated uid with a null string. The record is in the
    // library, but nothing could identify its node.
    library.record("TagSchema", "Nameless", {}, QString());
    const QString tag = library.record("TagSchema", "Travel");
    EXPECT_EQ(uids(find(library.build(), "tags")->children),
              (QStringList {tag, "tags/unassigned"}));
}

TEST(TreeFactory, ShowUnconfirmedGivesRecordNodesTheirBadge)
{
    // These defaults are shared by the whole process, so the value set here would reach later
    // tests if it were not removed at the end.
    auto &defaults = platform::UserDefaults::standard();
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on);
        defaults.set(DefaultsKey::showUnconfirmed, on);
        TreeLibrary library;
        const QString contact = library.record("ContactSchema", "Acme");
        const QString tag = library.record("TagSchema", "Travel");
        // The date of 1 May 2024 gives rise to the nodes "journal/2024" and "journal/2024/5",
        // which the loop below dereferences without a null check.
        library.document({{"date", QDateTime(QDate(2024, 5, 1), QTime(12, 0))}});
        const QKTreeContent roots = library.build();
        for (const QString &uid :
             {contact, QStringLiteral("contacts/unassigned"), tag, QStringLiteral("journal/2024"),
              QStringLiteral("journal/2024/5")})
            EXPECT_EQ(find(roots, uid)->badgePredicate.has_value(), on) << qPrintable(uid);
        // The filter nodes keep their badge condition whichever way the default is set.
        for (const char *uid :
             {"filter/inbox", "filter/notpaid", "filter/starred", "filter/empty", "filter/recent"})
            EXPECT_TRUE(find(roots, uid)->badgePredicate.has_value()) << uid;
        // The null check comes first because a node that is absent from the tree also counts as
        // having no badge.
        for (const char *uid : {"all", "trash", "settings", "journal/others"})
            EXPECT_FALSE(find(roots, uid) && find(roots, uid)->badgePredicate) << uid;
    }
    defaults.removeObject(DefaultsKey::showUnconfirmed);
}

// Which moment the recent imports are expected to start from: the start of today, one day before
// the newest import, or the moment of the last clearing.
enum class CutOff { today, dayBeforeImport, cleared };

struct RecentCase
{
    const char *name;
    bool imported; // the newest import group: 10 March 14:00
    QDateTime cleared; // sImportDateRecent; invalid: 0
    CutOff expected;
};

void PrintTo(const RecentCase &c, std::ostream *out)
{
    *out << c.name;
}

class RecentImportsCutOff : public testing::TestWithParam<RecentCase>
{
};

TEST_P(RecentImportsCutOff, SelectsFromTheLaterOfTheDayBeforeAndTheClearedMoment)
{
    const QDateTime lastImport(QDate(2026, 3, 10), QTime(14, 0));
    TreeLibrary library;
    // Without this document the library has no import group, and the cut-off can come just from
    // the setting or from today.
    if (GetParam().imported)
        library.document({{"importGroupDate", lastImport}});
    // The setting is a 32-bit float: the moment as it is stored.
    const float seconds
        = GetParam().cleared.isValid() ? float(GetParam().cleared.toSecsSinceEpoch()) : 0.0f;
    // For dates in 2026 neighbouring floats lie 128 seconds apart, so the stored moment can be off
    // by up to a minute or so. The expected cut-off is therefore computed from this same float,
    // not from the case's exact time.
    library.settings({{"sImportDateRecent", seconds}});
    const auto node = find(library.build(), "filter/recent");
    QDateTime cutOff = QDate::currentDate().startOfDay();
    if (GetParam().expected == CutOff::dayBeforeImport)
        cutOff = QDateTime(QDate(2026, 3, 9), QTime(14, 0));
    else if (GetParam().expected == CutOff::cleared)
        cutOff = QDateTime::fromSecsSinceEpoch(qint64(seconds));
    // The conditions are compared as a whole, so the cut-off must match exactly.
    EXPECT_EQ(node->predicate,
              vqAndPredicate(vqActivePredicate(),
                             platform::Predicate::fromFormat(u"importGroupDate >= %@", {cutOff})));
    // The node's dateString is the start of today in each case, whatever cut-off its condition
    // uses.
    EXPECT_EQ(std::static_pointer_cast<QKImportTreeObject>(node)->dateString,
              QDate::currentDate().startOfDay().toString(Qt::ISODate));
}

// The import of 10 March 14:00 gives 9 March 14:00. Clearing on 10 March 15:00 is later and wins;
// clearing on 2 January is earlier and loses, unless there is no import to compare it with. With
// neither, today is used.
INSTANTIATE_TEST_SUITE_P(
    CutOffs, RecentImportsCutOff,
    testing::Values(RecentCase {"no imports, never cleared", false, {}, CutOff::today},
                    RecentCase {"day before the last import", true, {}, CutOff::dayBeforeImport},
                    RecentCase {"cleared after the last import", true,
                                QDateTime(QDate(2026, 3, 10), QTime(15, 0)), CutOff::cleared},
                    RecentCase {"cleared long before", true,
                                QDateTime(QDate(2026, 1, 2), QTime(8, 0)), CutOff::dayBeforeImport},
                    RecentCase {"cleared, no imports", false,
                                QDateTime(QDate(2026, 1, 2), QTime(8, 0)), CutOff::cleared}));

} // namespace
