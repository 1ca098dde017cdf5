#pragma once

#include "Platform/Store/managed-object-context.h"
#include "Platform/Store/predicate.h"
#include "Platform/Store/sort-descriptor.h"

#include <QAbstractListModel>
#include <QList>
#include <QTimer>
#include <memory>
#include <optional>
#include <vector>

// The list of one entity's records that the library keeps for its contacts, categories and
// tags and that lists show. Its content is fetched from the library's main context with the
// fetch predicate; its rows (arrangedObjects) are the content that the filter predicate admits,
// in the order of the sort descriptors.
//
// A closing library removes its stores while a list may still ask for content. Once
// invalidated, or while it has no context, the controller refuses to fetch or to prepare its
// content (one debug line each) and keeps what it last fetched. Invalidation is final.
// Main thread only.
class VqSafeArrayController : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        RecordRole = Qt::UserRole + 1, // the record (platform::ManagedObjectPtr)
        UidRole,
    };

    explicit VqSafeArrayController(QObject *parent = nullptr);
    ~VqSafeArrayController() override;

    // A controller of `entityName` in `moc` that never holds deleted records, shows what
    // `filterPredicate` admits and prepares its content when the context changes; loaded at
    // once.
    static std::unique_ptr<VqSafeArrayController>
    create(std::shared_ptr<platform::ManagedObjectContext> moc, const QString &entityName,
           const std::optional<platform::Predicate> &filterPredicate = std::nullopt,
           const std::optional<QList<platform::SortDescriptor>> &sortDescriptors = std::nullopt);

    const std::shared_ptr<platform::ManagedObjectContext> &managedObjectContext() const
    {
        return m_moc;
    }
    void setManagedObjectContext(std::shared_ptr<platform::ManagedObjectContext> moc);
    const QString &entityName() const { return m_entityName; }
    void setEntityName(const QString &name) { m_entityName = name; }
    const std::optional<platform::Predicate> &fetchPredicate() const { return m_fetchPredicate; }
    void setFetchPredicate(std::optional<platform::Predicate> predicate);
    const std::optional<platform::Predicate> &filterPredicate() const { return m_filterPredicate; }
    void setFilterPredicate(std::optional<platform::Predicate> predicate);
    const QList<platform::SortDescriptor> &sortDescriptors() const { return m_sortDescriptors; }
    void setSortDescriptors(QList<platform::SortDescriptor> descriptors);
    // When set, a change of the context schedules prepareContent() for the next event loop pass.
    bool automaticallyPreparesContent() const { return m_automaticallyPreparesContent; }
    void setAutomaticallyPreparesContent(bool prepares);

    const std::vector<platform::ManagedObjectPtr> &content() const { return m_content; }
    void setContent(std::vector<platform::ManagedObjectPtr> content);
    const std::vector<platform::ManagedObjectPtr> &arrangedObjects() const { return m_arranged; }

    // Fetches the content now, with the fetch predicate; guarded.
    virtual void fetch();
    // Schedules a fetch for the next event loop pass; guarded.
    virtual void prepareContent();
    // Fetches the entity's not deleted records in the sort order now and sets them as content;
    // a failing fetch logs a warning and keeps the content. Not guarded: the library calls it
    // while it is open.
    void vqForceLoad();

    bool isInvalidated() const { return m_invalidated; }
    // Cancels a scheduled preparation and drops the context; the second call does nothing.
    virtual void invalidate();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

protected:
    // The entity's records that `predicate` admits, in the sort order; throws what the
    // context's fetch throws.
    std::vector<platform::ManagedObjectPtr>
    fetchRecords(const std::optional<platform::Predicate> &predicate) const;
    // Makes the rows from the content; by default the filter predicate and the sort
    // descriptors applied in memory. Subclasses that let the store filter and sort replace it.
    virtual void rearrange();
    void setArrangedObjects(std::vector<platform::ManagedObjectPtr> arranged);
    // A change of the context while content is prepared automatically; by default schedules
    // prepareContent(). Subclasses that can apply the change themselves replace it.
    virtual void contextDidChange(const platform::ObjectsDidChangeEvent &event);

private:
    bool mayFetch(const char *operation) const;
    void fetchWith(const std::optional<platform::Predicate> &predicate);
    void observeContext();
    void stopObservingContext();

    std::shared_ptr<platform::ManagedObjectContext> m_moc;
    QString m_entityName;
    std::optional<platform::Predicate> m_fetchPredicate;
    std::optional<platform::Predicate> m_filterPredicate;
    QList<platform::SortDescriptor> m_sortDescriptors;
    bool m_automaticallyPreparesContent = false;
    bool m_invalidated = false;
    std::vector<platform::ManagedObjectPtr> m_content;
    std::vector<platform::ManagedObjectPtr> m_arranged;
    QTimer m_scheduledFetch;
    std::optional<platform::ManagedObjectContext::ObserverId> m_contextObserver;
};
