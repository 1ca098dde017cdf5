#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class QTableView;

namespace platform {
class UserDefaults;
}

// The saved layout of a table's columns and its header sort, for the document table: widths,
// visibility and order under one user-defaults key ("id", "width", "hidden" per column, left
// to right), the sort under another ("key", "ascending" per descriptor). Restoring skips what
// it cannot use (an unknown id, a value of the wrong type) entry by entry; saving while
// observing follows every resize, move and header click. Main thread.
class QKTableColumnLayout : public QObject
{
    Q_OBJECT
public:
    // What the table shows in one column (by its model's column number): the id under which
    // it is saved, and the key and comparison its header click sorts by (no key: not
    // sortable).
    struct Column
    {
        QString id;
        QString sortKey;
        bool localizedCompare = false;
    };
    // One sort descriptor: the key path, its direction and its comparison.
    struct Sort
    {
        QString key;
        bool ascending = true;
        bool localizedCompare = false;
        bool operator==(const Sort &) const = default;
    };

    QKTableColumnLayout(QTableView *table, QList<Column> columns, platform::UserDefaults &defaults,
                        QString columnConfigKey
                        = QStringLiteral("QKDocumentTableView.columnConfig"),
                        QString sortConfigKey = QStringLiteral("QKDocumentTableView.sortConfig"),
                        QObject *parent = nullptr);

    void saveColumnConfiguration();
    void restoreColumnConfiguration();
    void saveSortConfiguration();
    // The saved sort applied to the header; the descriptors restored (empty: nothing changed).
    QList<Sort> restoreSortConfiguration();
    // The sort the header shows now; empty when it shows none.
    QList<Sort> currentSort() const;

    // From here on every resize or move saves the columns, every sort change the sort (and
    // tells `sortChanged`). Restores made before save nothing.
    void startObservingTable();
    void stopObservingTable();
    bool isObserving() const { return m_observing; }

    // Told of every sort chosen on the header while observing, and of a restored one.
    std::function<void(const QList<Sort> &)> sortChanged;

private:
    std::optional<int> columnWithId(const QString &id) const;

    QPointer<QTableView> m_table;
    QList<Column> m_columns;
    platform::UserDefaults &m_defaults;
    QString m_columnConfigKey;
    QString m_sortConfigKey;
    QList<QMetaObject::Connection> m_connections;
    // The widths restored or last seen, by column: a hidden section answers 0 as its size.
    QHash<int, int> m_widths;
    bool m_observing = false;
    // The sort the header showed last while observing.
    int m_sortSection = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};
