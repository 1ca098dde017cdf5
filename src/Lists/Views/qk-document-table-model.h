#pragma once

#include "Lists/Views/qk-table-column-layout.h"

#include <QAbstractTableModel>
#include <QList>
#include <QPersistentModelIndex>
#include <QPointer>
#include <optional>

class VqSafeArrayController;

// The columns of the document table over the rows of an array controller (its arranged
// objects, row for row): what each column shows, its saved id and the key its header sorts
// by. The amount, tax and net columns carry the library's currency in their titles ("Amount
// in EUR"). A cell reads only its own row's record, so a screen of rows costs a screen of
// records however long the list. Rows follow the controller's resets, inserts, removals,
// moves and layout changes; a changed row repaints in every column. The model does not sort:
// the header's sort goes to the controller. Main thread (the records are read there).
class QKDocumentTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit QKDocumentTableModel(QObject *parent = nullptr);

    // Held weakly; none shows no rows.
    void setSourceModel(VqSafeArrayController *source);
    VqSafeArrayController *sourceModel() const { return m_source.data(); }

    // The columns in their model order, for the saved layout.
    static QList<QKTableColumnLayout::Column> columns();
    // The column numbers of the currency columns.
    static int amountColumn();
    static int taxColumn();
    static int netColumn();

    // The library's currency code for the titles of the amount, tax and net columns; none
    // keeps the plain titles.
    void setCurrency(const std::optional<QString> &currency);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    void beginLayoutChange();
    void endLayoutChange();

    QPointer<VqSafeArrayController> m_source;
    QList<QMetaObject::Connection> m_connections;
    std::optional<QString> m_currency;
    // During a layout change of the source: our persistent indexes, and the source row and
    // our column of each.
    QModelIndexList m_layoutFrom;
    QList<QPair<QPersistentModelIndex, int>> m_layoutRows;
};
