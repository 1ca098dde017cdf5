#pragma once

#include "Lists/Views/qk-document-list-view-controller.h"
#include "Lists/Views/qk-table-column-layout.h"

#include <QPointer>

class QKDocumentTableModel;
class QKTableRowSelection;

// The document list as a table of columns: everything of the list (node, search, selection,
// actions, context menu, detail beside it) over the same array controller, whose rows and
// selection the table shares. The amount, tax and net columns carry the library's currency;
// the columns' widths, visibility and order and the header's sort are saved under
// `columnConfigKey` and `sortConfigKey` and restored when the table is made, and a click on
// a header sorts the array controller (in the store) instead of the list's sort field.
// Without a library the titles stay plain and nothing is restored or saved. Main thread only.
class QKDocumentTableViewController : public QKDocumentListViewController
{
    Q_OBJECT
public:
    explicit QKDocumentTableViewController(std::shared_ptr<QKFolvaraLibrary> library = nullptr,
                                           QObject *parent = nullptr);
    ~QKDocumentTableViewController() override;

    bool restoresSortFromDefaults() const override { return false; }
    QList<platform::SortDescriptor> sortDescriptors() override;
    // The sort menu works on the header's sort: the field's column gets the indicator (a
    // field without a column sorts without one).
    QString sortByField() const override;
    void setSortByField(const QString &field) override;
    bool sortAscending() const override;
    void setSortAscending(bool ascending) override;

    const QString &columnConfigKey() const { return m_columnConfigKey; }
    const QString &sortConfigKey() const { return m_sortConfigKey; }
    QKDocumentTableModel *tableModel() const { return m_model; }
    // None before the view is loaded and without a library.
    QKTableColumnLayout *columnLayout() const { return m_layout; }

    void performDeinit() override;

protected:
    QWidget *loadView() override;
    void setupTableModel(QKDocumentListTableView *table) override;

private:
    void awakeTable(QKDocumentListTableView *table);
    void applySort(const QList<QKTableColumnLayout::Sort> &sort);
    void sortBy(const QString &key, bool ascending);

    QString m_columnConfigKey = QStringLiteral("QKDocumentTableView.columnConfig");
    QString m_sortConfigKey = QStringLiteral("QKDocumentTableView.sortConfig");
    QKDocumentTableModel *m_model = nullptr; // a child of the controller
    QPointer<QKTableRowSelection> m_rowSelection;
    QPointer<QKTableColumnLayout> m_layout;
    QList<platform::SortDescriptor> m_sort;
};
