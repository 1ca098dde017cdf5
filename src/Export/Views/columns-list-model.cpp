/*
 * Presents the view model's columns as list rows and keeps no copy of them: data() reads through
 * m_columns, and edits and drops are turned into calls on it. Its columnsChanged signal then
 * resets this model, so the view reads the rows again. The only state held here is the one-shot
 * flag for forced titles. m_columns is a QPointer, so once the view model is gone the list is
 * empty and edits are refused.
 */
#include "Export/Views/columns-list-model.h"

#include "Export/columns-config-view-model.h"

#include <QMimeData>

namespace {

// A type of its own, so that dropMimeData can refuse drags that carry other data.
const QString rowMimeType = QStringLiteral("application/x-folvara-column-row");

} // namespace

ColumnsListModel::ColumnsListModel(ColumnsConfigViewModel *columns, QObject *parent)
    : QAbstractListModel(parent), m_columns(columns)
{
    connect(columns, &ColumnsConfigViewModel::columnsChanged, this, [this] {
        beginResetModel();
        endResetModel();
    });
}

int ColumnsListModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_columns)
        return 0;
    return int(m_columns->columns().size());
}

QVariant ColumnsListModel::data(const QModelIndex &index, int role) const
{
    if (!m_columns || !index.isValid() || index.row() >= rowCount())
        return {};
    const ColumnConfig &column = m_columns->columns().at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return column.title;
    case Qt::CheckStateRole:
        return column.hidden ? Qt::Unchecked : Qt::Checked;
    case Qt::UserRole:
        return column.id;
    default:
        return {};
    }
}

bool ColumnsListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!m_columns || !index.isValid() || index.row() >= rowCount())
        return false;
    // A copy, unlike the reference in data(), because the calls below change the list it comes
    // from.
    const ColumnConfig column = m_columns->columns().at(index.row());
    if (role == Qt::CheckStateRole) {
        // The check box means "shown" while the column stores "hidden", so the value is inverted.
        m_columns->setHidden(column.id, value.toInt() != Qt::Checked);
        return true;
    }
    if (role == Qt::EditRole) {
        // Read and cleared before the comparison, so one Return affects one commit only, whether
        // or not the title changed.
        const bool forced = std::exchange(m_forceTitle, false);
        const QString title = value.toString();
        if (title == column.title && !forced)
            return false;
        m_columns->updateTitle(column.id, title);
        return true;
    }
    return false;
}

Qt::ItemFlags ColumnsListModel::flags(const QModelIndex &index) const
{
    // Only the invalid index accepts drops, which makes the view offer places between rows or in
    // the empty area, not on a row.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsUserCheckable
        | Qt::ItemIsDragEnabled;
}

QStringList ColumnsListModel::mimeTypes() const
{
    return {rowMimeType};
}

QMimeData *ColumnsListModel::mimeData(const QModelIndexList &indexes) const
{
    if (indexes.isEmpty())
        return nullptr;
    auto *data = new QMimeData;
    // Only the row number travels, as text; it is meaningful only while the list keeps its order.
    data->setData(rowMimeType, QByteArray::number(indexes.first().row()));
    return data;
}

bool ColumnsListModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int,
                                    const QModelIndex &parent)
{
    if (!m_columns || !data || action != Qt::MoveAction || !data->hasFormat(rowMimeType))
        return false;
    bool ok = false;
    const int from = data->data(rowMimeType).toInt(&ok);
    const int count = rowCount();
    if (!ok || from < 0 || from >= count)
        return false;
    // Dropped between rows (row), onto a row (parent) or below the last one.
    int before = row >= 0 ? row : parent.isValid() ? parent.row() : count;
    // Taking the row out shifts the later ones up by one. Moving row 0 before row 3 gives target
    // 2, while moving row 3 before row 1 gives 1. Dropping a row just below itself gives its own
    // index.
    const int to = before > from ? before - 1 : before;
    m_columns->moveColumn(from, std::clamp(to, 0, count - 1));
    // The move is done here; the view removes nothing (removeRows is not supported).
    return true;
}
