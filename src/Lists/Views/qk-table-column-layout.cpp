/*
 * Saves a table's column order, widths, hidden state and sort to the user defaults and applies
 * them again. Stored entries name columns by id or sort key, while m_widths and the header work
 * with logical indexes, so columnWithId() translates between them. The header has to have its
 * sections before a restore, since columns beyond its count are skipped. Restore before
 * startObservingTable(): while observing, each header change is saved at once, including the
 * half-applied steps of a restore.
 */
#include "Lists/Views/qk-table-column-layout.h"

#include "Libs/LoggingCommon/logger.h"
#include "Libs/UI/Views/qk-table-view.h"
#include "Platform/Foundation/user-defaults.h"

#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTableView>

QKTableColumnLayout::QKTableColumnLayout(QTableView *table, QList<Column> columns,
                                         platform::UserDefaults &defaults, QString columnConfigKey,
                                         QString sortConfigKey, QObject *parent)
    : QObject(parent), m_table(table), m_columns(std::move(columns)), m_defaults(defaults),
      m_columnConfigKey(std::move(columnConfigKey)), m_sortConfigKey(std::move(sortConfigKey))
{ }

// The result is a logical index, which stays the same when the user moves columns; the first match
// counts.
std::optional<int> QKTableColumnLayout::columnWithId(const QString &id) const
{
    for (int column = 0; column < m_columns.size(); ++column) {
        if (m_columns.at(column).id == id)
            return column;
    }
    return std::nullopt;
}

void QKTableColumnLayout::saveColumnConfiguration()
{
    if (!m_table)
        return;
    const QHeaderView *header = m_table->horizontalHeader();
    QVariantList configuration;
    // Walks the columns as they appear on screen, so an entry's place in the list is the column's
    // position and needs no field of its own.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        if (column < 0 || column >= m_columns.size())
            continue;
        // A section of no width is one being hidden (a shown one has a minimum width).
        const bool hidden = header->isSectionHidden(column) || header->sectionSize(column) == 0;
        // A hidden section reports no width, so the remembered one is stored. A column 120 wide
        // that is then hidden is saved as width 120, hidden true, and gets its old width back when
        // shown.
        const int width = hidden ? m_widths.value(column, header->defaultSectionSize())
                                 : header->sectionSize(column);
        configuration.append(QVariantMap {{QStringLiteral("id"), m_columns.at(column).id},
                                          {QStringLiteral("width"), double(width)},
                                          {QStringLiteral("hidden"), hidden}});
    }
    m_defaults.set(m_columnConfigKey, configuration);
    vqLog().debug(
        QStringLiteral("Saved column configuration: %1 columns").arg(configuration.size()));
}

void QKTableColumnLayout::restoreColumnConfiguration()
{
    if (!m_table)
        return;
    const QVariant stored = m_defaults.object(m_columnConfigKey);
    // With nothing stored, or something other than a list, the header keeps its present layout.
    if (stored.typeId() != QMetaType::QVariantList) {
        vqLog().debug(QStringLiteral("No saved column configuration found"));
        return;
    }
    QHeaderView *header = m_table->horizontalHeader();
    const QVariantList entries = stored.toList();
    for (int position = 0; position < entries.size(); ++position) {
        const QVariantMap entry = entries.at(position).toMap();
        const QVariant id = entry.value(QStringLiteral("id"));
        if (id.typeId() != QMetaType::QString)
            continue;
        const std::optional<int> column = columnWithId(id.toString());
        // An id that no column has, or a column without a section in the header, is passed over,
        // so a configuration saved with other columns can still be read.
        if (!column || *column >= header->count())
            continue;
        const QVariant width = entry.value(QStringLiteral("width"));
        // Strings and booleans convert to double too, so they are ruled out by type; whole and
        // fractional numbers both pass.
        if (width.canConvert<double>() && width.typeId() != QMetaType::QString
            && width.typeId() != QMetaType::Bool) {
            header->resizeSection(*column, qRound(width.toDouble()));
            // Remembered before the section may be hidden below, as its size is 0 from then on.
            m_widths.insert(*column, qRound(width.toDouble()));
        }
        const QVariant hidden = entry.value(QStringLiteral("hidden"));
        if (hidden.typeId() == QMetaType::Bool) {
            // An entry without a usable width keeps the present one, so that a later save does not
            // fall back to the default size.
            if (hidden.toBool() && !m_widths.contains(*column) && header->sectionSize(*column) > 0)
                m_widths.insert(*column, header->sectionSize(*column));
            header->setSectionHidden(*column, hidden.toBool());
        }
        // Looked up afresh for each entry, because earlier moves shift the other columns. With A B
        // C on screen and C A B stored, C moves from 2 to 0, after which A and B already stand at
        // 1 and 2.
        const int visual = header->visualIndex(*column);
        if (visual != position && position < header->count())
            header->moveSection(visual, position);
    }
    vqLog().debug(QStringLiteral("Restored column configuration: %1 columns").arg(entries.size()));
}

QList<QKTableColumnLayout::Sort> QKTableColumnLayout::currentSort() const
{
    if (!m_table || !m_table->isSortingEnabled())
        return {};
    const QHeaderView *header = m_table->horizontalHeader();
    const int column = header->sortIndicatorSection();
    // The header's indicator is the source of the sort, so the result has one entry at most. No
    // indicator, or a column without a sort key, counts as unsorted.
    if (column < 0 || column >= m_columns.size() || m_columns.at(column).sortKey.isEmpty())
        return {};
    const Column &sorted = m_columns.at(column);
    return {{sorted.sortKey, header->sortIndicatorOrder() == Qt::AscendingOrder,
             sorted.localizedCompare}};
}

void QKTableColumnLayout::saveSortConfiguration()
{
    if (!m_table)
        return;
    // An unsorted table stores an empty list, which replaces the earlier sort. The kind of
    // comparison is not stored; restoring takes it from the column.
    QVariantList configuration;
    for (const Sort &sort : currentSort())
        configuration.append(QVariantMap {{QStringLiteral("key"), sort.key},
                                          {QStringLiteral("ascending"), sort.ascending}});
    m_defaults.set(m_sortConfigKey, configuration);
    vqLog().debug(QStringLiteral("Saved sort configuration: ")
                  + QString::fromUtf8(QJsonDocument(QJsonArray::fromVariantList(configuration))
                                          .toJson(QJsonDocument::Compact)));
}

QList<QKTableColumnLayout::Sort> QKTableColumnLayout::restoreSortConfiguration()
{
    if (!m_table)
        return {};
    const QVariant stored = m_defaults.object(m_sortConfigKey);
    if (stored.typeId() != QMetaType::QVariantList) {
        vqLog().debug(QStringLiteral("No saved sort configuration found"));
        return {};
    }
    QList<Sort> restored;
    std::optional<int> primaryColumn;
    for (const QVariant &value : stored.toList()) {
        const QVariantMap entry = value.toMap();
        const QVariant key = entry.value(QStringLiteral("key"));
        const QVariant ascending = entry.value(QStringLiteral("ascending"));
        // An entry needs a text key and a real boolean; others are dropped without affecting the
        // rest.
        if (key.typeId() != QMetaType::QString || ascending.typeId() != QMetaType::Bool)
            continue;
        Sort sort {key.toString(), ascending.toBool(), false};
        // The comparison is the column's whose sort has this key; plain without one.
        for (int column = 0; column < m_columns.size(); ++column) {
            if (m_columns.at(column).sortKey == sort.key) {
                sort.localizedCompare = m_columns.at(column).localizedCompare;
                // The list is still empty here just for the first accepted entry, as the append
                // comes after the search. Later entries therefore cannot take over the indicator.
                if (restored.isEmpty())
                    primaryColumn = column;
                break;
            }
        }
        restored.append(sort);
    }
    if (restored.isEmpty())
        return restored;
    // The header shows the primary sort; a key that no column has sorts without indicator.
    if (primaryColumn) {
        // Sorting has to be on for currentSort() to report anything. Qt sorts by the present
        // indicator when it is switched on, and the next call then sets the stored column and
        // order.
        m_table->setSortingEnabled(true);
        m_table->horizontalHeader()->setSortIndicator(
            *primaryColumn, restored.first().ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    }
    vqLog().debug(
        QStringLiteral("Restored sort configuration: %1 descriptors").arg(restored.size()));
    // The callback gets the full list, of which the header can show one entry. With nothing
    // restored it is not called.
    if (sortChanged)
        sortChanged(restored);
    return restored;
}

void QKTableColumnLayout::startObservingTable()
{
    // A second call while observing does nothing, so no change is saved twice.
    if (!m_table || m_observing)
        return;
    QHeaderView *header = m_table->horizontalHeader();
    // Hiding a column 120 wide reports 120 to 0 and keeps 120, while dragging it from 120 to 150
    // keeps 150. The width is stored before the save, which reads it for hidden columns.
    m_connections.append(connect(header, &QHeaderView::sectionResized, this,
                                 [this](int column, int oldSize, int size) {
                                     // Hiding resizes to 0 before the section counts as hidden.
                                     if (size > 0 || oldSize > 0)
                                         m_widths.insert(column, size > 0 ? size : oldSize);
                                     saveColumnConfiguration();
                                 }));
    m_connections.append(
        connect(header, &QHeaderView::sectionMoved, this, [this] { saveColumnConfiguration(); }));
    // A plain QTableView has no such signal; hiding a column there still reaches the save through
    // the resize to 0.
    if (auto *table = qobject_cast<QKTableView *>(m_table.data()))
        m_connections.append(connect(table, &QKTableView::columnHiddenChanged, this,
                                     [this] { saveColumnConfiguration(); }));
    // Taken before the first click, so that a refused one has an indicator to go back to.
    m_sortSection = header->sortIndicatorSection();
    m_sortOrder = header->sortIndicatorOrder();
    m_connections.append(connect(header, &QHeaderView::sortIndicatorChanged, this,
                                 [this, header](int column, Qt::SortOrder order) {
                                     // A click on a column that cannot sort keeps the sort that the
                                     // header showed.
                                     if (column >= 0 && column < m_columns.size()
                                         && m_columns.at(column).sortKey.isEmpty()) {
                                         // Without the blocker, putting the indicator back would
                                         // emit this same signal and run the handler again, saving
                                         // a sort that did not change.
                                         const QSignalBlocker quiet(header);
                                         header->setSortIndicator(m_sortSection, m_sortOrder);
                                         return;
                                     }
                                     // Also reached with column -1, when the indicator is removed;
                                     // currentSort() is then empty, and both the saved sort and
                                     // the callback reflect that.
                                     m_sortSection = column;
                                     m_sortOrder = order;
                                     saveSortConfiguration();
                                     if (sortChanged)
                                         sortChanged(currentSort());
                                 }));
    m_observing = true;
}

void QKTableColumnLayout::stopObservingTable()
{
    // The connections are cut one by one, so others on the same header stay. The remembered widths
    // are kept, and observing can be started again afterwards.
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_observing = false;
}
