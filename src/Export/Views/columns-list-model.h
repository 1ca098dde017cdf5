#pragma once

#include <QAbstractListModel>
#include <QPointer>

class ColumnsConfigViewModel;

// The column list of a ColumnsConfigViewModel as rows of a list view: the title (edited in
// place), a check box for "shown", and rows that move by dragging. Each edit goes through the
// view model, which hands the whole list to its owner once per edit. Main thread.
class ColumnsListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit ColumnsListModel(ColumnsConfigViewModel *columns, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    // A title set with its current text is passed on only when forceNextTitle() asked for it
    // (Return in the editor); leaving the editor without a change passes nothing on.
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;

    void forceNextTitle() { m_forceTitle = true; }

private:
    QPointer<ColumnsConfigViewModel> m_columns;
    bool m_forceTitle = false;
};
