/*
 * Keeps fetched records and derives the rows from them in two stages: a fetch replaces m_content
 * through setContent(), then rearrange() filters and sorts it into m_arranged, which the model
 * functions read. A new filter or sort order reruns only the second stage, while a new entity name
 * or fetch predicate shows at the next fetch. Context changes lead through prepareContent() to a
 * timer and from there to fetch(). The context observer depends on both the context and the
 * automatic flag, so the setters of both remove it before the change and add it afterwards.
 */
#include "Database/CoreData/safe-array-controller.h"

#include "Database/CoreData/core-data-error.h"
#include "Database/CoreData/record-predicates.h"
#include "Libs/LoggingCommon/logger.h"

#include <algorithm>

VqSafeArrayController::VqSafeArrayController(QObject *parent) : QAbstractListModel(parent)
{
    // Starting a running timer only restarts it, so ten context changes in one event loop pass end
    // in a single fetch.
    m_scheduledFetch.setSingleShot(true);
    m_scheduledFetch.setInterval(0);
    connect(&m_scheduledFetch, &QTimer::timeout, this, &VqSafeArrayController::fetch);
}

VqSafeArrayController::~VqSafeArrayController()
{
    m_scheduledFetch.stop();
    // The observer captures this, and the shared context may outlive the controller, so it has to
    // be removed here.
    stopObservingContext();
}

std::unique_ptr<VqSafeArrayController>
VqSafeArrayController::create(std::shared_ptr<platform::ManagedObjectContext> moc,
                              const QString &entityName,
                              const std::optional<platform::Predicate> &filterPredicate,
                              const std::optional<QList<platform::SortDescriptor>> &sortDescriptors)
{
    auto controller = std::make_unique<VqSafeArrayController>();
    controller->setManagedObjectContext(std::move(moc));
    // Sort order and entity name must be set before vqForceLoad(): it sorts the fetch by the one
    // and returns without fetching if the other is empty.
    if (sortDescriptors)
        controller->setSortDescriptors(*sortDescriptors);
    controller->setEntityName(entityName);
    controller->setFetchPredicate(vqNotDeletedPredicate());
    controller->setFilterPredicate(filterPredicate);
    controller->setAutomaticallyPreparesContent(true);
    controller->vqForceLoad();
    controller->prepareContent();
    return controller;
}

void VqSafeArrayController::setManagedObjectContext(
    std::shared_ptr<platform::ManagedObjectContext> moc)
{
    // Removal needs the context that the observer was added to, so it comes before m_moc is
    // replaced.
    stopObservingContext();
    m_moc = std::move(moc);
    observeContext();
}

void VqSafeArrayController::setFetchPredicate(std::optional<platform::Predicate> predicate)
{
    m_fetchPredicate = std::move(predicate);
}

void VqSafeArrayController::setFilterPredicate(std::optional<platform::Predicate> predicate)
{
    m_filterPredicate = std::move(predicate);
    rearrange();
}

void VqSafeArrayController::setSortDescriptors(QList<platform::SortDescriptor> descriptors)
{
    m_sortDescriptors = std::move(descriptors);
    rearrange();
}

void VqSafeArrayController::setAutomaticallyPreparesContent(bool prepares)
{
    // observeContext() does not look for an existing observer; without this removal, setting true
    // twice would register two.
    stopObservingContext();
    m_automaticallyPreparesContent = prepares;
    observeContext();
}

void VqSafeArrayController::setContent(std::vector<platform::ManagedObjectPtr> content)
{
    m_content = std::move(content);
    rearrange();
}

bool VqSafeArrayController::mayFetch(const char *operation) const
{
    if (!m_invalidated && m_moc)
        return true;
    vqLog().debug(QStringLiteral("#safeArrayController %1: blocked").arg(QLatin1String(operation)));
    return false;
}

void VqSafeArrayController::fetch()
{
    if (mayFetch("fetch"))
        fetchWith(m_fetchPredicate);
}

void VqSafeArrayController::prepareContent()
{
    if (mayFetch("prepareContent"))
        m_scheduledFetch.start();
}

void VqSafeArrayController::vqForceLoad()
{
    // invalidate() leaves m_moc null, which ends the call here as well.
    if (m_entityName.isEmpty() || !m_moc)
        return;
    fetchWith(vqNotDeletedPredicate());
}

void VqSafeArrayController::fetchWith(const std::optional<platform::Predicate> &predicate)
{
    if (m_entityName.isEmpty())
        return;
    try {
        // If the fetch throws, setContent() is not reached, so content and rows stay as they were.
        setContent(fetchRecords(predicate));
    } catch (const std::exception &e) {
        vqLog().warning(QStringLiteral("Failed to fetch data: ") + vqErrorLocalizedDescription(e));
    }
}

std::vector<platform::ManagedObjectPtr>
VqSafeArrayController::fetchRecords(const std::optional<platform::Predicate> &predicate) const
{
    platform::FetchRequest request(m_entityName);
    request.setPredicate(predicate);
    request.setSortDescriptors(m_sortDescriptors);
    return m_moc->fetch(request);
}

void VqSafeArrayController::invalidate()
{
    if (m_invalidated)
        return;
    m_invalidated = true;
    m_scheduledFetch.stop();
    // Going through the setter also removes the observer from the old context.
    setManagedObjectContext(nullptr);
}

void VqSafeArrayController::rearrange()
{
    std::vector<platform::ManagedObjectPtr> arranged;
    for (const platform::ManagedObjectPtr &record : m_content) {
        if (!m_filterPredicate || m_filterPredicate->evaluate(*record))
            arranged.push_back(record);
    }
    if (!m_sortDescriptors.isEmpty()) {
        // Stable, so records that compare equal, such as two with the same title, keep their order
        // from m_content.
        std::stable_sort(arranged.begin(), arranged.end(), [this](const auto &a, const auto &b) {
            return platform::SortDescriptor::compare(m_sortDescriptors, *a, *b) < 0;
        });
    }
    setArrangedObjects(std::move(arranged));
}

void VqSafeArrayController::setArrangedObjects(std::vector<platform::ManagedObjectPtr> arranged)
{
    // The rows may change only between these two calls; views drop their old indexes at the reset.
    beginResetModel();
    m_arranged = std::move(arranged);
    endResetModel();
}

void VqSafeArrayController::observeContext()
{
    if (!m_moc || !m_automaticallyPreparesContent || m_invalidated)
        return;
    // The event's details are not read: each change just schedules a full fetch, which runs after
    // the context has finished notifying.
    m_contextObserver = m_moc->addObjectsDidChangeObserver(
        [this](const platform::ObjectsDidChangeEvent &) { prepareContent(); });
}

void VqSafeArrayController::stopObservingContext()
{
    if (m_moc && m_contextObserver)
        m_moc->removeObserver(*m_contextObserver);
    m_contextObserver.reset();
}

int VqSafeArrayController::rowCount(const QModelIndex &parent) const
{
    // A valid parent is itself a row, and rows of a list have no children.
    return parent.isValid() ? 0 : int(m_arranged.size());
}

QVariant VqSafeArrayController::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || size_t(index.row()) >= m_arranged.size())
        return {};
    const platform::ManagedObjectPtr &record = m_arranged[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return record->value(u"title");
    case RecordRole:
        return QVariant::fromValue(record);
    case UidRole:
        return record->value(u"uid");
    default:
        return {};
    }
}

QHash<int, QByteArray> VqSafeArrayController::roleNames() const
{
    // Starts from the inherited names so that standard roles such as "display" stay reachable by
    // name.
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(RecordRole, "record");
    names.insert(UidRole, "uid");
    return names;
}
