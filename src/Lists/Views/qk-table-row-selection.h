#pragma once

#include <QItemSelectionModel>
#include <QPointer>

// One selection of rows seen through two models with the same rows: the array controller's
// selection (`shared`, over its one-column list) and a selection over a table of many columns
// showing those rows. A change on either side is copied to the other as whole rows, the
// current row with it, so that selecting in the table selects in the controller (and the
// info panel and actions see it) and a selection made by the controller shows in the table.
// Both models must keep their rows equal (the table mirrors the list). Main thread only.
class QKTableRowSelection : public QObject
{
    Q_OBJECT
public:
    QKTableRowSelection(QItemSelectionModel *shared, QAbstractItemModel *table,
                        QObject *parent = nullptr);

    // The selection to give the table view; owned by this object.
    QItemSelectionModel *tableSelection() { return m_table; }
    // Copies the shared selection to the table, for a change made with its signals blocked.
    void showSharedSelection();

private:
    void shareTableSelection();
    void follow(const QItemSelectionModel &from, QItemSelectionModel &to);
    static void copy(const QItemSelectionModel &from, QItemSelectionModel &to);

    QPointer<QItemSelectionModel> m_shared;
    QItemSelectionModel *m_table; // a child of this object
    bool m_copying = false;
};
