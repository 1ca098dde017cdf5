#include "Libs/Extensions/localization.h"
#include "Lists/Views/qk-document-table-model.h"
#include "Lists/list-actions-test-support.h"

#include <gtest/gtest.h>

using namespace listtest;

TEST(DocumentTableModel, TheMoneyColumnsCarryTheLibrarysCurrency)
{
    QKDocumentTableModel model;
    const int columns[] = {QKDocumentTableModel::amountColumn(), QKDocumentTableModel::taxColumn(),
                           QKDocumentTableModel::netColumn()};
    const QStringList formats {"Amount in %@", "Tax in %@", "Net in %@"};
    for (int i = 0; i < 3; ++i) {
        ASSERT_GE(columns[i], 0);
        EXPECT_FALSE(model.headerData(columns[i], Qt::Horizontal).toString().contains("EUR"));
    }
    model.setCurrency(QStringLiteral("EUR"));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(model.headerData(columns[i], Qt::Horizontal).toString(),
                  vqLocalizedFormat(formats.at(i), {QStringLiteral("EUR")}));
    EXPECT_EQ(vqLocalizedFormat("Amount in %@", {QStringLiteral("EUR")}), "Amount in EUR");
}

TEST(DocumentTableModel, EachColumnHasItsOwnIdAndRowsShowTheDocuments)
{
    const auto columns = QKDocumentTableModel::columns();
    QStringList ids;
    for (const auto &column : columns)
        ids.append(column.id);
    EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), ids.size());

    ListLibrary fixture;
    const Documents docs = fixture.addDocuments({{"Rail ticket"}, {"Hotel"}});
    QKDocumentTableModel model;
    model.setDocuments(docs);
    ASSERT_EQ(model.rowCount(), 2);
    const int title = int(ids.indexOf("title"));
    EXPECT_EQ(model.data(model.index(1, title)).toString(), "Hotel");
}
