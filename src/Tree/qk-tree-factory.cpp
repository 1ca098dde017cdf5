/*
 * Builds the complete node tree of a library and works out the numbers shown beside its nodes.
 * generateContent() reads through a private context: first the flags that decide which parts
 * appear, then the fixed nodes, the journal and the sections of contacts, categories and tags, in
 * the order of the roots. Badges take two further steps: updateBadgeCounts() queries the documents
 * and stores counts by uid, and applyBadges() copies stored counts to nodes, so it has to run
 * afterwards for new numbers to show. The counts live in one map behind a mutex and, being keyed
 * by uid, outlast the tree they were counted for.
 */
#include "Tree/qk-tree-factory.h"

#include "Database/CoreData/context-helpers.h"
#include "Database/CoreData/qk-private-managed-object-context.h"
#include "Database/CoreData/record-predicates.h"
#include "Database/Schema/category-schema.h"
#include "Database/Schema/contact-schema.h"
#include "Database/Schema/document-schema.h"
#include "Database/Schema/local-schema.h"
#include "Database/Schema/period-predicates.h"
#include "Database/Schema/settings-schema.h"
#include "Database/Schema/tag-schema.h"
#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/localization.h"
#include "Libs/LoggingCommon/logger.h"
#include "Libs/LoggingCommon/user-log-store.h"
#include "Platform/QebKit/qeb-dates.h"
#include "Platform/Store/managed-object-context.h"
#include "Tree/journal-section.h"
#include "Tree/tree-predicates.h"

#include <QMutexLocker>
#include <cmath>
#include <limits>

namespace {

// The settings that shape the tree, copied out of their records so they can be used away from the
// context's queue.
struct SectionFlags
{
    // Set once both settings records were found. While it is false the contact, category and tag
    // sections are shown regardless of their own flags, but the unpaid filter is not.
    bool readable = false;
    bool showPayment = false;
    bool showContact = false;
    bool showCategory = false;
    bool showTag = false;
    bool showArchived = false; // lShowArchived: leave archived records out
    std::optional<QDateTime> importDateRecent;
};

bool hasStore(platform::ManagedObjectContext &moc)
{
    const auto coordinator = moc.persistentStoreCoordinator();
    return coordinator && vqHasUsableStore(*coordinator);
}

// Each early return leaves `readable` false and the other flags at their defaults.
SectionFlags readFlags(platform::ManagedObjectContext &moc)
{
    SectionFlags flags;
    moc.performAndWait([&] {
        if (!hasStore(moc))
            return;
        const auto settings = SettingsSchema::vqSingleton(moc);
        const auto local = LocalSchema::vqSingleton(moc);
        if (!settings || !local)
            return;
        flags.readable = true;
        flags.showPayment = settings->value(u"sShowPayment").toBool();
        flags.showContact = settings->value(u"sShowContact").toBool();
        flags.showCategory = settings->value(u"sShowCategory").toBool();
        flags.showTag = settings->value(u"sShowTag").toBool();
        flags.showArchived = local->value(u"lShowArchived").toBool();
        const double seconds = settings->value(u"sImportDateRecent").toDouble();
        // An unset value reads as 0 and means no date. The upper limit matters because converting
        // a double beyond the range of qint64 is undefined; NaN and infinity are ruled out for the
        // same reason.
        if (std::isfinite(seconds) && seconds >= 1
            && seconds < double(std::numeric_limits<qint64>::max()))
            flags.importDateRecent = QDateTime::fromSecsSinceEpoch(qint64(seconds));
    });
    return flags;
}

// For titles that are translation keys. Nodes of records are made without it, as their titles are
// the user's own text and must not be looked up.
template<class Node>
std::shared_ptr<Node> makeNode(const QString &titleKey, const QString &uid, const QString &image)
{
    auto node = std::make_shared<Node>(vqLocalized(titleKey));
    node->setUid(uid);
    node->imageName = image;
    return node;
}

// Narrows a condition on documents to the active ones.
platform::Predicate active(QStringView format, const QVariantList &arguments = {})
{
    return vqAndPredicate(vqActivePredicate(), platform::Predicate::fromFormat(format, arguments));
}

// The later of the day before the newest import and the user's "clear recent" moment; the
// start of today when neither exists.
QDateTime recentImportsCutOff(platform::ManagedObjectContext &moc, const SectionFlags &flags)
{
    std::optional<QDateTime> fromImports;
    // Sorted newest first and limited to one, so a single record is loaded however many documents
    // there are.
    const auto newest
        = vqFetch(moc, DocumentSchema::entityName.toString(), [](platform::FetchRequest &request) {
              request.setPredicate(vqActivePredicate());
              request.setSortDescriptors(
                  {platform::SortDescriptor(QStringLiteral("importGroupDate"), false)});
              request.setFetchLimit(1);
          });
    if (!newest.empty()) {
        // Record values are read on the context's queue; the date is copied out for use after the
        // block.
        moc.performAndWait([&] {
            const QDateTime date = newest.front()->value(u"importGroupDate").toDateTime();
            if (date.isValid())
                fromImports = platform::dateByAddingDays(date, -1, 0, 0);
        });
    }
    // With the newest import on 10 May at 09:00 the first moment is 9 May 09:00. A clearing on 9
    // May at 12:00 is later and wins; one on 1 May changes nothing.
    if (fromImports && flags.importDateRecent)
        return std::max(*fromImports, *flags.importDateRecent);
    if (fromImports)
        return *fromImports;
    if (flags.importDateRecent)
        return *flags.importDateRecent;
    return QDate::currentDate().startOfDay();
}

// What sets the contact, category and tag sections apart, so that one template can build them. The
// pointers refer to string literals and are not owned.
struct SectionSpec
{
    const char *titleKey;
    const char *uid;
    QStringView entity;
    const char *image;
    const char *unassignedKey;
    const char *unassignedUid;
    const char *key; // the documents' attribute that names the record
};

// Tags need their own conditions throughout: a document names one contact or category by uid, but
// holds its tags together in one text.
bool isTags(const SectionSpec &spec)
{
    return spec.entity == TagSchema::entityName;
}

// A record's condition on the documents, as the badge counting groups it: the record's uid in
// the attribute, or for tags the tag's entry in the documents' tag text.
QKTreeObject::BadgeGroup recordCondition(const SectionSpec &spec, const std::optional<QString> &uid)
{
    // This has to select the same documents as recordPredicate() combined with the unconfirmed
    // condition. The two are separate statements of one rule, so a change to either needs the same
    // change in the other.
    QKTreeObject::BadgeGroup group;
    group.shared = qkUnconfirmedPredicate();
    group.key = QLatin1String(spec.key);
    if (isTags(spec) && uid) {
        group.test = QKTreeObject::BadgeGroup::Test::containsText;
        group.value = vqTagContainsText(*uid);
    } else {
        // A null value asks for the documents without a contact or category, which GroupedCounts
        // adds up apart from the rest.
        group.value = uid ? QVariant(*uid) : QVariant();
    }
    return group;
}

// Tags are searched for within the text, contacts and categories compared as a whole. Without a
// uid both turn into the condition for unassigned documents.
platform::Predicate recordPredicate(const SectionSpec &spec, const std::optional<QString> &uid)
{
    if (isTags(spec))
        return uid ? vqTagContains(*uid) : vqNoTags();
    if (!uid)
        return platform::Predicate::fromFormat(u"%K == nil", {QLatin1String(spec.key)});
    return platform::Predicate::fromFormat(u"%K == %@", {QLatin1String(spec.key), *uid});
}

// The node's predicate and badge for the record `uid` (none: the unassigned node).
void setConditions(QKTreeObject &node, const SectionSpec &spec, const std::optional<QString> &uid)
{
    node.predicate = vqAndPredicate(vqActivePredicate(), recordPredicate(spec, uid));
    node.badgePredicate = qkUnconfirmedBadgePredicate(*node.predicate);
    // The no-tags node's condition is no single test; it is counted on its own.
    if (node.badgePredicate && (uid || !isTags(spec)))
        node.badgeGroup = recordCondition(spec, uid);
}

// Makes a header node, one child per record sorted by title, and a last child for the documents
// that have none. `Node` sets the type of the children and with it how they behave as drop
// targets.
template<class Node>
QKTreeObjectPtr recordSection(platform::ManagedObjectContext &moc, const SectionSpec &spec,
                              const SectionFlags &flags)
{
    auto section = makeNode<QKGroupTreeObject>(QLatin1String(spec.titleKey),
                                               QLatin1String(spec.uid), QString());
    section->sourceGroup = true;
    const QString image = QLatin1String(spec.image);
    const auto records = vqFetch(moc, spec.entity.toString(), [&](platform::FetchRequest &request) {
        // With the flag set the stricter predicate applies. Without it archived records come along
        // as well, and are dimmed below.
        request.setPredicate(flags.showArchived ? vqActivePredicate() : vqNotDeletedPredicate());
        request.setSortDescriptors({vqTitleSortDescriptor()});
    });
    // Nodes take copies of the record's values and keep no reference to it, so they stay usable
    // after the context is reset.
    moc.performAndWait([&] {
        for (const platform::ManagedObjectPtr &record : records) {
            const QString uid = record->value(u"uid").toString();
            // A tag is found in the documents by its uid, so one without a uid has nothing to
            // search for and gets no node.
            if (uid.isEmpty() && isTags(spec))
                continue;
            auto node = std::make_shared<Node>(record->value(u"title").toString());
            node->imageName = image;
            node->editableTitle = true;
            node->setUid(uid);
            node->dimmed = record->value(u"archived").toBool();
            // The uid is passed as a present value even if it is empty; std::nullopt is reserved
            // for the unassigned node below.
            setConditions(*node, spec, uid);
            section->children.push_back(std::move(node));
        }
    });
    auto none = makeNode<Node>(QLatin1String(spec.unassignedKey), QLatin1String(spec.unassignedUid),
                               image);
    setConditions(*none, spec, std::nullopt);
    section->children.push_back(std::move(none));
    return section;
}

} // namespace

// The settings node carries this while the user log holds at least one warning or error.
const QString QKTreeFactory::warningBadge = QString::fromUtf8("\u26A0\uFE0F");

// Gives an empty tree when the library is gone, closing or closed, or has no main context. The
// locked pointer keeps the library alive until the tree is built.
QKTreeContent QKTreeFactory::generateContent() const
{
    vqLog().info(QStringLiteral("generateContent"));
    const std::shared_ptr<QKFolvaraLibrary> library = m_library.lock();
    if (!library || library->libraryState() == LibraryState::closing
        || library->libraryState() == LibraryState::closed)
        return {};
    const auto mainContext = library->mainContext();
    if (!mainContext)
        return {};
    return generateContent(mainContext);
}

// Lists the active documents by date and sets no badge predicate, so no count is made for it.
std::shared_ptr<QKTreeObject> QKTreeFactory::makeAllNode()
{
    auto all = makeNode<QKTreeObject>(QStringLiteral("All"), QStringLiteral("all"),
                                      QStringLiteral("HomeTemplate"));
    all->predicate = vqActivePredicate();
    all->sorting = qkSortByDate();
    return all;
}

QKTreeContent QKTreeFactory::generateContent(
    const std::shared_ptr<platform::ManagedObjectContext> &mainContext) const
{
    // Reading happens in a context of its own, which leaves the main context's objects alone.
    const std::shared_ptr<QKPrivateManagedObjectContext> moc = vqCreatePrivateContext(mainContext);
    const SectionFlags flags = readFlags(*moc);
    QKTreeContent roots;

    roots.push_back(makeAllNode());

    // For these nodes the badge counts exactly the documents that the node lists, so a single
    // predicate serves both. They have no badge group and are counted one by one.
    const auto filter = [&](QKTreeObjectPtr node, const platform::Predicate &predicate) {
        node->predicate = predicate;
        node->badgePredicate = predicate;
        node->sorting = qkSortByCreation();
        roots.push_back(std::move(node));
    };
    filter(makeNode<QKTreeObject>(QStringLiteral("Unconfirmed"), QStringLiteral("filter/inbox"),
                                  QStringLiteral("UnconfirmedTemplate")),
           qkUnconfirmedPredicate());
    if (flags.showPayment)
        filter(makeNode<QKTreeObject>(QStringLiteral("Not Paid"), QStringLiteral("filter/notpaid"),
                                      QStringLiteral("UnpaidTemplate")),
               active(u"paymentDate == nil AND gross <> nil AND gross <> 0 AND doctype == nil"));
    filter(makeNode<QKStarTreeObject>(QStringLiteral("Starred"), QStringLiteral("filter/starred"),
                                      QStringLiteral("StarMarkTemplate")),
           active(u"star == TRUE"));
    filter(makeNode<QKTreeObject>(QStringLiteral("tree.nofile"), QStringLiteral("filter/empty"),
                                  QStringLiteral("EmptyTemplate")),
           active(u"asset == nil"));
    auto recent = makeNode<QKImportTreeObject>(QStringLiteral("Recent Imports"),
                                               QStringLiteral("filter/recent"),
                                               QStringLiteral("RecentTemplate"));
    recent->dateString = QDate::currentDate().startOfDay().toString(Qt::ISODate);
    // The cut-off is a fixed moment inside the predicate; it moves on when the tree is generated
    // again, not while this one is shown.
    filter(recent, active(u"importGroupDate >= %@", {recentImportsCutOff(*moc, flags)}));

    // Trash bypasses the filter helper: it shows no badge, is sorted by update, and its predicate
    // is not combined with the active one.
    auto trash = makeNode<QKTrashTreeObject>(QStringLiteral("Trash"), QStringLiteral("trash"),
                                             QStringLiteral("TrashTemplate"));
    trash->predicate = qkTrashPredicate();
    trash->sorting = qkSortByUpdate();
    trash->trash = true;
    roots.push_back(trash);

    // The one root that lists no documents. Its badge comes from the user log, and applyBadges()
    // recognises it by this uid.
    roots.push_back(makeNode<QKTreeObject>(QStringLiteral("Library Settings"),
                                           QStringLiteral("settings"),
                                           QStringLiteral("folder.badge.gearshape")));

    roots.push_back(qkJournalSection(*moc));

    if (flags.showContact || !flags.readable)
        roots.push_back(recordSection<QKContactTreeObject>(
            *moc,
            {"Contacts", "contacts", ContactSchema::entityName, "ProviderTemplate", "no-provider",
             "contacts/unassigned", "contact"},
            flags));
    if (flags.showCategory || !flags.readable)
        roots.push_back(recordSection<QKCategoryTreeObject>(
            *moc,
            {"Categories", "categories", CategorySchema::entityName, "CategoryTemplate",
             "no-category", "categories/unassigned", "category"},
            flags));
    if (flags.showTag || !flags.readable)
        roots.push_back(
            recordSection<QKTagTreeObject>(*moc,
                                           {"Tags", "tags", TagSchema::entityName, "TagTemplate",
                                            "no-tags", "tags/unassigned", "tagsJson"},
                                           flags));

    // Lets go of the fetched records once the last section is built. The nodes hold plain values
    // and predicates, so nothing in `roots` depends on the context any more.
    moc->performAndWait([&] { moc->reset(); });
    return roots;
}

namespace {

// Nodes whose badges one grouped count answers: the same shared predicate and attribute.
struct CountGroup
{
    const QKTreeObject::BadgeGroup *spec = nullptr;
    std::vector<QKTreeObject *> nodes;
};

// Walks the tree and sorts the nodes to be counted into single ones and groups. Years and months
// of the journal end up in one group, contacts including the unassigned node in another. Children
// are visited even if their parent has no count of its own, as with section headers.
void collect(const QKTreeContent &nodes, std::vector<QKTreeObject *> &single,
             std::vector<CountGroup> &groups)
{
    for (const QKTreeObjectPtr &node : nodes) {
        if (node->hasOwnUid() && node->badgePredicate) {
            const auto &spec = node->badgeGroup;
            // A linear search is enough, because groups are told apart by shared predicate and
            // attribute and those combinations are few, however many nodes there are.
            auto group = spec ? std::find_if(groups.begin(), groups.end(),
                                             [&](const CountGroup &g) {
                                                 return g.spec->key == spec->key
                                                     && g.spec->shared == spec->shared;
                                             })
                              : groups.end();
            if (!spec)
                single.push_back(node.get());
            else if (group != groups.end())
                group->nodes.push_back(node.get());
            else
                groups.push_back({&*spec, {node.get()}});
        }
        collect(node->children, single, groups);
    }
}

// Each distinct value of the group's attribute among the shared predicate's documents, with
// the number of documents holding it.
QList<QPair<QVariant, std::int64_t>> groupedCounts(platform::ManagedObjectContext &moc,
                                                   const QKTreeObject::BadgeGroup &spec)
{
    // One read of the documents, with the store doing the counting per value.
    platform::FetchRequest request(DocumentSchema::entityName.toString());
    request.setPredicate(spec.shared);
    request.setResultType(platform::FetchRequest::ResultType::dictionary);
    request.setPropertiesToFetch({spec.key});
    request.setPropertiesToGroupBy({spec.key});
    QList<QPair<QVariant, std::int64_t>> counts;
    moc.performAndWait([&] {
        try {
            for (const QVariantMap &row : moc.execute(request).dictionaries)
                counts.append(
                    {row.value(spec.key), row.value(request.groupCountKey()).toLongLong()});
        } catch (const std::exception &error) {
            // After a failure the rows are missing, the group's nodes count as 0 and storeCount()
            // drops their entries, so they show no badge until a later count succeeds.
            vqLog().warning(QStringLiteral("#tree badge counts: ")
                            + QString::fromUtf8(error.what()));
        }
    });
    return counts;
}

// A group's counts, indexed for its nodes' tests: by value, by date, or as texts.
class GroupedCounts
{
public:
    // Prepares three ways of asking: a hash by text for equality, sorted dates with running totals
    // for ranges, and the list of texts for searching. Null values are summed apart, since as text
    // they could not be told from an empty string.
    explicit GroupedCounts(const QList<QPair<QVariant, std::int64_t>> &rows)
    {
        for (const auto &[value, count] : rows) {
            if (value.isNull()) {
                m_null += count;
                continue;
            }
            if (value.typeId() == QMetaType::QDateTime)
                m_dates.emplace_back(value.toDateTime().toMSecsSinceEpoch(), count);
            const QString text = value.toString();
            m_byText[text] += count;
            m_texts.append({text, count});
        }
        std::sort(m_dates.begin(), m_dates.end());
        // Entry n is the sum of the first n counts, so there is one more entry than dates and a
        // position past the last date is still valid. Counts of 2, 1 and 4 give 0, 2, 3, 7.
        m_prefix.resize(m_dates.size() + 1, 0);
        for (std::size_t n = 0; n < m_dates.size(); ++n)
            m_prefix[n + 1] = m_prefix[n] + m_dates[n].second;
    }

    // The count for one node, with the test of its predicate.
    std::int64_t countFor(const QKTreeObject::BadgeGroup &own) const
    {
        using Test = QKTreeObject::BadgeGroup::Test;
        // Each case has to agree with the badge predicate of the node, because its result replaces
        // counting with that predicate.
        switch (own.test) {
        case Test::equals:
            // Both sides are compared as text, the form in which the constructor filed the values.
            // A value that no document has gives 0.
            return own.value.isNull() ? m_null : m_byText.value(own.value.toString());
        case Test::inRange:
            // The start is included and the end is not, so a document dated exactly at a boundary
            // counts for the later period. With totals 0, 2, 3, 7, a range over the second and
            // third date gives 7 - 2 = 5.
            return m_prefix[index(own.to)] - m_prefix[index(own.from)];
        // Goes through each distinct text, as a document may hold several tags and then counts for
        // each of them. Identical texts were already merged by the grouping.
        case Test::containsText: {
            const QString needle = own.value.toString();
            std::int64_t total = 0;
            for (const auto &[text, count] : m_texts) {
                if (text.contains(needle))
                    total += count;
            }
            return total;
        }
        }
        return 0;
    }

private:
    // The first date at or after the moment.
    std::size_t index(const QDateTime &moment) const
    {
        // Milliseconds since the epoch make the comparison independent of the time zone a value
        // carries.
        const qint64 ms = moment.toMSecsSinceEpoch();
        return std::size_t(
            std::lower_bound(m_dates.begin(), m_dates.end(), ms,
                             [](const auto &entry, qint64 value) { return entry.first < value; })
            - m_dates.begin());
    }

    std::int64_t m_null = 0;
    QHash<QString, std::int64_t> m_byText;
    QList<QPair<QString, std::int64_t>> m_texts;
    std::vector<std::pair<qint64, std::int64_t>> m_dates;
    std::vector<std::int64_t> m_prefix;
};

} // namespace

// A count of zero removes the entry, so the map holds positive numbers and a missing entry means
// no badge. The lock covers one entry at a time: a reader running alongside can meet new and old
// counts mixed.
void QKTreeFactory::storeCount(const QString &uid, std::int64_t count)
{
    QMutexLocker locker(&m_badgeCountsLock);
    if (count < 1)
        m_badgeCounts.remove(uid);
    else
        m_badgeCounts.insert(uid, count);
}

// The queries run without the lock, so badgeCount() does not have to wait for the store. With 300
// contacts a single grouped fetch serves 301 nodes, the unassigned one included. `nodes` must stay
// alive throughout, as the groups point into it.
void QKTreeFactory::updateBadgeCounts(const QKTreeContent &nodes,
                                      platform::ManagedObjectContext &moc)
{
    // One count per node would read the documents once for each contact, category, tag and
    // period; nodes that differ only in one attribute share one grouped count instead.
    std::vector<QKTreeObject *> single;
    std::vector<CountGroup> groups;
    collect(nodes, single, groups);
    for (QKTreeObject *node : single)
        storeCount(node->uid(),
                   vqCount(moc, DocumentSchema::entityName.toString(), *node->badgePredicate));
    for (const CountGroup &group : groups) {
        const GroupedCounts counts(groupedCounts(moc, *group.spec));
        for (QKTreeObject *node : group.nodes)
            storeCount(node->uid(), counts.countFor(*node->badgeGroup));
    }
}

// Sets or clears the badge of every node in the tree, so a badge left from earlier does not
// remain. `userLog` may be null, in which case the settings node shows no warning. No query is
// made here; the numbers are those of the last updateBadgeCounts().
void QKTreeFactory::applyBadges(const QKTreeContent &nodes, const UserLogStore *userLog) const
{
    for (const QKTreeObjectPtr &node : nodes) {
        if (node->uid() == u"settings") {
            node->setBadge(userLog && userLog->warningAndErrorCount() >= 1
                               ? std::optional<QString>(warningBadge)
                               : std::nullopt);
        } else if (!node->hasOwnUid() || !node->badgePredicate) {
            node->setBadge(std::nullopt);
        } else if (const auto count = badgeCount(node->uid())) {
            node->setBadge(*count < 1 ? QString() : formattedBadgeCount(*count));
        } else {
            node->setBadge(std::nullopt);
        }
        applyBadges(node->children, userLog);
    }
}

// Returns a copy taken under the lock. No value means either that the uid was never counted or
// that its count was zero.
std::optional<std::int64_t> QKTreeFactory::badgeCount(const QString &uid) const
{
    QMutexLocker locker(&m_badgeCountsLock);
    const auto found = m_badgeCounts.constFind(uid);
    if (found == m_badgeCounts.cend())
        return std::nullopt;
    return *found;
}

// Shortens large counts to one decimal and a suffix: 999 stays "999", 1234 becomes "1.2K" and
// 1500000 becomes "1.5M".
QString QKTreeFactory::formattedBadgeCount(std::int64_t count)
{
    static const char *const suffixes[] = {"", "K", "M", "B", "T"};
    double value = double(count);
    int step = 0;
    if (count > 999) {
        value /= 1000;
        step = 1;
        // Stops at the last suffix, so the index stays within the table; anything larger keeps
        // more digits before the "T".
        while (value >= 1000 && step < 4) {
            value /= 1000;
            ++step;
        }
    }
    QString text = QString::asprintf("%.1f", value) + QLatin1String(suffixes[step]);
    // Whole numbers lose their decimal: "2.0K" becomes "2K". With one decimal printed, ".0" can
    // occur only there, so the replacement touches nothing else.
    return text.replace(QStringLiteral(".0"), QString());
}
