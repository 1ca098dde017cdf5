/*
 * Builds a library's default columns and keeps the editable list that column editors show. Each
 * method that alters the list emits columnsChanged; the edit methods then call notifyChange, which
 * passes the whole list as dictionaries to onChange, while loadColumns and setColumns stop at the
 * signal.
 */
#include "Export/columns-config-view-model.h"

#include "Database/Schema/settings-schema.h"
#include "Library/qk-folvara-library.h"

QList<ColumnConfig> defaultColumnsOfLibrary(const QKFolvaraLibrary &library)
{
    // Without shared settings the list of rates stays empty and the defaults are made with the
    // currency alone.
    QList<platform::Decimal> rates;
    if (const auto shared = library.settingsShare())
        rates = shared->vqTaxRatesList();
    return defaultColumns(library.currency(), rates);
}

ColumnsConfigViewModel::ColumnsConfigViewModel(std::weak_ptr<QKFolvaraLibrary> library,
                                               QObject *parent)
    : QObject(parent), m_library(std::move(library))
{ }

void ColumnsConfigViewModel::loadColumns(const std::optional<QVariantList> &saved)
{
    // The lock keeps the library alive during the merge.
    const auto library = m_library.lock();
    if (!library)
        return;
    m_columns = mergeSavedColumns(defaultColumnsOfLibrary(*library), saved);
    Q_EMIT columnsChanged();
}

void ColumnsConfigViewModel::setColumns(QList<ColumnConfig> columns)
{
    m_columns = std::move(columns);
    Q_EMIT columnsChanged();
}

void ColumnsConfigViewModel::updateTitle(const QString &columnId, const QString &title)
{
    for (ColumnConfig &column : m_columns) {
        if (column.id == columnId) {
            column.title = title;
            // After this signal `column` must not be used again: a slot may replace m_columns,
            // which would invalidate the reference and the loop, hence the return below.
            Q_EMIT columnsChanged();
            notifyChange();
            return;
        }
    }
}

void ColumnsConfigViewModel::setHidden(const QString &columnId, bool hidden)
{
    for (ColumnConfig &column : m_columns) {
        if (column.id == columnId) {
            // Setting the state a column already has neither signals nor calls onChange.
            if (column.hidden == hidden)
                return;
            column.hidden = hidden;
            Q_EMIT columnsChanged();
            notifyChange();
            return;
        }
    }
}

void ColumnsConfigViewModel::moveColumn(int from, int to)
{
    if (from < 0 || from >= m_columns.size() || to < 0 || to >= m_columns.size())
        return;
    // The item is taken out and put back so that it ends at `to`: moving 0 to 2 turns A B C D into
    // B C A D. Both indexes must exist, which the check above ensures.
    m_columns.move(from, to);
    Q_EMIT columnsChanged();
    notifyChange();
}

void ColumnsConfigViewModel::notifyChange()
{
    if (onChange)
        onChange(columnDictionaries());
}

QVariantList ColumnsConfigViewModel::columnDictionaries() const
{
    // The leading :: is needed, as the bare name would find this member, which takes no argument.
    return ::columnDictionaries(m_columns);
}
