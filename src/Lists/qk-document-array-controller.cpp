/*
 * Loads the listed documents from the store, orders them, and keeps the selection on the same
 * records when the rows change. A new filter or sort reaches rearrange(), which calls load();
 * load() fetches and hands the records to setContent(), which comes back to rearrange() and this
 * time only arranges them. The flags m_loading and m_keepFilter tell these passes apart, and
 * m_loadedFilter and m_loadedSort remember what the last load asked for, so that an unchanged
 * query is not repeated. Selection changes are posted only between awakeFromNib() and
 * stopObserving().
 */
#include "Lists/qk-document-array-controller.h"

#include "Database/CoreData/core-data-error.h"
#include "Database/Schema/document-schema.h"
#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/notification-names.h"
#include "Libs/LoggingCommon/logger.h"
#include "Libs/UI/current-library.h"
#include "Platform/Foundation/notification-center.h"

#include <QCollator>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <unordered_set>

namespace {

const QString documentEntity = QStringLiteral("DocumentSchema");

// Sort keys through the document's relations, which the store cannot order by.
std::optional<QString> relationTitle(const QString &key, const DocumentSchema &document)
{
    // No value means either a document without a title or a key that is not one of these two;
    // titleRanks() treats both as rank -1.
    if (key == u"vqContact.title")
        return document.vqContactTitle();
    if (key == u"vqCategory.title")
        return document.vqCategoryTitle();
    return std::nullopt;
}

// The keys must be the same as in relationTitle(): a key named only here would give every record
// rank -1, and one named only there would be sent to the store.
bool sortsInMemory(const platform::SortDescriptor &descriptor)
{
    return descriptor.key() == u"vqContact.title" || descriptor.key() == u"vqCategory.title";
}

// The rank of each record's title among the distinct titles in the people's order (-1 for no
// title); titles the collator finds equal share a rank. A library has far fewer contacts and
// categories than documents, so each title is collated once instead of once per document.
std::vector<int> titleRanks(const std::vector<platform::ManagedObjectPtr> &records,
                            const QString &key)
{
    // Maps a title to its position in `titles`. The lookup is by exact text, so "adam" and "Adam"
    // get two entries and are only brought together by the collator below.
    QHash<QString, int> distinct;
    QStringList titles;
    std::vector<int> ofRecord(records.size(), -1);
    for (std::size_t n = 0; n < records.size(); ++n) {
        const auto *document = dynamic_cast<const DocumentSchema *>(records[n].get());
        const std::optional<QString> title
            = document ? relationTitle(key, *document) : std::nullopt;
        if (!title)
            continue;
        const auto found = distinct.constFind(*title);
        if (found != distinct.constEnd()) {
            ofRecord[n] = *found;
            continue;
        }
        // For now the entry is the position in `titles`; it is replaced by the rank at the end.
        ofRecord[n] = int(titles.size());
        distinct.insert(*title, int(titles.size()));
        titles.append(*title);
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<QCollatorSortKey> keys;
    keys.reserve(std::size_t(titles.size()));
    for (const QString &title : std::as_const(titles))
        keys.push_back(collator.sortKey(title));
    // `order` lists title positions in collated order. With the titles "Zoe", "adam", "Adam" at 0,
    // 1, 2 it becomes 1, 2, 0.
    std::vector<int> order(keys.size());
    for (std::size_t n = 0; n < order.size(); ++n)
        order[n] = int(n);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return keys[std::size_t(a)].compare(keys[std::size_t(b)]) < 0;
    });
    // Walks the collated order and raises the rank only where the key differs from the one before.
    // In the example "adam" and "Adam" both get 0 and "Zoe" gets 1, so a following descriptor can
    // still decide between the two equal names.
    std::vector<int> rank(keys.size(), 0);
    for (std::size_t n = 1; n < order.size(); ++n)
        rank[std::size_t(order[n])] = rank[std::size_t(order[n - 1])]
            + (keys[std::size_t(order[n - 1])].compare(keys[std::size_t(order[n])]) != 0 ? 1 : 0);
    for (int &r : ofRecord) {
        if (r >= 0)
            r = rank[std::size_t(r)];
    }
    return ofRecord;
}

// Stable sort of `records` by all descriptors; the relation keys are compared by title rank,
// the others as the store would.
void sortRecords(std::vector<platform::ManagedObjectPtr> &records,
                 const QList<platform::SortDescriptor> &descriptors)
{
    // One rank list for each descriptor; those for keys that are compared directly stay empty and
    // are not read.
    std::vector<std::vector<int>> ranks(std::size_t(descriptors.size()));
    for (qsizetype n = 0; n < descriptors.size(); ++n) {
        if (sortsInMemory(descriptors.at(n)))
            ranks[std::size_t(n)] = titleRanks(records, descriptors.at(n).key());
    }
    // Row numbers are sorted instead of the records, because the ranks are indexed by the place a
    // record had before sorting.
    std::vector<std::size_t> rows(records.size());
    for (std::size_t n = 0; n < rows.size(); ++n)
        rows[n] = n;
    std::stable_sort(rows.begin(), rows.end(), [&](std::size_t a, std::size_t b) {
        for (qsizetype n = 0; n < descriptors.size(); ++n) {
            const platform::SortDescriptor &descriptor = descriptors.at(n);
            int order = 0;
            if (sortsInMemory(descriptor)) {
                // Absent titles (-1) first in ascending order, as the store orders nulls.
                const int ra = ranks[std::size_t(n)][a];
                const int rb = ranks[std::size_t(n)][b];
                order = ra < rb ? -1 : ra > rb ? 1 : 0;
                if (!descriptor.ascending())
                    order = -order;
            } else {
                // Used as returned: the direction is applied here only to the ranks above.
                order = descriptor.compare(*records[a], *records[b]);
            }
            // The first descriptor that tells the two records apart decides. If none does, the
            // stable sort leaves them in the order in which they came.
            if (order != 0)
                return order < 0;
        }
        return false;
    });
    std::vector<platform::ManagedObjectPtr> sorted;
    sorted.reserve(records.size());
    // Each row occurs exactly once in `rows`, so a record is never moved from twice.
    for (std::size_t row : rows)
        sorted.push_back(std::move(records[row]));
    records = std::move(sorted);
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
    // A plain pointer into the delegate, which does not notice when the delegate is destroyed. It
    // may be used only after m_delegate has been found non-null.
    m_libraryAware = dynamic_cast<QKLibraryAware *>(delegate);
}

void QKDocumentArrayController::awakeFromNib()
{
    std::shared_ptr<QKFolvaraLibrary> library;
    if (m_delegate && m_libraryAware)
        library = std::dynamic_pointer_cast<QKFolvaraLibrary>(m_libraryAware->library());
    // Without a delegate or library, or after invalidation, the context becomes null, which makes
    // the later fetches refuse to run.
    setManagedObjectContext(library && !m_invalidatedHere ? library->mainContext() : nullptr);
    // Drops the observer of an earlier call, so that waking twice does not post each selection
    // change twice.
    stopObserving();
    if (m_invalidatedHere)
        return;
    m_selectionObserver = connect(&m_selection, &QItemSelectionModel::selectionChanged, this,
                                  [this] { postSelectionChange(); });
    m_observesArrangedObjects = true;
}

void QKDocumentArrayController::stopObserving()
{
    // The disconnected handle then tests as false, and postSelectionChange() relies on that.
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
    // The check here is the one that logs; safeFetch() repeats it silently for its direct callers.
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
        // A fetch that throws does so before load() has touched any member, so the old rows,
        // filter and sort stay as they were.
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
    // Kept to put back if the store rejects the new predicate, so that the next load does not fail
    // on it again.
    const std::optional<platform::Predicate> previous = filterPredicate();
    try {
        setFilterPredicate(predicate); // loads through rearrange()
    } catch (const std::exception &e) {
        vqLog().warning(QStringLiteral("#arrayController setFilterPredicate error: ")
                        + vqErrorLocalizedDescription(e));
        // Putting the old predicate back calls rearrange() too. The flag makes that call return at
        // once; otherwise, with nothing loaded yet, it would load again, now outside the try.
        m_keepFilter = true;
        setFilterPredicate(previous);
        m_keepFilter = false;
    }
}

void QKDocumentArrayController::rearrangeObjects()
{
    if (m_loaded && m_loadedSort == sortDescriptors())
        return;
    // Orders the present content in memory without asking the store. m_loadedSort stays unchanged,
    // because it stands for the order of the last load only.
    std::vector<platform::ManagedObjectPtr> records = content();
    sortRecords(records, sortDescriptors());
    arrange(std::move(records));
}

void QKDocumentArrayController::holdListedDocuments(bool hold)
{
    // Holding again does not renew the set: if 500 documents were listed at first and a search has
    // narrowed them to 20, a second hold still keeps the 500.
    if (hold == m_holds)
        return;
    m_holds = hold;
    m_held = hold ? arrangedObjects() : std::vector<platform::ManagedObjectPtr>();
}

void QKDocumentArrayController::invalidate()
{
    if (m_invalidatedHere)
        return;
    // Set before the rest, so that nothing the following steps set off can post a selection change
    // or restart the observers.
    m_invalidatedHere = true;
    holdListedDocuments(false);
    stopObserving();
    VqSafeArrayController::invalidate();
}

// Called by the base for new content, a new filter predicate and new sort descriptors. The
// store orders and filters, so anything but new content is a load; where no load may run
// (invalidated, no context) the content is only put in order again.
void QKDocumentArrayController::rearrange()
{
    // While loading, the records already come in the wanted order and only have to be put in
    // place; another load from here would recurse without end.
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

// Throws what the store throws; the callers that must survive a bad predicate catch it.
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
    // Only the descriptors before the first relation key go to the store. For date,
    // vqContact.title, uid the store orders by date, and sortRecords() then applies all three.
    // With a relation key in front the store gets no order at all.
    const auto memory = std::find_if(descriptors.begin(), descriptors.end(), sortsInMemory);
    request.setSortDescriptors(QList<platform::SortDescriptor>(descriptors.begin(), memory));
    std::vector<platform::ManagedObjectPtr> records = managedObjectContext()->fetch(request);
    if (memory != descriptors.end())
        sortRecords(records, descriptors);
    return records;
}

void QKDocumentArrayController::load()
{
    // Must stay the first step: if the fetch throws, the notes below still describe the content
    // that is really listed.
    std::vector<platform::ManagedObjectPtr> records = loadRecords();
    // Noted before setContent(), because that call reaches didArrange() and the selection's
    // observers, and a receiver calling rearrangeObjects() must already find the new sort.
    m_loaded = true;
    m_loadedFilter = filterPredicate();
    m_loadedSort = sortDescriptors();
    m_loading = true;
    setContent(std::move(records));
    m_loading = false;
}

void QKDocumentArrayController::arrange(std::vector<platform::ManagedObjectPtr> records)
{
    // Read before the rows are replaced, since the selection is kept as row numbers and these
    // would point to other records afterwards.
    const std::vector<platform::ManagedObjectPtr> selected = selectedObjects();
    {
        // Swapping the rows and restoring the selection would otherwise be reported as separate
        // changes, with a state in between that nobody should see.
        const QSignalBlocker quiet(&m_selection);
        setArrangedObjects(std::move(records));
        if (!selected.empty())
            setSelectedObjects(selected);
    }
    // The selection's observer reports a selection that changed; new content alone is
    // reported while nothing is selected.
    Q_EMIT didArrange();
    // The lists are compared in row order, so the same two documents in swapped order count as a
    // change too. The signal was blocked above, hence the post is made by hand.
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
        // Records of another class are left out, so the result can be shorter than the list of
        // rows.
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
    // An empty list counts as fully selected, because nothing is selected in it.
    return rows.isEmpty() || size_t(rows.size()) == arrangedDocuments().size();
}

QList<int> QKDocumentArrayController::selectionIndexes() const
{
    QList<int> rows;
    // The selection model reports cells, in the order of its ranges. Taking column 0 gives one
    // entry for a row, and sorting gives the row order that the other methods build on.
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
        // Guards against selected rows that lie past the end of a list that has just become
        // shorter.
        if (row >= 0 && size_t(row) < arranged.size())
            objects.push_back(arranged[size_t(row)]);
    }
    return objects;
}

int QKDocumentArrayController::rowOfObject(const platform::ManagedObject &object) const
{
    const auto &arranged = arrangedObjects();
    for (size_t n = 0; n < arranged.size(); ++n) {
        // Compares by identity, not by uid, and walks the rows one by one, so the cost grows with
        // the list.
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
        // One pass over the rows against the few selected: a map of every row, made for each
        // selection, cost more than the pass in a list of 100,000 documents.
        std::unordered_set<const platform::ManagedObject *> wanted;
        wanted.reserve(objects.size());
        for (const platform::ManagedObjectPtr &object : objects)
            wanted.insert(object.get());
        const auto &arranged = arrangedObjects();
        // Stops as soon as every wanted record is found; the set counts a record passed in twice
        // only once, so the comparison with its size holds.
        for (size_t n = 0; n < arranged.size() && rows.size() < qsizetype(wanted.size()); ++n) {
            if (wanted.count(arranged[n].get()))
                rows.append(int(n));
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
    // Selecting what is already selected changes nothing and therefore posts nothing; the current
    // index stays too.
    if (sorted == selectionIndexes())
        return;
    QItemSelection selection;
    // Rows 2, 3, 4, 7 become the ranges 2 to 4 and 7 to 7; `end` runs to the last row that follows
    // without a gap.
    for (qsizetype n = 0; n < sorted.size();) {
        qsizetype end = n;
        while (end + 1 < sorted.size() && sorted.at(end + 1) == sorted.at(end) + 1)
            ++end;
        selection.select(index(sorted.at(n)), index(sorted.at(end)));
        n = end + 1;
    }
    // Clearing and selecting in one call gives a single selectionChanged, whereas two calls could
    // report an empty selection in between.
    m_selection.select(selection, QItemSelectionModel::ClearAndSelect);
    // The current index follows the selection but stays where it is if its row is still selected.
    // NoUpdate moves it without touching the selection just made.
    if (sorted.isEmpty())
        m_selection.clearCurrentIndex();
    else if (!sorted.contains(m_selection.currentIndex().row()))
        m_selection.setCurrentIndex(index(sorted.first()), QItemSelectionModel::NoUpdate);
}

void QKDocumentArrayController::postSelectionChange()
{
    // Also covers the direct calls from arrange(), which can come before awakeFromNib() or after
    // stopObserving().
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
    // No list means every row, while an empty list matches no uid and repaints nothing.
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
