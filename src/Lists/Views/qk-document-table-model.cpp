/*
 * Presents an array controller's records as a flat table: a fixed list of column descriptions
 * supplies each cell's text, header title and sort key, and the rows are read straight from the
 * controller's arranged objects, with no copy kept here. Since rowCount() answers from the
 * controller at once, its about-to-change and changed signals are passed on in matching pairs
 * around each change. setSourceModel() makes those connections; a layout change also goes through
 * beginLayoutChange() and endLayoutChange(), which carry persistent indexes across. A missing
 * value comes out of the text functions as nullopt and shows as an empty cell.
 */
#include "Lists/Views/qk-document-table-model.h"

#include "Cocoa/qk-transformers.h"
#include "Database/CoreData/safe-array-controller.h"
#include "Database/Schema/document-display-formats.h"
#include "Database/Schema/document-schema.h"
#include "Libs/Extensions/localization.h"

#include <functional>

namespace {

using Text = std::function<std::optional<QString>(const DocumentSchema &)>;

// The date as the list rows and the info panel write it.
std::optional<QString> shortDate(const std::optional<QDateTime> &date)
{
    if (!date)
        return std::nullopt;
    return QKShortDateTransformer::stringFromDate(date);
}

// The amount in the interface's money format, or with two places where none is installed.
std::optional<QString> money(const std::optional<platform::Decimal> &amount)
{
    if (!amount)
        return std::nullopt;
    if (const std::shared_ptr<DocumentDisplayFormats> formats = documentDisplayFormats().get()) {
        const QString text = formats->amountText(amount);
        if (!text.isEmpty())
            return text;
    }
    // Rounding leaves at most two decimals, so the count of zeros to add does not go below none:
    // 12 becomes 12.00, 12.5 has one decimal and gains one zero for 12.50, and 12.34 gains none.
    QString text = amount->rounded(2, platform::Decimal::RoundingMode::plain).toString();
    const qsizetype point = text.indexOf(u'.');
    if (point < 0)
        text += QStringLiteral(".00");
    else
        text += QString(2 - (text.size() - point - 1), u'0');
    return text;
}

// One column's description. The id is what saved layouts and first widths refer to, so it must
// stay stable while the position may change; an empty sortKey means the column names no key to
// sort by.
struct TableColumn
{
    QString id;
    QString title; // localisation key; the library's currency columns' is a format with the code
    QString sortKey;
    // Handed on with the sort key: true picks the localized comparison in the sort descriptor,
    // false the standard one.
    bool localizedCompare;
    bool money;
    Text text;
};

const QList<TableColumn> &tableColumns()
{
    // The order here is the model's column numbering, 0 for date to 11 for tags. Two columns may
    // share a key, as amount and gross do, and a search by key then meets amount first.
    static const QList<TableColumn> all {
        {"date", "list.sort.date", "date", false, false,
         [](const DocumentSchema &d) { return shortDate(d.date()); }},
        {"title", "report.title", "title", true, false,
         [](const DocumentSchema &d) { return d.title(); }},
        {"contact", "list.sort.provider", "vqContact.title", true, false,
         [](const DocumentSchema &d) { return d.vqContactTitle(); }},
        {"category", "list.sort.category", "vqCategory.title", true, false,
         [](const DocumentSchema &d) { return d.vqCategoryTitle(); }},
        {"reference", "list.column.reference", "name", true, false,
         [](const DocumentSchema &d) { return d.name(); }},
        // The columns titled in the library's currency hold amounts in it: a foreign-currency
        // document's converted values, blank where it has no exchange rate.
        {"amount", "Amount in %@", "gross", false, true,
         [](const DocumentSchema &d) { return money(d.amountNormalized()); }},
        {"tax", "Tax in %@", "tax", false, true,
         [](const DocumentSchema &d) { return money(d.taxNormalized()); }},
        {"net", "Net in %@", QString(), false, true,
         [](const DocumentSchema &d) { return money(d.vqNetNormalized()); }},
        // The document's own amount, beside its currency.
        {"gross", "list.column.gross", "gross", false, true,
         [](const DocumentSchema &d) { return money(d.vqGross()); }},
        {"currency", "list.sort.currency", "currencyCode", true, false,
         [](const DocumentSchema &d) { return d.vqReadCurrencyCode(); }},
        {"paymentDate", "list.sort.paymentDate", "paymentDate", false, false,
         [](const DocumentSchema &d) { return shortDate(d.vqPaymentDate()); }},
        {"tags", "list.column.tags", QString(), false, false,
         [](const DocumentSchema &d) -> std::optional<QString> {
             return d.vqTagsAsCommaSeparatedString();
         }},
    };
    return all;
}

// Looks a column number up by id, so that callers don't depend on the order of the list; -1 when
// no column has it.
int columnWithId(const QString &id)
{
    const QList<TableColumn> &all = tableColumns();
    for (int column = 0; column < all.size(); ++column) {
        if (all.at(column).id == id)
            return column;
    }
    return -1;
}

} // namespace

QKDocumentTableModel::QKDocumentTableModel(QObject *parent) : QAbstractTableModel(parent) { }

QList<QKTableColumnLayout::Column> QKDocumentTableModel::columns()
{
    QList<QKTableColumnLayout::Column> described;
    for (const TableColumn &column : tableColumns())
        described.append({column.id, column.sortKey, column.localizedCompare});
    return described;
}

int QKDocumentTableModel::amountColumn()
{
    return columnWithId(QStringLiteral("amount"));
}

int QKDocumentTableModel::taxColumn()
{
    return columnWithId(QStringLiteral("tax"));
}

int QKDocumentTableModel::netColumn()
{
    return columnWithId(QStringLiteral("net"));
}

void QKDocumentTableModel::setSourceModel(VqSafeArrayController *source)
{
    // The whole switch sits inside one reset: the old source's connections go first, or its later
    // changes would still move rows here, and the views drop their indexes before the rows are
    // those of the new source.
    beginResetModel();
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_source = source;
    if (source) {
        using Source = VqSafeArrayController;
        // True for a change below an item, which this flat table leaves out. The begin and end
        // handlers make the same test, so a begin is not left without its end.
        const auto rows = [](const QModelIndex &parent) { return parent.isValid(); };
        m_connections = {
            connect(source, &Source::modelAboutToBeReset, this, [this] { beginResetModel(); }),
            connect(source, &Source::modelReset, this, [this] { endResetModel(); }),
            connect(source, &Source::rowsAboutToBeInserted, this,
                    [this, rows](const QModelIndex &parent, int first, int last) {
                        if (!rows(parent))
                            beginInsertRows({}, first, last);
                    }),
            connect(source, &Source::rowsInserted, this,
                    [this, rows](const QModelIndex &parent) {
                        if (!rows(parent))
                            endInsertRows();
                    }),
            connect(source, &Source::rowsAboutToBeRemoved, this,
                    [this, rows](const QModelIndex &parent, int first, int last) {
                        if (!rows(parent))
                            beginRemoveRows({}, first, last);
                    }),
            connect(source, &Source::rowsRemoved, this,
                    [this, rows](const QModelIndex &parent) {
                        if (!rows(parent))
                            endRemoveRows();
                    }),
            connect(source, &Source::rowsAboutToBeMoved, this,
                    [this](const QModelIndex &, int first, int last, const QModelIndex &,
                           int destination) { beginMoveRows({}, first, last, {}, destination); }),
            connect(source, &Source::rowsMoved, this, [this] { endMoveRows(); }),
            connect(source, &Source::layoutAboutToBeChanged, this, [this] { beginLayoutChange(); }),
            connect(source, &Source::layoutChanged, this, [this] { endLayoutChange(); }),
            // The source has one column; its changed rows change in all of ours.
            connect(source, &Source::dataChanged, this,
                    [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                        // An invalid corner names no rows and is passed over; a change in source
                        // row 3 goes out as cells (3, 0) to (3, 11).
                        if (topLeft.isValid() && bottomRight.isValid())
                            Q_EMIT dataChanged(index(topLeft.row(), 0),
                                               index(bottomRight.row(), columnCount() - 1));
                    }),
        };
    }
    endResetModel();
}

// Our persistent indexes (the view's selection and current cell among them) follow their
// source rows; the column is ours.
void QKDocumentTableModel::beginLayoutChange()
{
    // Sent before the list is read, since a selection model makes its persistent indexes in answer
    // to this signal and they have to be in the list too.
    Q_EMIT layoutAboutToBeChanged();
    m_layoutFrom = persistentIndexList();
    m_layoutRows.clear();
    // The source keeps these row indexes current while it reorders, so a cell at (2, 5) here whose
    // record moves to row 7 comes back as (7, 5).
    for (const QModelIndex &ours : std::as_const(m_layoutFrom))
        m_layoutRows.append({QPersistentModelIndex(m_source->index(ours.row(), 0)), ours.column()});
}

void QKDocumentTableModel::endLayoutChange()
{
    QModelIndexList moved;
    // A record that is gone gives an invalid index, which keeps both lists the same length, as
    // changePersistentIndexList() needs, and invalidates the old cell's index.
    for (const auto &[row, column] : std::as_const(m_layoutRows))
        moved.append(row.isValid() ? index(row.row(), column) : QModelIndex());
    // Done before layoutChanged(), as the views read their persistent indexes again on that
    // signal.
    changePersistentIndexList(m_layoutFrom, moved);
    m_layoutFrom.clear();
    m_layoutRows.clear();
    Q_EMIT layoutChanged();
}

void QKDocumentTableModel::setCurrency(const std::optional<QString> &currency)
{
    m_currency = currency;
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

int QKDocumentTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_source ? 0 : int(m_source->arrangedObjects().size());
}

int QKDocumentTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(tableColumns().size());
}

QVariant QKDocumentTableModel::data(const QModelIndex &index, int role) const
{
    // With no source rowCount() is 0, so this return also keeps m_source from being used below
    // when it is null.
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    const TableColumn &column = tableColumns().at(index.column());
    if (role == Qt::TextAlignmentRole)
        return column.money ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    if (role != Qt::DisplayRole)
        return {};
    // A record of another class shows as blank cells.
    const auto *document = dynamic_cast<const DocumentSchema *>(
        m_source->arrangedObjects().at(std::size_t(index.row())).get());
    return document ? column.text(*document).value_or(QString()) : QString();
}

Qt::ItemFlags QKDocumentTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled;
}

QVariant QKDocumentTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return QAbstractTableModel::headerData(section, orientation, role);
    const TableColumn &column = tableColumns().at(section);
    // Amounts line up at the right, titles over them.
    if (role == Qt::TextAlignmentRole && column.money)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // With EUR, "Amount in %@" reads "Amount in EUR"; with no currency the amount column looks up
    // list.column.amount instead.
    if (column.title.contains(u"%@")) {
        // Without a library the plain title, as the layout names it.
        if (!m_currency)
            return vqLocalized(QStringLiteral("list.column.") + column.id);
        return vqLocalizedFormat(column.title, {*m_currency});
    }
    return vqLocalized(column.title);
}
