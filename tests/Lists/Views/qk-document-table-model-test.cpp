#include "Database/CoreData/safe-array-controller.h"
#include "Libs/Extensions/localization.h"
#include "Lists/Views/qk-document-table-model.h"
#include "Lists/list-actions-test-support.h"

#include <QSignalSpy>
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
    fixture.addDocuments({{"Rail ticket"}, {"Hotel"}});
    const auto source = VqSafeArrayController::create(
        fixture.library->mainContext(), QStringLiteral("DocumentSchema"), std::nullopt,
        QList<platform::SortDescriptor> {platform::SortDescriptor(QStringLiteral("title"), false)});
    QKDocumentTableModel model;
    model.setSourceModel(source.get());
    ASSERT_EQ(model.rowCount(), 2);
    const int title = int(ids.indexOf("title"));
    EXPECT_EQ(model.data(model.index(1, title)).toString(), "Hotel");
}

TEST(DocumentTableModel, RowsFollowTheSourceAndAChangedRowRepaintsEveryColumn)
{
    ListLibrary fixture;
    fixture.addDocuments({{"Rail ticket"}, {"Hotel"}});
    const auto source = VqSafeArrayController::create(fixture.library->mainContext(),
                                                      QStringLiteral("DocumentSchema"));
    QKDocumentTableModel model;
    model.setSourceModel(source.get());
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    Q_EMIT source->dataChanged(source->index(1), source->index(1));
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.first().at(0).toModelIndex(), model.index(1, 0));
    EXPECT_EQ(changed.first().at(1).toModelIndex(), model.index(1, model.columnCount() - 1));

    fixture.addDocuments({{"Printer"}});
    source->vqForceLoad();
    EXPECT_EQ(model.rowCount(), 3);
    source->setContent({});
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(model.data(model.index(0, 0)).isValid());
    model.setSourceModel(nullptr);
    EXPECT_EQ(model.rowCount(), 0);
}
