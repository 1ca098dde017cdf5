// One selection change of a 100,000-document period as the dashboard turns it into the page's
// totals: the list's active documents, the previous period's fetch, the event's JSON, and the
// page's sums in cents of the same documents; against raw SQLite reading the same uids and
// amounts and summing them.
#include "Database/Schema/document-schema.h"
#include "Lists/qk-document-array-controller.h"
#include "Platform/Foundation/decimal.h"
#include "Platform/QebKit/qeb-numbers.h"
#include "Platform/Store/managed-object-context.h"
#include "Web/Vue/Dashboard/qk-dashboard-vue.h"
#include "Web/Vue/Plugins/bridge-payloads.h"
#include "support/bench-sqlite.h"
#include "support/ratio.h"
#include "support/temporary-store.h"

#include <QApplication>
#include <memory>
#include <sqlite3.h>

namespace {

// Two benchmarks total gross and net in cents over one generated store, and the goal in main sets
// the time of the first against the second. period() builds and saves that store on its first
// call, and both benchmarks share it. dashboardEmit goes through the list controller and the
// dashboard, flipping between all rows and none so that every pass changes the selection. rawSums
// opens the saved file on its own read-only connection and finds the columns by name. Both turn
// amounts into cents with centsOf, so that step costs them alike.
constexpr int documentCount = 100000;

bench::TemporaryStore &period()
{
    // Made on the first call and never deleted, so the returned reference stays valid for the
    // whole run.
    static bench::TemporaryStore *made = [] {
        auto *p = new bench::TemporaryStore;
        for (int n = 0; n < documentCount; ++n) {
            auto doc = vqInsertRecord<DocumentSchema>(*p->main, std::nullopt,
                                                      QStringLiteral("Invoice %1").arg(n));
            // Gross runs from 1.00 to 50.99 and tax from 0.00 to 6.99: n = 1500 gives 1600 / 100 =
            // 16.00 gross and 100 / 100 = 1.00 tax.
            doc->setGross(platform::Decimal(100 + n % 5000) / platform::Decimal(100));
            doc->setTax(platform::Decimal(n % 700) / platform::Decimal(100));
            doc->setDate(QDateTime(QDate(2026, 3, 1 + n % 28), QTime(12, 0)));
            doc->setCredit(n % 7 == 0);
        }
        // rawSums reads the file, not this context, so the records must be saved before the store
        // is handed out.
        p->main->save();
        return p;
    }();
    return *made;
}

// What the page does with the uids: the cents of gross and net of each named document.
struct Totals
{
    qint64 gross = 0;
    qint64 net = 0;
};

qint64 centsOf(const std::optional<platform::Decimal> &value)
{
    // An absent amount counts as 0, and so does one for which amountIntegerValue gives no number.
    return value ? platform::amountIntegerValue(*value).value_or(0) : 0;
}

void dashboardEmit(benchmark::State &state)
{
    bench::TemporaryStore &p = period();
    QKDocumentArrayController list;
    list.awakeFromNib();
    list.setManagedObjectContext(p.main);
    list.safeFetch();
    // Declared after the list, so it is destroyed first, while the controller it points to still
    // exists.
    QKDashboardVue dashboard;
    dashboard.setArrayController(&list);
    QList<int> rows;
    for (int row = 0; row < documentCount; ++row)
        rows.append(row);
    std::size_t bytes = 0;
    bool all = false;
    for (auto _ : state) {
        // The first pass selects all rows, the second none; the four iterations make two of each.
        all = !all;
        list.setSelectionIndexes(all ? rows : QList<int> {});
        const DashboardSelection selection = dashboard.currentSelection();
        const QString json
            = BridgeEmitDashboardSelectionChangedInfo {selection.items, selection.itemsPrevious,
                                                       selection.title}
                  .toJSONString();
        Totals totals;
        for (const auto &document : list.activeRecords()) {
            totals.gross += centsOf(document->gross());
            totals.net += centsOf(document->vqNet());
        }
        bytes = json.size();
        benchmark::DoNotOptimize(totals);
    }
    state.counters["bytes"] = double(bytes);
    dashboard.performCleanup();
    (void)p;
}

void rawSums(benchmark::State &state)
{
    bench::TemporaryStore &p = period();
    sqlite3 *db = nullptr;
    sqlite3_open_v2(p.url.toLocalFile().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const std::string table = bench::largestTable(db);
    const std::string sql = "SELECT * FROM \"" + table + "\"";
    for (auto _ : state) {
        sqlite3_stmt *rows = nullptr;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &rows, nullptr);
        // -1 means not found. The uid is the first column whose name contains "uid", gross the
        // last containing "gross", and tax needs the exact name.
        int uidColumn = -1, grossColumn = -1, taxColumn = -1;
        for (int c = 0; c < sqlite3_column_count(rows); ++c) {
            const std::string name = sqlite3_column_name(rows, c);
            if (name.find("uid") != std::string::npos && uidColumn < 0)
                uidColumn = c;
            if (name.find("gross") != std::string::npos)
                grossColumn = c;
            if (name == "tax" || name == "ztax")
                taxColumn = c;
        }
        QStringList uids;
        Totals totals;
        while (sqlite3_step(rows) == SQLITE_ROW) {
            if (uidColumn >= 0)
                uids.append(QString::fromUtf8(
                    reinterpret_cast<const char *>(sqlite3_column_text(rows, uidColumn))));
            // Reads the current row, so it must be called before the next step. A missing column,
            // a NULL or an unreadable text all give zero.
            const auto decimalAt = [&](int column) {
                if (column < 0 || sqlite3_column_type(rows, column) == SQLITE_NULL)
                    return platform::Decimal();
                return platform::Decimal::fromString(
                           std::string_view(
                               reinterpret_cast<const char *>(sqlite3_column_text(rows, column))))
                    .value_or(platform::Decimal());
            };
            const platform::Decimal gross = decimalAt(grossColumn);
            totals.gross += centsOf(gross);
            totals.net += centsOf(gross - decimalAt(taxColumn));
        }
        sqlite3_finalize(rows);
        benchmark::DoNotOptimize(totals);
        benchmark::DoNotOptimize(uids);
    }
    sqlite3_close(db);
}

// The fixed count becomes part of the benchmark's name, "dashboard-emit/iterations:4"; main's goal
// uses that name, so both change together.
BENCHMARK(dashboardEmit)->Name("dashboard-emit")->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(rawSums)->Name("raw-sums")->Unit(benchmark::kMillisecond)->Iterations(4);

} // namespace

int main(int argc, char **argv)
{
    // Must be set before the QApplication is constructed, which is when Qt picks its platform
    // plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return bench::runWithGoals(
        argc, argv,
        {{"dashboard-emit", "dashboard-emit/iterations:4", "raw-sums/iterations:4", "<=", 3.0}});
}
