#pragma once

#include "Lists/Views/qk-table-column-layout.h"

#include <QAbstractTableModel>
#include <memory>
#include <vector>

class DocumentSchema;

// The columns of the document table, one row per listed document: what each column shows,
// its saved id and the key its header sorts by. The amount, tax and net columns carry the
// library's currency in their titles ("Amount in EUR"). Main thread (the records are read
// there).
class QKDocumentTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    using Documents = std::vector<std::shared_ptr<DocumentSchema>>;

    explicit QKDocumentTableModel(QObject *parent = nullptr);

    // The columns in their model order, for the saved layout.
    static QList<QKTableColumnLayout::Column> columns();
    // The column numbers of the currency columns.
    static int amountColumn();
    static int taxColumn();
    static int netColumn();

    void setDocuments(Documents documents);
    const Documents &documents() const { return m_documents; }
    // The library's currency code for the titles of the amount, tax and net columns; none
    // keeps the plain titles.
    void setCurrency(const std::optional<QString> &currency);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    Documents m_documents;
    std::optional<QString> m_currency;
};
