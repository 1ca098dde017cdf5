#include "Tree/qk-tree-factory.h"

#include "Database/CoreData/context-helpers.h"
#include "Database/CoreData/qk-private-managed-object-context.h"
#include "Database/Schema/category-schema.h"
#include "Database/Schema/contact-schema.h"
#include "Database/Schema/document-schema.h"
#include "Database/Schema/local-schema.h"
#include "Database/Schema/period-predicates.h"
#include "Database/Schema/record-predicates.h"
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

struct SectionFlags
{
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
        if (std::isfinite(seconds) && seconds >= 1
            && seconds < double(std::numeric_limits<qint64>::max()))
            flags.importDateRecent = QDateTime::fromSecsSinceEpoch(qint64(seconds));
    });
    return flags;
}

template<class Node>
std::shared_ptr<Node> makeNode(const QString &titleKey, const QString &uid, const QString &image)
{
    auto node = std::make_shared<Node>(vqLocalized(titleKey));
    node->setUid(uid);
    node->imageName = image;
    return node;
}

platform::Predicate active(QStringView format, const QVariantList &arguments = {})
{
    return vqAndPredicate(vqActivePredicate(), platform::Predicate::fromFormat(format, arguments));
}

// The later of the day before the newest import and the user's "clear recent" moment; the
// start of today when neither exists.
QDateTime recentImportsCutOff(platform::ManagedObjectContext &moc, const SectionFlags &flags)
{
    std::optional<QDateTime> fromImports;
    const auto newest
        = vqFetch(moc, DocumentSchema::entityName.toString(), [](platform::FetchRequest &request) {
              request.setPredicate(vqActivePredicate());
              request.setSortDescriptors(
                  {platform::SortDescriptor(QStringLiteral("importGroupDate"), false)});
              request.setFetchLimit(1);
          });
    if (!newest.empty()) {
        moc.performAndWait([&] {
            const QDateTime date = newest.front()->value(u"importGroupDate").toDateTime();
            if (date.isValid())
                fromImports = platform::dateByAddingDays(date, -1, 0, 0);
        });
    }
    if (fromImports && flags.importDateRecent)
        return std::max(*fromImports, *flags.importDateRecent);
    if (fromImports)
        return *fromImports;
    if (flags.importDateRecent)
        return *flags.importDateRecent;
    return QDate::currentDate().startOfDay();
}

struct SectionSpec
{
    const char *titleKey;
    const char *uid;
    QStringView entity;
    const char *image;
    const char *unassignedKey;
    const char *unassignedUid;
};

template<class Node>
QKTreeObjectPtr
recordSection(platform::ManagedObjectContext &moc, const SectionSpec &spec,
              const SectionFlags &flags,
              const std::function<platform::Predicate(const QString &)> &recordPredicate,
              const platform::Predicate &unassigned)
{
    auto section = makeNode<QKGroupTreeObject>(QLatin1String(spec.titleKey),
                                               QLatin1String(spec.uid), QString());
    section->sourceGroup = true;
    const QString image = QLatin1String(spec.image);
    const auto records = vqFetch(moc, spec.entity.toString(), [&](platform::FetchRequest &request) {
        request.setPredicate(flags.showArchived ? vqActivePredicate() : vqNotDeletedPredicate());
        request.setSortDescriptors({vqTitleSortDescriptor()});
    });
    moc.performAndWait([&] {
        for (const platform::ManagedObjectPtr &record : records) {
            const QString uid = record->value(u"uid").toString();
            if (uid.isEmpty() && spec.entity == TagSchema::entityName)
                continue;
            auto node = std::make_shared<Node>(record->value(u"title").toString());
            node->imageName = image;
            node->editableTitle = true;
            node->setUid(uid);
            node->predicate = vqAndPredicate(vqActivePredicate(), recordPredicate(uid));
            node->dimmed = record->value(u"archived").toBool();
            node->badgePredicate = qkUnconfirmedBadgePredicate(*node->predicate);
            section->children.push_back(std::move(node));
        }
    });
    auto none = makeNode<Node>(QLatin1String(spec.unassignedKey), QLatin1String(spec.unassignedUid),
                               image);
    none->predicate = vqAndPredicate(vqActivePredicate(), unassigned);
    none->badgePredicate = qkUnconfirmedBadgePredicate(*none->predicate);
    section->children.push_back(std::move(none));
    return section;
}

} // namespace

const QString QKTreeFactory::warningBadge = QString::fromUtf8("\u26A0\uFE0F");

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

QKTreeContent QKTreeFactory::generateContent(
    const std::shared_ptr<platform::ManagedObjectContext> &mainContext) const
{
    const std::shared_ptr<QKPrivateManagedObjectContext> moc = vqCreatePrivateContext(mainContext);
    const SectionFlags flags = readFlags(*moc);
    QKTreeContent roots;

    auto all = makeNode<QKTreeObject>(QStringLiteral("All"), QStringLiteral("all"),
                                      QStringLiteral("HomeTemplate"));
    all->predicate = vqActivePredicate();
    all->sorting = qkSortByDate();
    roots.push_back(all);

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
    filter(recent, active(u"importGroupDate >= %@", {recentImportsCutOff(*moc, flags)}));

    auto trash = makeNode<QKTrashTreeObject>(QStringLiteral("Trash"), QStringLiteral("trash"),
                                             QStringLiteral("TrashTemplate"));
    trash->predicate = qkTrashPredicate();
    trash->sorting = qkSortByUpdate();
    trash->trash = true;
    roots.push_back(trash);

    roots.push_back(makeNode<QKTreeObject>(QStringLiteral("Library Settings"),
                                           QStringLiteral("settings"),
                                           QStringLiteral("folder.badge.gearshape")));

    roots.push_back(qkJournalSection(*moc));

    if (flags.showContact || !flags.readable)
        roots.push_back(recordSection<QKContactTreeObject>(
            *moc,
            {"Contacts", "contacts", ContactSchema::entityName, "ProviderTemplate", "no-provider",
             "contacts/unassigned"},
            flags,
            [](const QString &uid) {
                return platform::Predicate::fromFormat(u"contact == %@", {uid});
            },
            platform::Predicate::fromFormat(u"contact == nil")));
    if (flags.showCategory || !flags.readable)
        roots.push_back(recordSection<QKCategoryTreeObject>(
            *moc,
            {"Categories", "categories", CategorySchema::entityName, "CategoryTemplate",
             "no-category", "categories/unassigned"},
            flags,
            [](const QString &uid) {
                return platform::Predicate::fromFormat(u"category == %@", {uid});
            },
            platform::Predicate::fromFormat(u"category == nil")));
    if (flags.showTag || !flags.readable)
        roots.push_back(recordSection<QKTagTreeObject>(
            *moc,
            {"Tags", "tags", TagSchema::entityName, "TagTemplate", "no-tags", "tags/unassigned"},
            flags, [](const QString &uid) { return vqTagContains(uid); }, vqNoTags()));

    moc->performAndWait([&] { moc->reset(); });
    return roots;
}

void QKTreeFactory::updateBadgeCounts(const QKTreeContent &nodes,
                                      platform::ManagedObjectContext &moc)
{
    for (const QKTreeObjectPtr &node : nodes) {
        if (node->hasOwnUid() && node->badgePredicate) {
            const std::int64_t count
                = vqCount(moc, DocumentSchema::entityName.toString(), *node->badgePredicate);
            QMutexLocker locker(&m_badgeCountsLock);
            if (count < 1)
                m_badgeCounts.remove(node->uid());
            else
                m_badgeCounts.insert(node->uid(), count);
        }
        updateBadgeCounts(node->children, moc);
    }
}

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

std::optional<std::int64_t> QKTreeFactory::badgeCount(const QString &uid) const
{
    QMutexLocker locker(&m_badgeCountsLock);
    const auto found = m_badgeCounts.constFind(uid);
    if (found == m_badgeCounts.cend())
        return std::nullopt;
    return *found;
}

QString QKTreeFactory::formattedBadgeCount(std::int64_t count)
{
    static const char *const suffixes[] = {"", "K", "M", "B", "T"};
    double value = double(count);
    int step = 0;
    if (count > 999) {
        value /= 1000;
        step = 1;
        while (value >= 1000 && step < 4) {
            value /= 1000;
            ++step;
        }
    }
    QString text = QString::asprintf("%.1f", value) + QLatin1String(suffixes[step]);
    return text.replace(QStringLiteral(".0"), QString());
}
