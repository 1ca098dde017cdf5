/*
 * Tests what a document table shows when a model sits on top of a fetched array controller. A
 * library fixture is filled, a controller reads it in a given order, and the model takes that
 * controller through setSourceModel, so a model row is the source row of the same number. Headings
 * get their currency from setCurrency, apart from the rows. Cells are looked up by column id,
 * which is why the ids must differ.
 */
#include "Database/CoreData/safe-array-controller.h"
#include "Libs/Extensions/localization.h"
#include "Lists/Views/qk-document-table-model.h"
#include "Lists/list-actions-test-support.h"
#include "support/decimal-literal.h"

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
        // A lookup that failed would give a negative column, whose empty heading contains no EUR
        // and would let the next check pass.
        ASSERT_GE(columns[i], 0);
        EXPECT_FALSE(model.headerData(columns[i], Qt::Horizontal).toString().contains("EUR"));
    }
    model.setCurrency(QStringLiteral("EUR"));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(model.headerData(columns[i], Qt::Horizontal).toString(),
                  vqLocalizedFormat(formats.at(i), {QStringLiteral("EUR")}));
    // The headings above are compared with this helper's own output, so one result is also pinned
    // as plain text.
    EXPECT_EQ(vqLocalizedFormat("Amount in %@", {QStringLiteral("EUR")}), "Amount in EUR");
}

TEST(DocumentTableModel, EachColumnHasItsOwnIdAndRowsShowTheDocuments)
{
    const auto columns = QKDocumentTableModel::columns();
    QStringList ids;
    for (const auto &column : columns)
        ids.append(column.id);
    // A set drops duplicates: two columns with one id would leave it smaller than the list, and
    // indexOf would then find just the first of them.
    EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), ids.size());

    ListLibrary fixture;
    fixture.addDocuments({{"Rail ticket"}, {"Hotel"}});
    // Descending by title, so Rail ticket is row 0 and Hotel row 1. The source is declared before
    // the model, which gets a plain pointer to it, and so outlives it.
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
    // The source has one index per row, while the model spreads a row over several columns. A
    // change of source row 1 must come out as one signal from column 0 to the last column of row
    // 1.
    Q_EMIT source->dataChanged(source->index(1), source->index(1));
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.first().at(0).toModelIndex(), model.index(1, 0));
    EXPECT_EQ(changed.first().at(1).toModelIndex(), model.index(1, model.columnCount() - 1));

    fixture.addDocuments({{"Printer"}});
    // The model must follow a reload by itself: two rows become three without another
    // setSourceModel.
    source->vqForceLoad();
    EXPECT_EQ(model.rowCount(), 3);
    source->setContent({});
    EXPECT_EQ(model.rowCount(), 0);
    // Row 0 no longer exists, so the answer must be an invalid QVariant.
    EXPECT_FALSE(model.data(model.index(0, 0)).isValid());
    model.setSourceModel(nullptr);
    EXPECT_EQ(model.rowCount(), 0);
}

// Each money cell holds what its heading says: the columns titled in the library's currency
// hold amounts in it (a foreign document's converted values, blank without a conversion), and
// the document's own amount stands in its own column beside its currency.
TEST(DocumentTableModel, AmountsAreInTheCurrencyTheirHeadingNames)
{
    using testsupport::dec;
    ListLibrary fixture;
    fixture.settings()->setSCurrency(QStringLiteral("USD"));
    const auto amount = [](const char *text) { return QVariant::fromValue(dec(text)); };
    fixture.addDocuments({
        {"Hotel Berlin",
         {{"currencyCode", "EUR"},
          {"gross", amount("100")},
          {"tax", amount("19")},
          {"amount", amount("110")},
          {"exchangeRate", amount("1.1")}}},
        {"Printer", {{"currencyCode", "USD"}, {"gross", amount("50")}, {"tax", amount("5")}}},
        {"Train Zurich", {{"currencyCode", "CHF"}, {"gross", amount("80")}}},
    });
    const auto source = VqSafeArrayController::create(
        fixture.library->mainContext(), QStringLiteral("DocumentSchema"), std::nullopt,
        QList<platform::SortDescriptor> {platform::SortDescriptor(QStringLiteral("title"), true)});
    QKDocumentTableModel model;
    model.setSourceModel(source.get());
    model.setCurrency(QStringLiteral("USD"));
    ASSERT_EQ(model.rowCount(), 3);

    QStringList ids;
    for (const auto &column : QKDocumentTableModel::columns())
        ids.append(column.id);
    const auto cell = [&](int row, const char *id) {
        return model.data(model.index(row, int(ids.indexOf(QLatin1String(id))))).toString();
    };
    struct Row
    {
        const char *amount, *tax, *net, *gross, *currency;
    };
    // The library is in USD and titles sort ascending. Hotel Berlin has a stored amount of 110;
    // its tax is 19 × 1.1 = 20.90 and its net 110 − 20.90 = 89.10, while gross stays 100 EUR.
    // Printer has no stored amount, but it is in USD already, so its gross of 50 serves and net is
    // 50 − 5 = 45.
    const Row rows[] = {
        {"110.00", "20.90", "89.10", "100.00", "EUR"}, // Hotel Berlin
        {"50.00", "5.00", "45.00", "50.00", "USD"}, // Printer
        {"", "", "", "80.00", "CHF"}, // Train Zurich: never converted
    };
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(cell(row, "amount"), rows[row].amount);
        EXPECT_EQ(cell(row, "tax"), rows[row].tax);
        EXPECT_EQ(cell(row, "net"), rows[row].net);
        EXPECT_EQ(cell(row, "gross"), rows[row].gross);
        EXPECT_EQ(cell(row, "currency"), rows[row].currency);
    }
    // Setting the currency must leave this heading alone, as the column holds EUR, USD and CHF
    // values side by side.
    const int gross = int(ids.indexOf("gross"));
    EXPECT_FALSE(model.headerData(gross, Qt::Horizontal).toString().contains("USD"));
    EXPECT_EQ(model.data(model.index(0, gross), Qt::TextAlignmentRole).toInt(),
              int(Qt::AlignRight | Qt::AlignVCenter));
}
