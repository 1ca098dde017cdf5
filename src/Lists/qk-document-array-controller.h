#pragma once

#include "Database/CoreData/safe-array-controller.h"
#include "Web/Vue/Dashboard/dashboard-document-list.h"

#include <QItemSelectionModel>
#include <QPointer>
#include <memory>
#include <optional>
#include <vector>

class DocumentSchema;
class QKLibraryAware;

// The content of the document list: the library's documents that the filter predicate admits,
// in the order of the sort descriptors, and the selection.
//
// The filter predicate and the sort go to the store as one query, so a search over a large
// library never evaluates every record in memory; only sort keys that the store cannot order
// ("vqContact.title", "vqCategory.title") are sorted here, compared as people sort names.
// Every fetch and filter refuses to run once invalidated or without a context; a fetch or a
// filter that the store rejects (an unknown key path) is logged and the content stays.
//
// The selection lives in selectionModel(), which the table shares; it survives refetches for
// the records still listed. Each change of the selection, and each change of the content while
// nothing is selected, posts "vq_didUpdateDocumentsSelection" with the controller as object,
// once awakeFromNib() has set up the observers. Main thread only.
class QKDocumentArrayController : public VqSafeArrayController, public DashboardDocumentList
{
    Q_OBJECT
public:
    explicit QKDocumentArrayController(QObject *parent = nullptr);
    ~QKDocumentArrayController() override;

    // The owning list, held weakly; only its library is read. `delegate` must also be a
    // QKLibraryAware.
    QObject *delegate() const { return m_delegate.data(); }
    void setDelegate(QObject *delegate);

    // Takes the delegate library's main context (none without one) and starts observing the
    // selection and the content.
    void awakeFromNib();

    // Guarded; a refused call logs "#arrayController fetch: blocked (isInvalidated=…, moc=…)".
    void fetch() override;
    void prepareContent() override;
    // Guarded silently; store errors are logged as warnings and change nothing.
    void safeFetch();
    void safeSetFilterPredicate(const std::optional<platform::Predicate> &predicate);
    // Puts the content in the order of the sort descriptors again (nothing to do when it was
    // fetched in that order).
    void rearrangeObjects();
    void invalidate() override;
    // While held, the documents listed when holding began stay loaded in the context, so
    // that the loads of a search that narrows the list (and the load that ends it) find them
    // there instead of reading and decoding their rows again. Releasing forgets them.
    void holdListedDocuments(bool hold);

    std::vector<std::shared_ptr<DocumentSchema>> arrangedDocuments() const;
    // The selected documents, or every listed one when nothing is selected.
    std::vector<std::shared_ptr<DocumentSchema>> activeRecords() const override;
    // Nothing selected, or every listed document selected.
    bool isFullySelected() const override;

    QItemSelectionModel *selectionModel() { return &m_selection; }
    // In row order.
    std::vector<platform::ManagedObjectPtr> selectedObjects() const;
    QList<int> selectionIndexes() const;
    // Records that are not listed are left out.
    void setSelectedObjects(const std::vector<platform::ManagedObjectPtr> &objects);
    void setSelectionIndexes(const QList<int> &rows);
    // Tells the views that the rows of these documents (every row for none) changed.
    void repaintRows(const std::optional<QStringList> &uids);
    // -1 when the record is not listed.
    int rowOfObject(const platform::ManagedObject &object) const;

    // Rows may be edited; the row delegate decides which documents allow it.
    Qt::ItemFlags flags(const QModelIndex &index) const override;

Q_SIGNALS:
    // New rows are in place and the selection is back on the records still listed (set with
    // the selection's signals blocked, so that one change posts once).
    void didArrange();

protected:
    void rearrange() override;

private:
    bool mayFetch(const char *operation) const;
    void load();
    std::vector<platform::ManagedObjectPtr> loadRecords() const;
    void arrange(std::vector<platform::ManagedObjectPtr> records);
    void selectRows(const QList<int> &rows);
    void postSelectionChange();
    void stopObserving();

    QPointer<QObject> m_delegate;
    QKLibraryAware *m_libraryAware = nullptr;
    QItemSelectionModel m_selection;
    QMetaObject::Connection m_selectionObserver;
    bool m_observesArrangedObjects = false;
    bool m_invalidatedHere = false;
    bool m_loading = false;
    bool m_keepFilter = false;
    bool m_loaded = false;
    std::optional<platform::Predicate> m_loadedFilter;
    std::vector<platform::ManagedObjectPtr> m_held;
    bool m_holds = false;
    QList<platform::SortDescriptor> m_loadedSort;
};
