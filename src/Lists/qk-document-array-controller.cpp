#include "Lists/qk-document-array-controller.h"

#include "Database/CoreData/core-data-error.h"
#include "Database/Schema/document-schema.h"
#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/notification-names.h"
#include "Libs/LoggingCommon/logger.h"
#include "Libs/UI/current-library.h"
#include "Platform/Foundation/notification-center.h"

#include <QCollator>
#include <QSet>
#include <algorithm>
#include <unordered_map>

namespace {

const QString documentEntity = QStringLiteral("DocumentSchema");

// Sort keys through the document's relations, which the store cannot order by.
std::optional<QString> relationTitle(const QString &key, const DocumentSchema &document)
{
    if (key == u"vqContact.title")
        return document.vqContactTitle();
    if (key == u"vqCategory.title")
        return document.vqCategoryTitle();
    return std::nullopt;
}

bool sortsInMemory(const platform::SortDescriptor &descriptor)
{
    return descriptor.key() == u"vqContact.title" || descriptor.key() == u"vqCategory.title";
}

// Stable sort of `records` by all descriptors; the relation keys are compared by collation
// keys made once per record, the others as the store would.
void sortRecords(std::vector<platform::ManagedObjectPtr> &records,
                 const QList<platform::SortDescriptor> &descriptors)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    struct Row
    {
        platform::ManagedObjectPtr record;
        std::vector<std::optional<QCollatorSortKey>> keys;
    };
    std::vector<Row> rows;
    rows.reserve(records.size());
    for (platform::ManagedObjectPtr &record : records) {
        Row row {std::move(record), {}};
        const auto *document = dynamic_cast<const DocumentSchema *>(row.record.get());
        for (const platform::SortDescriptor &descriptor : descriptors) {
            std::optional<QString> title;
            if (document && sortsInMemory(descriptor))
                title = relationTitle(descriptor.key(), *document);
            row.keys.push_back(title ? std::optional(collator.sortKey(*title)) : std::nullopt);
        }
        rows.push_back(std::move(row));
    }
    std::stable_sort(rows.begin(), rows.end(), [&](const Row &a, const Row &b) {
        for (qsizetype n = 0; n < descriptors.size(); ++n) {
            const platform::SortDescriptor &descriptor = descriptors.at(n);
            int order = 0;
            if (sortsInMemory(descriptor)) {
                const auto &ka = a.keys[size_t(n)];
                const auto &kb = b.keys[size_t(n)];
                // Absent titles first in ascending order, as the store orders nulls.
                order = !ka ? (kb ? -1 : 0) : !kb ? 1 : ka->compare(*kb);
                order = order < 0 ? -1 : order > 0 ? 1 : 0;
                if (!descriptor.ascending())
                    order = -order;
            } else {
                order = descriptor.compare(*a.record, *b.record);
            }
            if (order != 0)
                return order < 0;
        }
        return false;
    });
    for (size_t n = 0; n < rows.size(); ++n)
        records[n] = std::move(rows[n].record);
}

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

QKDocumentArrayController::QKDocumentArrayController(QObject *parent)
    : VqSafeArrayController(parent), m_selection(this)
{
    setEntityName(documentEntity);
}

QKDocumentArrayController::~QKDocumentArrayController()
{
    vqLog().debug(QStringLiteral("#deinit QKDocumentArrayController"));
    stopObserving();
}

void QKDocumentArrayController::setDelegate(QObject *delegate)
{
    m_delegate = delegate;
    m_libraryAware = dynamic_cast<QKLibraryAware *>(delegate);
}

void QKDocumentArrayController::awakeFromNib()
{
    std::shared_ptr<QKFolvaraLibrary> library;
    if (m_delegate && m_libraryAware)
        library = std::dynamic_pointer_cast<QKFolvaraLibrary>(m_libraryAware->library());
    setManagedObjectContext(library && !m_invalidatedHere ? library->mainContext() : nullptr);
    stopObserving();
    if (m_invalidatedHere)
        return;
    m_selectionObserver = connect(&m_selection, &QItemSelectionModel::selectionChanged, this,
                                  [this] { postSelectionChange(); });
    m_observesArrangedObjects = true;
}

void QKDocumentArrayController::stopObserving()
{
    disconnect(m_selectionObserver);
    m_observesArrangedObjects = false;
}

bool QKDocumentArrayController::mayFetch(const char *operation) const
{
    const bool invalidated = isInvalidated();
    const bool hasContext = managedObjectContext() != nullptr;
    if (!invalidated && hasContext)
        return true;
    vqLog().debug(QStringLiteral("#arrayController %1: blocked (isInvalidated=%2, moc=%3)")
                      .arg(QLatin1String(operation), flag(invalidated),
                           hasContext ? QStringLiteral("set") : QStringLiteral("nil")));
    return false;
}

void QKDocumentArrayController::fetch()
{
    if (mayFetch("fetch"))
        safeFetch();
}

void QKDocumentArrayController::prepareContent()
{
    if (mayFetch("prepareContent"))
        VqSafeArrayController::prepareContent();
}

void QKDocumentArrayController::safeFetch()
{
    if (isInvalidated() || !managedObjectContext())
        return;
    try {
        load();
    } catch (const std::exception &e) {
        vqLog().warning(QStringLiteral("#arrayController fetch error: ")
                        + vqErrorLocalizedDescription(e));
    }
}

void QKDocumentArrayController::safeSetFilterPredicate(
    const std::optional<platform::Predicate> &predicate)
{
    if (isInvalidated() || !managedObjectContext())
        return;
    const std::optional<platform::Predicate> previous = filterPredicate();
    try {
        setFilterPredicate(predicate); // loads through rearrange()
    } catch (const std::exception &e) {
        vqLog().warning(QStringLiteral("#arrayController setFilterPredicate error: ")
                        + vqErrorLocalizedDescription(e));
        m_keepFilter = true;
        setFilterPredicate(previous);
        m_keepFilter = false;
    }
}

void QKDocumentArrayController::rearrangeObjects()
{
    if (m_loaded && m_loadedSort == sortDescriptors())
        return;
    std::vector<platform::ManagedObjectPtr> records = content();
    sortRecords(records, sortDescriptors());
    arrange(std::move(records));
}

void QKDocumentArrayController::invalidate()
{
    if (m_invalidatedHere)
        return;
    m_invalidatedHere = true;
    stopObserving();
    VqSafeArrayController::invalidate();
}

// Called by the base for new content, a new filter predicate and new sort descriptors. The
// store orders and filters, so anything but new content is a load; where no load may run
// (invalidated, no context) the content is only put in order again.
void QKDocumentArrayController::rearrange()
{
    if (m_loading || m_keepFilter) {
        if (m_keepFilter)
            return;
        arrange(content());
        return;
    }
    if (!isInvalidated() && managedObjectContext()) {
        // The content is kept current by the context's changes; only a new filter or order
        // asks the store again.
        if (!m_loaded || m_loadedFilter != filterPredicate() || m_loadedSort != sortDescriptors())
            load();
        return;
    }
    std::vector<platform::ManagedObjectPtr> records = content();
    sortRecords(records, sortDescriptors());
    arrange(std::move(records));
}

std::vector<platform::ManagedObjectPtr> QKDocumentArrayController::loadRecords() const
{
    QList<platform::Predicate> parts;
    if (fetchPredicate())
        parts.append(*fetchPredicate());
    if (filterPredicate())
        parts.append(*filterPredicate());
    platform::FetchRequest request(entityName());
    if (!parts.isEmpty())
        request.setPredicate(platform::Predicate::andPredicate(parts));
    const QList<platform::SortDescriptor> &descriptors = sortDescriptors();
    const auto memory = std::find_if(descriptors.begin(), descriptors.end(), sortsInMemory);
    request.setSortDescriptors(QList<platform::SortDescriptor>(descriptors.begin(), memory));
    std::vector<platform::ManagedObjectPtr> records = managedObjectContext()->fetch(request);
    if (memory != descriptors.end())
        sortRecords(records, descriptors);
    return records;
}

void QKDocumentArrayController::load()
{
    std::vector<platform::ManagedObjectPtr> records = loadRecords();
    m_loaded = true;
    m_loadedFilter = filterPredicate();
    m_loadedSort = sortDescriptors();
    m_loading = true;
    setContent(std::move(records));
    m_loading = false;
}

void QKDocumentArrayController::arrange(std::vector<platform::ManagedObjectPtr> records)
{
    const std::vector<platform::ManagedObjectPtr> selected = selectedObjects();
    {
        const QSignalBlocker quiet(&m_selection);
        setArrangedObjects(std::move(records));
        if (!selected.empty())
            setSelectedObjects(selected);
    }
    // The selection's observer reports a selection that changed; new content alone is
    // reported while nothing is selected.
    Q_EMIT didArrange();
    if (selectedObjects() != selected)
        postSelectionChange();
    else if (selected.empty() && m_observesArrangedObjects)
        postSelectionChange();
}

std::vector<std::shared_ptr<DocumentSchema>> QKDocumentArrayController::arrangedDocuments() const
{
    std::vector<std::shared_ptr<DocumentSchema>> documents;
    documents.reserve(arrangedObjects().size());
    for (const platform::ManagedObjectPtr &record : arrangedObjects()) {
        if (auto document = std::dynamic_pointer_cast<DocumentSchema>(record))
            documents.push_back(std::move(document));
    }
    return documents;
}

std::vector<std::shared_ptr<DocumentSchema>> QKDocumentArrayController::activeRecords() const
{
    std::vector<std::shared_ptr<DocumentSchema>> documents;
    for (const platform::ManagedObjectPtr &record : selectedObjects()) {
        if (auto document = std::dynamic_pointer_cast<DocumentSchema>(record))
            documents.push_back(std::move(document));
    }
    return documents.empty() ? arrangedDocuments() : documents;
}

bool QKDocumentArrayController::isFullySelected() const
{
    const QList<int> rows = selectionIndexes();
    return rows.isEmpty() || size_t(rows.size()) == arrangedDocuments().size();
}

QList<int> QKDocumentArrayController::selectionIndexes() const
{
    QList<int> rows;
    for (const QModelIndex &index : m_selection.selectedIndexes()) {
        if (index.column() == 0)
            rows.append(index.row());
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

std::vector<platform::ManagedObjectPtr> QKDocumentArrayController::selectedObjects() const
{
    std::vector<platform::ManagedObjectPtr> objects;
    const auto &arranged = arrangedObjects();
    for (int row : selectionIndexes()) {
        if (row >= 0 && size_t(row) < arranged.size())
            objects.push_back(arranged[size_t(row)]);
    }
    return objects;
}

int QKDocumentArrayController::rowOfObject(const platform::ManagedObject &object) const
{
    const auto &arranged = arrangedObjects();
    for (size_t n = 0; n < arranged.size(); ++n) {
        if (arranged[n].get() == &object)
            return int(n);
    }
    return -1;
}

void QKDocumentArrayController::setSelectedObjects(
    const std::vector<platform::ManagedObjectPtr> &objects)
{
    QList<int> rows;
    if (!objects.empty()) {
        std::unordered_map<const platform::ManagedObject *, int> rowOf;
        const auto &arranged = arrangedObjects();
        rowOf.reserve(arranged.size());
        for (size_t n = 0; n < arranged.size(); ++n)
            rowOf.emplace(arranged[n].get(), int(n));
        for (const platform::ManagedObjectPtr &object : objects) {
            const auto found = rowOf.find(object.get());
            if (found != rowOf.end())
                rows.append(found->second);
        }
    }
    selectRows(rows);
}

void QKDocumentArrayController::setSelectionIndexes(const QList<int> &rows)
{
    QList<int> valid;
    for (int row : rows) {
        if (row >= 0 && size_t(row) < arrangedObjects().size())
            valid.append(row);
    }
    selectRows(valid);
}

// One selection change for the whole set: runs of rows become ranges.
void QKDocumentArrayController::selectRows(const QList<int> &rows)
{
    QList<int> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    if (sorted == selectionIndexes())
        return;
    QItemSelection selection;
    for (qsizetype n = 0; n < sorted.size();) {
        qsizetype end = n;
        while (end + 1 < sorted.size() && sorted.at(end + 1) == sorted.at(end) + 1)
            ++end;
        selection.select(index(sorted.at(n)), index(sorted.at(end)));
        n = end + 1;
    }
    m_selection.select(selection, QItemSelectionModel::ClearAndSelect);
    if (sorted.isEmpty())
        m_selection.clearCurrentIndex();
    else if (!sorted.contains(m_selection.currentIndex().row()))
        m_selection.setCurrentIndex(index(sorted.first()), QItemSelectionModel::NoUpdate);
}

void QKDocumentArrayController::postSelectionChange()
{
    if (m_invalidatedHere || !m_selectionObserver)
        return;
    platform::NotificationCenter::defaultCenter().post(
        NotificationName::vqDidUpdateDocumentsSelection, this);
}

void QKDocumentArrayController::repaintRows(const std::optional<QStringList> &uids)
{
    const auto &arranged = arrangedObjects();
    if (arranged.empty())
        return;
    if (!uids) {
        Q_EMIT dataChanged(index(0), index(int(arranged.size()) - 1));
        return;
    }
    const QSet<QString> wanted(uids->begin(), uids->end());
    for (size_t n = 0; n < arranged.size(); ++n) {
        if (wanted.contains(arranged[n]->value(u"uid").toString()))
            Q_EMIT dataChanged(index(int(n)), index(int(n)));
    }
}

Qt::ItemFlags QKDocumentArrayController::flags(const QModelIndex &index) const
{
    return VqSafeArrayController::flags(index) | Qt::ItemIsEditable;
}
