// The export's writers over 10,000 documents of an open library (CSV, JSON and XLSX, each
// through the exporter as the user runs it), each against a plain loop that reads the same
// rows with a raw SQLite query and writes them; and the joined PDF of 200 documents against
// "mutool merge" of the same files.
#include "Cocoa/qk-transformers.h"
#include "Database/CoreData/context-helpers.h"
#include "Database/Schema/document-display-formats.h"
#include "Database/Schema/document-schema.h"
#include "Database/Storage/storage-system.h"
#include "Export/json-export.h"
#include "Export/pdf-export.h"
#include "Export/qk-export.h"
#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/uid.h"
#include "Platform/Document/document-controller.h"
#include "Platform/Foundation/local-time.h"
#include "Platform/PDF/pdf-document.h"
#include "Platform/QebKit/qeb-numbers.h"
#include "Platform/Store/persistent-store-coordinator.h"
#include "Platform/Store/persistent-store.h"
#include "support/bench-home.h"
#include "support/ratio.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <sqlite3.h>
#include <string>
#include <xlsxwriter.h>

namespace {

// Both sides of the three table exports walk this many rows. The fill loop cycles its values by
// remainder, so 1,000 of the 10,000 documents get a second currency and each of the four titles
// occurs 2,500 times.
constexpr int documentCount = 10000;
constexpr int pdfCount = 200;

// The members depend on one another in order of declaration. They are destroyed in reverse, so the
// exporter, the library and the controller let go of the store before the temporary folder that
// holds it is removed.
struct Fixture
{
    QTemporaryDir folder;
    std::unique_ptr<platform::DocumentController> controller;
    std::shared_ptr<QKFolvaraLibrary> library;
    std::shared_ptr<QKExport> exporter;
    QKExport::Documents documents;
    // The raw queries open this file on a connection of their own, so they see a document only
    // once the library's context has saved it.
    QString storePath;
    QStringList pdfFiles;
    // The same bytes as the files in pdfFiles, entry for entry: the program's writer takes them
    // from memory, while mutool gets the paths.
    QList<QByteArray> pdfData;
};

// Builds blank A4 pages (595 by 842 points), inserting each at index i so that it lands at the
// end. If the document cannot be turned into bytes, the result is an empty array.
QByteArray pdfOfPages(int count)
{
    platform::PDFDocument document;
    for (int i = 0; i < count; ++i)
        document.insertPage(std::make_shared<platform::PDFPage>(
                                platform::PDFPageContent::blank(QRectF(0, 0, 595, 842))),
                            i);
    return document.dataRepresentation().value_or(QByteArray());
}

// The first call builds the whole library and later calls return the same object. It needs a
// running QCoreApplication, because it serves events while the library opens, and main calls it
// ahead of the benchmarks so that none of them times the setup.
Fixture &fixture()
{
    static Fixture f = [] {
        Fixture made;
        const QString libraryFolder = made.folder.path() + QStringLiteral("/Bench.folvara-space");
        QDir().mkpath(libraryFolder);
        // The info file has to be in the folder before the controller is asked to open it as a
        // library.
        VqStorageSystem creator(QUrl::fromLocalFile(libraryFolder));
        creator.setFileExtension(VqStorage::defaultFileExtension.toString());
        creator.writeNewInfoFile(vqUUID(), vqUUID(), std::nullopt);
        made.controller = std::make_unique<platform::DocumentController>(
            [](const QUrl &, const QString &) { return std::make_shared<QKFolvaraLibrary>(); });
        // The callback has to run before openDocument returns. While made.library is null the wait
        // below ends at once and the check after it exits the program; a document of another type
        // also leaves it null through the cast.
        made.controller->openDocument(
            QUrl::fromLocalFile(libraryFolder), false,
            [&](std::shared_ptr<platform::Document> document, bool, std::exception_ptr) {
                made.library = std::dynamic_pointer_cast<QKFolvaraLibrary>(document);
            });
        QElapsedTimer waited;
        waited.start();
        // No event loop is running yet, so the events that the opening library needs are served
        // here, in slices of at most 50 ms and for no more than about a minute.
        while (made.library && made.library->libraryState() != LibraryState::ready
               && waited.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (!made.library || made.library->libraryState() != LibraryState::ready) {
            std::fprintf(stderr, "the library did not open\n");
            std::exit(2);
        }
        made.exporter = std::make_shared<QKExport>(made.library);
        const auto moc = made.library->mainContext();
        // The quotes, the semicolon and the line break make the writers do their quoting and
        // escaping work; plain words alone would leave those branches untimed.
        const char *titles[]
            = {"Office chair", "Train ticket \"Berlin\"", "Hosting; monthly", "Fuel\nstation"};
        // Every cell of the exported columns holds a value: the documents are in the library's
        // currency, every tenth in another one with its converted amount and rate.
        QString home;
        const platform::Decimal rate = *platform::Decimal::fromString(std::string_view("0.9"));
        for (int i = 0; i < documentCount; ++i) {
            const auto record = std::dynamic_pointer_cast<DocumentSchema>(
                moc->insertNewObject(u"DocumentSchema"));
            if (home.isEmpty())
                home = record->defaultCurrencyCode();
            // Runs from 100.00 to 999.99. For i = 1234 the whole part is 100 + 334 and the cents
            // are 34, which gives 434.34. The division is done in Decimal, so the cents stay
            // exact.
            const platform::Decimal gross = platform::Decimal(100 + i % 900)
                + platform::Decimal(i % 100) / platform::Decimal(100);
            record->setValue(u"uid", vqUUID());
            record->setValue(u"title", QString::fromUtf8(titles[i % 4]));
            record->setValue(u"notes", QStringLiteral("paid by card"));
            record->setValue(u"gross", QVariant::fromValue(gross));
            record->setValue(u"tax", QVariant::fromValue(platform::Decimal(19)));
            // The day stays within 1 to 28, so it exists in every month, February included. For i
            // = 29 this gives 2 June 2024.
            record->setValue(u"date", QDateTime(QDate(2024, 1 + i % 12, 1 + i % 28), QTime(12, 0)));
            // Picks i = 9, 19, 29 and so on. For i = 9 the gross is 109.09, and at the rate of 0.9
            // the converted 98.181 is stored as 98.18. The other currency is CHF unless the
            // library itself uses CHF, so the two always differ.
            if (i % 10 == 9) {
                record->setValue(u"currencyCode",
                                 home == u"CHF" ? QStringLiteral("EUR") : QStringLiteral("CHF"));
                record->setValue(u"exchangeRate", QVariant::fromValue(rate));
                record->setValue(u"amount", QVariant::fromValue(platform::twoDigits(gross * rate)));
            } else {
                // No amount or rate is set here, yet checkFilledCells requires the exported amount
                // column to hold a value for these documents too.
                record->setValue(u"currencyCode", home);
            }
        }
        // Must come before any raw query: the separate SQLite connection reads what is in the
        // store, not the objects still pending in this context.
        vqSaveAndHandleError(*moc);
        for (const auto &record : vqFetch(*moc, QStringLiteral("DocumentSchema"), std::nullopt))
            made.documents.push_back(std::dynamic_pointer_cast<DocumentSchema>(record));
        made.storePath
            = moc->persistentStoreCoordinator()->persistentStores().front()->url().toLocalFile();

        // One two-page document serves as all 200 inputs, 400 pages together. QByteArray shares
        // its buffer between copies, so the list in memory does not hold the bytes 200 times.
        const QByteArray pdf = pdfOfPages(2);
        QDir().mkpath(made.folder.path() + QStringLiteral("/pdfs"));
        for (int i = 0; i < pdfCount; ++i) {
            const QString path = made.folder.path() + QStringLiteral("/pdfs/%1.pdf").arg(i);
            // The file object ends with each turn of the loop, which flushes and closes the file
            // before mutool reads it.
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write(pdf);
            made.pdfFiles.append(path);
            made.pdfData.append(pdf);
        }
        return made;
    }();
    return f;
}

QString out(const char *name)
{
    return fixture().folder.path() + QLatin1Char('/') + QString::fromLatin1(name);
}

// The raw rows: the same documents read straight from the store with one query.
template<class Row>
void forEachRawRow(Row &&row)
{
    // Opening, looking up the names and closing happen on each call, so they are part of every
    // reference timing. Read-only mode keeps the query from changing the library's store.
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(fixture().storePath).constData(), &db, SQLITE_OPEN_READONLY,
                    nullptr);
    // The table and columns of the attributes, as the store recorded them.
    QString table;
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT Z_TABLE FROM Z_ENTITY WHERE Z_NAME = 'DocumentSchema'", -1,
                       &statement, nullptr);
    if (sqlite3_step(statement) == SQLITE_ROW)
        table
            = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    QStringList columns;
    // This order fixes the column numbers for all consumers: 0 date, 1 title, 2 notes, 3 currency,
    // 4 gross, 5 tax. The CSV header, the JSON keys and the two number cells of the XLSX reference
    // rely on it, so a change here has to be made there too.
    for (const char *name : {"date", "title", "notes", "currencyCode", "gross", "tax"}) {
        // An attribute may be recorded under the base entity or under the document's own, so both
        // are searched and the first hit is taken. SQLITE_STATIC is enough for the bound name
        // because a string literal outlives the statement.
        sqlite3_prepare_v2(db,
                           "SELECT Z_COLUMN FROM Z_ATTRIBUTE WHERE Z_NAME = ? AND Z_ENTITY IN "
                           "('BaseSchema', 'DocumentSchema')",
                           -1, &statement, nullptr);
        sqlite3_bind_text(statement, 1, name, -1, SQLITE_STATIC);
        if (sqlite3_step(statement) == SQLITE_ROW)
            columns.append(QString::fromUtf8(
                reinterpret_cast<const char *>(sqlite3_column_text(statement, 0))));
        sqlite3_finalize(statement);
    }
    // SQL cannot bind names as parameters, so they are joined into the text in double quotes:
    // columns A and B of table T give SELECT "A", "B" FROM "T".
    const QByteArray sql = (QStringLiteral("SELECT \"") + columns.join(QStringLiteral("\", \""))
                            + QStringLiteral("\" FROM \"") + table + QStringLiteral("\""))
                               .toUtf8();
    sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr);
    // The callback gets the live statement, positioned on one row. It must copy what it needs,
    // since the next step replaces that row.
    while (sqlite3_step(statement) == SQLITE_ROW)
        row(statement);
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

// Turns a NULL cell into an empty string so that callers can loop to the terminator without a
// check. SQLite owns the returned memory and converts numbers to text; the pointer holds only
// until the statement moves on.
const char *text(sqlite3_stmt *statement, int column)
{
    const unsigned char *value = sqlite3_column_text(statement, column);
    return value ? reinterpret_cast<const char *>(value) : "";
}

void BM_ExportCSVOurs(benchmark::State &state)
{
    for (auto _ : state)
        fixture().exporter->exportCSV(fixture().documents, QUrl::fromLocalFile(out("ours.csv")));
}

void BM_ExportCSVReference(benchmark::State &state)
{
    for (auto _ : state) {
        std::string bytes = "\"Date\";\"Title\";\"Note\";\"Currency\";\"Amount\";\"Tax\"\n";
        forEachRawRow([&](sqlite3_stmt *row) {
            for (int c = 0; c < 6; ++c) {
                bytes += c ? ";\"" : "\"";
                for (const char *p = text(row, c); *p; ++p) {
                    // Inside a quoted cell a quote is written twice, so Train ticket "Berlin"
                    // becomes "Train ticket ""Berlin""". Semicolons and line breaks need no
                    // change, as each cell is quoted.
                    if (*p == '"')
                        bytes += '"';
                    bytes += *p;
                }
                bytes += '"';
            }
            bytes += '\n';
        });
        // WriteOnly truncates, so each iteration writes a whole new file, and the close at the end
        // of the loop body falls within the timed part.
        QFile file(out("reference.csv"));
        file.open(QIODevice::WriteOnly);
        file.write(bytes.data(), qint64(bytes.size()));
    }
}

void BM_ExportJSONOurs(benchmark::State &state)
{
    for (auto _ : state)
        exportJSON(fixture().documents, QUrl::fromLocalFile(out("ours.json")));
}

void BM_ExportJSONReference(benchmark::State &state)
{
    static const char *keys[] = {"date", "title", "notes", "currencyCode", "gross", "tax"};
    for (auto _ : state) {
        std::string bytes = "[";
        bool first = true;
        forEachRawRow([&](sqlite3_stmt *row) {
            // The flag lives outside the callback, so the comma goes before each object except the
            // first and none is left before the closing bracket.
            bytes += first ? "{" : ",{";
            first = false;
            for (int c = 0; c < 6; ++c) {
                bytes += c ? ",\"" : "\"";
                bytes += keys[c];
                bytes += "\":\"";
                for (const char *p = text(row, c); *p; ++p) {
                    if (*p == '"' || *p == '\\')
                        bytes += '\\';
                    // A raw line break is not allowed inside a JSON string. The two characters of
                    // the escape replace it, and the continue keeps the byte itself from being
                    // appended as well.
                    if (*p == '\n') {
                        bytes += "\\n";
                        continue;
                    }
                    bytes += *p;
                }
                bytes += '"';
            }
            bytes += '}';
        });
        bytes += ']';
        QFile file(out("reference.json"));
        file.open(QIODevice::WriteOnly);
        file.write(bytes.data(), qint64(bytes.size()));
    }
}

void BM_ExportXLSXOurs(benchmark::State &state)
{
    for (auto _ : state)
        fixture().exporter->exportXLS(fixture().documents, QUrl::fromLocalFile(out("ours.xlsx")),
                                      0);
}

void BM_ExportXLSXReference(benchmark::State &state)
{
    for (auto _ : state) {
        lxw_workbook *workbook = workbook_new(QFile::encodeName(out("reference.xlsx")).constData());
        lxw_worksheet *sheet = workbook_add_worksheet(workbook, nullptr);
        lxw_format *number = workbook_add_format(workbook);
        format_set_num_format(number, "#,##0.00");
        // Row 0 is left blank, where a header would stand, so the documents fill rows 1 to 10,000.
        lxw_row_t r = 1;
        forEachRawRow([&](sqlite3_stmt *row) {
            for (int c = 0; c < 4; ++c)
                worksheet_write_string(sheet, r, lxw_col_t(c), text(row, c), nullptr);
            worksheet_write_number(sheet, r, 4, sqlite3_column_double(row, 4), number);
            worksheet_write_number(sheet, r, 5, sqlite3_column_double(row, 5), number);
            ++r;
        });
        // libxlsxwriter assembles and writes the file in this call and then frees the workbook
        // with its sheet and format, so the call belongs inside the timed loop.
        workbook_close(workbook);
    }
}

void BM_ExportJoinedPDFOurs(benchmark::State &state)
{
    for (auto _ : state)
        writeJoinedPDF(QUrl::fromLocalFile(out("ours.pdf")), fixture().pdfData, false);
}

void BM_ExportJoinedPDFReference(benchmark::State &state)
{
    for (auto _ : state) {
        QProcess mutool;
        mutool.start(
            QStringLiteral("mutool"),
            QStringList {QStringLiteral("merge"), QStringLiteral("-o"), out("reference.pdf")}
                + fixture().pdfFiles);
        // A program that cannot start also makes waitForFinished return false, so a missing mutool
        // ends up here. The exit code is read only after the process has finished.
        if (!mutool.waitForFinished(120000) || mutool.exitCode() != 0) {
            state.SkipWithError("mutool merge did not run");
            // SkipWithError does not leave a range-based loop by itself.
            break;
        }
    }
}

// The display formats the program installs at start-up, so that the exported texts are made
// as the user gets them.
class Formats final : public DocumentDisplayFormats
{
public:
    QString amountText(const std::optional<platform::Decimal> &amount) const override
    {
        return QKAmountTransformer::stringFromAmount(amount);
    }
    QString shortDateText(const std::optional<QDateTime> &date) const override
    {
        return QKShortDateTransformer::stringFromDate(date);
    }
};

// The date and money cells of the exported rows must all hold values, or the ratios time
// empty cells.
void checkFilledCells()
{
    const auto &made = fixture();
    static const QStringList filled {"date", "currency", "gross", "taxNorm", "netNorm", "amount"};
    QList<int> checked; // positions among the visible columns
    // Counts visible columns only, because the row values are indexed that way: with a hidden
    // column between date and gross, gross is at 1 and not at 2.
    int position = 0;
    for (const QVariant &entry : made.exporter->exportColumns()) {
        const QVariantMap column = entry.toMap();
        if (column.value(QStringLiteral("hidden")).toBool())
            continue;
        if (filled.contains(column.value(QStringLiteral("id")).toString()))
            checked.append(position);
        ++position;
    }
    int empty = 0;
    for (const auto &document : made.documents) {
        // A document without values yields an empty list, whose cells then read as invalid and
        // count as empty, so it fails the check instead of passing unseen.
        const QVariantList values = made.exporter->columnValues(*document).value_or(QVariantList());
        for (const int c : checked) {
            const QVariant value = values.value(c);
            // A Decimal counts as filled whatever its text conversion gives; other types count as
            // empty when their text is empty.
            empty += value.metaType() != QMetaType::fromType<platform::Decimal>()
                && value.toString().isEmpty();
        }
    }
    std::printf("export columns: %d visible, %lld date and money columns, %d of their cells "
                "empty in %d rows\n",
                position, static_cast<long long>(checked.size()), empty,
                int(made.documents.size()));
    // Comparing the sizes catches a column that was renamed or hidden, which would otherwise just
    // drop out of the check.
    if (checked.size() != filled.size() || empty > 0) {
        std::fprintf(stderr, "the exported rows have empty cells\n");
        std::exit(2);
    }
}

} // namespace

int main(int argc, char **argv)
{
    platform::pinLocalTimeZoneFile(); // as the program's start does
    const bench::BenchHome home;
    QCoreApplication app(argc, argv);
    // Has to be in place before checkFilledCells and the benchmarks ask for column texts.
    documentDisplayFormats().set(std::make_shared<Formats>());
    fixture();
    checkFilledCells();
    // The minimum time becomes part of the registered name as "/min_time:2.000". The goals below
    // look the results up by that full name, so a change here must be repeated there.
    const auto twoSeconds
        = [](benchmark::internal::Benchmark *b) { b->Unit(benchmark::kMillisecond)->MinTime(2); };
    bench::registerInTurns(
        {{"BM_ExportCSVOurs", BM_ExportCSVOurs, twoSeconds},
         {"BM_ExportCSVReference", BM_ExportCSVReference, twoSeconds},
         {"BM_ExportJSONOurs", BM_ExportJSONOurs, twoSeconds},
         {"BM_ExportJSONReference", BM_ExportJSONReference, twoSeconds},
         {"BM_ExportXLSXOurs", BM_ExportXLSXOurs, twoSeconds},
         {"BM_ExportXLSXReference", BM_ExportXLSXReference, twoSeconds},
         {"BM_ExportJoinedPDFOurs", BM_ExportJoinedPDFOurs, twoSeconds},
         {"BM_ExportJoinedPDFReference", BM_ExportJoinedPDFReference, twoSeconds}});
    // Each goal names the program's writer first and its reference second. A limit of 3 lets an
    // export take up to three times as long as the plain loop, and 1.5 allows the joined PDF half
    // as much time again as mutool.
    return bench::runWithGoals(argc, argv,
                               {{"export-csv", "BM_ExportCSVOurs/min_time:2.000",
                                 "BM_ExportCSVReference/min_time:2.000", "<=", 3},
                                {"export-json", "BM_ExportJSONOurs/min_time:2.000",
                                 "BM_ExportJSONReference/min_time:2.000", "<=", 3},
                                {"export-xlsx", "BM_ExportXLSXOurs/min_time:2.000",
                                 "BM_ExportXLSXReference/min_time:2.000", "<=", 3},
                                {"export-joined-pdf", "BM_ExportJoinedPDFOurs/min_time:2.000",
                                 "BM_ExportJoinedPDFReference/min_time:2.000", "<=", 1.5}});
}
