#pragma once

#include <QFrame>

class ColumnsConfigViewModel;
class ColumnsListModel;
class QListView;

// The column list editor: one row per column with a check box for "shown", a title edited in
// place (Return passes it on, leaving the field passes it on only when it changed) and a drag
// handle; rows are reordered by dragging. In a rounded box in the control background colour.
class ColumnsConfigView : public QFrame
{
    Q_OBJECT
public:
    explicit ColumnsConfigView(ColumnsConfigViewModel *columns, QWidget *parent = nullptr);

    QListView *listView() const { return m_list; }
    ColumnsListModel *listModel() const { return m_model; }

private:
    QListView *m_list;
    ColumnsListModel *m_model;
};
