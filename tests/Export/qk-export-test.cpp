/*
 * Drives the exporter from stored settings to finished files and judges it by what then lies on
 * disk: CSV, JSON, PDF, XLSX, ZIP and DATEV output is read back and compared with names, bytes or
 * parsed content. Tests build an ExportLibrary, add documents with chosen titles, values and PDFs,
 * set the library's local options and then export into a new folder. Options stay set on the
 * fixture between exports within a test, so a later step inherits what an earlier one chose unless
 * it sets it again. The dialog test swaps in a recording user interface through the shared
 * exportUserInterface() and must put null back at its end.
 */
#include "Database/Schema/settings-schema.h"
#include "Export/DATEV/qk-export-datev.h"
#include "Export/columns-config-export-helper.h"
#include "Export/export-user-interface.h"
#include "Export/json-export.h"
#include "Libs/Extensions/json-writer.h"
#include "Platform/Archive/zip-writer.h"
#include "Platform/QebKit/qeb-file-manager.h"
#include "Settings/Library/Token/template-archive.h"
#include "export-test-support.h"
#include "support/decimal-literal.h"
#include "support/log-capture.h"

#include <QDesktopServices>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

using namespace exporttest;
using testsupport::decimalValue;

namespace {

// A file that can't be opened gives the same empty array as an empty file. Comparing with expected
// bytes still catches a missing file, but a check that content differs from something does not, so
// such a check needs a separate look at which files exist.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The name may hold a path of its own, as in "All/All.pdf" or "missing/x.json". Only the URL is
// built; no folder or file is made.
QUrl urlIn(const QString &folder, const QString &name)
{
    return QUrl::fromLocalFile(folder + QLatin1Char('/') + name);
}

} // namespace

// Stored column entries decide order, titles and visibility, and titles and values must stay in
// step so that a CSV row lines up with its header.
TEST(ExportDriver, ColumnsTitlesAndValuesFollowTheStoredList)
{
    ExportLibrary fixture;
    ASSERT_TRUE(fixture.library);
    const auto documents
        = fixture.addDocuments({{"Chair", {{"gross", decimalValue("119")}, {"notes", "a \"b\""}}}});
    // Nothing stored, or a list that is not all dictionaries: the defaults.
    const int defaults = int(fixture.exporter->exportColumns().size());
    // A lower bound, so that adding a default column doesn't break the test; the exact size is
    // only compared with itself below.
    EXPECT_GE(defaults, 19);
    fixture.local()->setVqExportColumns(QVariantList {QStringLiteral("junk")});
    EXPECT_EQ(fixture.exporter->exportColumns().size(), defaults);

    // The id "note" occurs twice, once hidden, to show that hiding applies to the entry and not to
    // the id. The id "nothing" has no value behind it but is visible, so it must still take up a
    // column.
    fixture.local()->setVqExportColumns(
        QVariantList {QVariantMap {{"id", "title"}, {"title", "What"}, {"hidden", false}},
                      QVariantMap {{"id", "note"}, {"title", "Hidden"}, {"hidden", true}},
                      QVariantMap {{"id", "nothing"}, {"title", "Empty"}, {"hidden", false}},
                      QVariantMap {{"id", "note"}, {"title", "Note"}, {"hidden", false}}});
    EXPECT_EQ(fixture.exporter->columnTitles(), (QStringList {"What", "Empty", "Note"}));
    const auto values = fixture.exporter->columnValues(*documents.front());
    ASSERT_TRUE(values);
    ASSERT_EQ(values->size(), 3);
    EXPECT_EQ(values->at(0).toString(), "Chair");
    // An id without a value gives an invalid QVariant in its place instead of being skipped;
    // otherwise "Note" would slide under the title "Empty".
    EXPECT_FALSE(values->at(1).isValid());
    EXPECT_EQ(values->at(2).toString(), "a \"b\"");

    const QString folder = testenv::makeTempFolder();
    ASSERT_TRUE(fixture.exporter->exportCSV(documents, urlIn(folder, "x.csv")));
    // Cells are quoted even when empty, separated by semicolons, and a quote inside a cell is
    // doubled: a "b" becomes "a ""b""". The last row ends with a line break too.
    EXPECT_EQ(readAll(folder + "/x.csv"),
              "\"What\";\"Empty\";\"Note\"\n\"Chair\";\"\";\"a \"\"b\"\"\"\n");
}

// Exports the same four documents with different outputs and PDF modes; only the files found below
// the chosen folder change from case to case.
TEST(ExportDriver, SinglePdfsGoIntoASubFolderOnlyBesideOtherOutputs)
{
    ExportLibrary fixture;
    ASSERT_TRUE(fixture.library);
    // A slash in a title makes subfolders, the repeated title "Invoice" forces a numbered name,
    // and the last document has no PDF at all, which must neither produce a file nor count as a
    // failure.
    const auto documents = fixture.addDocuments({{"2024/03/Invoice", {}, pdfOfPages(1)},
                                                 {"Invoice", {}, pdfOfPages(2)},
                                                 {"Invoice", {}, pdfOfPages(1)},
                                                 {"No file", {}, std::nullopt}});
    fixture.local()->setLExportCreateFolder(true);
    fixture.local()->setLExportShowDestination(false);
    struct Case
    {
        const char *name;
        QStringList outputs;
        int mode;
        // Compared as an ordered list, so new entries must be put in sorted position: "Invoice
        // 1.pdf" comes before "Invoice.pdf" because a space sorts before a dot.
        QStringList files;
    };
    const Case cases[] = {
        {"PDFs alone go straight into the folder",
         {"pdf"},
         0,
         {"2024/03/Invoice.pdf", "Invoice 1.pdf", "Invoice.pdf"}},
        {"beside the CSV they go into the documents folder",
         {"pdf", "csv"},
         0,
         {"Documents/2024/03/Invoice.pdf", "Documents/Invoice 1.pdf", "Documents/Invoice.pdf",
          "Tax.csv"}},
        {"one combined file never has a folder", {"pdf", "json"}, 1, {"Tax.json", "Tax.pdf"}},
        {"nothing chosen: an empty folder", {}, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fixture.chooseOnly(c.outputs);
        fixture.local()->setLExportPDFMode(c.mode);
        // A new parent for each case, so that files from the case before can't show up in the
        // listing.
        const QString parent = testenv::makeTempFolder();
        const auto outcome
            = fixture.exporter->exportPositions(documents, urlIn(parent, "Tax"), false);
        EXPECT_EQ(filesBelow(parent + "/Tax"), c.files);
        // One URL is reported per file: three for the separate PDFs, two for the JSON beside a
        // combined PDF, none when nothing was chosen.
        EXPECT_EQ(outcome.written.size(), c.files.size());
        EXPECT_TRUE(outcome.failures.isEmpty()) << outcome.failures.join(", ").toStdString();
        EXPECT_EQ(fixture.local()->lExportFileName(), "Tax");
    }
    // The combined file holds the pages of the documents that have a PDF.
    const QString parent = testenv::makeTempFolder();
    // The last case of the loop left no output chosen and mode 0, so both must be set again before
    // the combined export.
    fixture.chooseOnly({"pdf"});
    fixture.local()->setLExportPDFMode(1);
    fixture.exporter->exportPositions(documents, urlIn(parent, "All"), false);
    // 1 + 2 + 1 pages from the three documents with a PDF; the fourth adds none.
    EXPECT_EQ(platform::PDFDocument::fromURL(urlIn(parent, "All/All.pdf"))->pageCount(), 4);
}

// Covers both settings of Create Folder against a destination that already holds files, and shows
// which of those files survive.
TEST(ExportDriver, TheDestinationFolderIsMadeFreshOrWrittenBeside)
{
    ExportLibrary fixture;
    ASSERT_TRUE(fixture.library);
    // Same title but different image bytes, so that the numbered names below can be traced back to
    // their documents.
    const auto documents
        = fixture.addDocuments({{"Scan", {}, pdfOfPages(1), QByteArray("png one")},
                                {"Scan", {}, pdfOfPages(1), QByteArray("png two")}});
    fixture.local()->setLExportShowDestination(false);

    // With Create Folder an old folder of the name goes to the trash.
    const QString parent = testenv::makeTempFolder();
    QDir().mkpath(parent + "/Tax");
    QFile old(parent + "/Tax/old.txt");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();
    fixture.chooseOnly({"csv"});
    fixture.local()->setLExportCreateFolder(true);
    fixture.exporter->exportPositions(documents, urlIn(parent, "Tax"), false);
    EXPECT_EQ(filesBelow(parent + "/Tax"), QStringList {"Tax.csv"});
    // The trash folder of the freedesktop layout, below the user's data folder. The check looks
    // for old.txt anywhere below it and accepts more than one hit, so it holds whatever name the
    // trashed folder was given and whatever the trash held before.
    const QString trash
        = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash/files";
    EXPECT_TRUE(filesBelow(trash).filter("old.txt").size() >= 1) << trash.toStdString();

    // Without it the files go beside the chosen name; a CSV is replaced, a source file never.
    const QString exports = testenv::makeTempFolder() + "/Exports";
    QDir().mkpath(exports + "/Source Files");
    // Occupies the name that the first exported original would otherwise take.
    QFile taken(exports + "/Source Files/Scan.png");
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.write("mine");
    taken.close();
    QFile stale(exports + "/Tax.csv");
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("stale");
    stale.close();
    fixture.chooseOnly({"csv", "original"});
    fixture.local()->setLExportCreateFolder(false);
    const auto outcome = fixture.exporter->exportPositions(documents, urlIn(exports, "Tax"), false);
    // Scan.png is taken, so the two originals become "Scan 2.png" and "Scan 3.png". This numbering
    // starts at 2, unlike that of the PDFs, where the second "Invoice" becomes "Invoice 1.pdf".
    EXPECT_EQ(filesBelow(exports),
              (QStringList {"Source Files/Scan 2.png", "Source Files/Scan 3.png",
                            "Source Files/Scan.png", "Tax.csv"}));
    // Without Create Folder the last part of the URL only names the files, as in Tax.csv; no
    // folder of that name may appear.
    EXPECT_FALSE(QFileInfo::exists(exports + "/Tax"));
    EXPECT_EQ(readAll(exports + "/Source Files/Scan.png"), "mine");
    EXPECT_EQ(readAll(exports + "/Source Files/Scan 2.png"), "png one");
    EXPECT_EQ(readAll(exports + "/Source Files/Scan 3.png"), "png two");
    EXPECT_NE(readAll(exports + "/Tax.csv"), "stale");
    // Two originals and the CSV. The Scan.png that was there before is not reported as written.
    EXPECT_EQ(outcome.written.size(), 3);
}

// Uses /proc, which takes no new files or folders whoever runs the test, to tell apart a
// destination that can't be used at all from single writers that fail.
TEST(ExportDriver, AnUnwritableDestinationIsToldAndWritesNothing)
{
    ExportLibrary fixture;
    ASSERT_TRUE(fixture.library);
    const auto documents = fixture.addDocuments({{"Scan", {}, pdfOfPages(1)}});
    fixture.chooseOnly({"csv", "pdf"});
    fixture.local()->setLExportShowDestination(true);
    LogCapture log;
    for (bool createFolder : {true, false}) {
        SCOPED_TRACE(createFolder ? "create folder" : "beside");
        fixture.local()->setLExportCreateFolder(createFolder);
        const auto outcome = fixture.exporter->exportPositions(
            documents, QUrl::fromLocalFile("/proc/no-such-folder/Tax"), false);
        EXPECT_TRUE(outcome.written.isEmpty());
        // One failure although two outputs were chosen: the missing parent folder stops the export
        // as a whole, before the outputs are tried one by one.
        EXPECT_EQ(outcome.failures.size(), 1);
    }
    // A folder that takes no files (even for root): every writer fails, nothing is listed.
    fixture.local()->setLExportCreateFolder(false);
    // Here the parent folder /proc does exist, so the export gets as far as its writers, and the
    // CSV and the PDF each report a failure of their own: two instead of one.
    const auto outcome
        = fixture.exporter->exportPositions(documents, QUrl::fromLocalFile("/proc/Tax"), false);
    EXPECT_TRUE(outcome.written.isEmpty());
    EXPECT_EQ(outcome.failures.size(), 2) << outcome.failures.join(", ").toStdString();
}

// Exports into an archive, then opens the DATEV archive nested inside it and follows its index to
// the ledger and from there to the booked values.
TEST(ExportDriver, AZipArchiveHoldsTheFilesAtItsTopAndLeavesNoTemporaryFolder)
{
    ExportLibrary fixture;
    ASSERT_TRUE(fixture.library);
    const auto documents = fixture.addDocuments(
        {{"Chair",
          {{"gross", decimalValue("119")}, {"date", QDateTime(QDate(2024, 3, 1), QTime(9, 0))}},
          pdfOfPages(1)},
         {"Zero",
          {{"gross", decimalValue("0")}, {"date", QDateTime(QDate(2024, 3, 2), QTime(9, 0))}},
          pdfOfPages(1)}});
    fixture.chooseOnly({"csv", "pdf", "datev"});
    fixture.local()->setLExportPDFMode(0);
    fixture.local()->setLExportShowDestination(false);
    const QString tmp = platform::QebFileManager::defaultManager()
                            .qkPrivateApplicationSupportFolder()
                            .toLocalFile()
        + "/tmp";
    // A snapshot taken before the export. Comparing with it afterwards finds a leftover folder
    // without requiring that the temporary folder was empty to begin with.
    const QStringList tmpBefore = QDir(tmp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    const QString parent = testenv::makeTempFolder();
    const auto outcome
        = fixture.exporter->exportPositions(documents, urlIn(parent, "Tax.zip"), true);
    // Only the archive itself is reported, not the files packed into it.
    EXPECT_EQ(outcome.written, QList<QUrl> {urlIn(parent, "Tax.zip")});
    const auto names = platform::zipEntryNames(parent + "/Tax.zip");
    ASSERT_TRUE(names);
    QStringList sorted = *names;
    // The order of entries within the archive is not part of the check.
    sorted.sort();
    // The base name Tax comes from "Tax.zip" without its extension. The PDFs lie under Documents/
    // because other outputs stand beside them, and that folder has an entry of its own in the
    // archive.
    EXPECT_EQ(sorted,
              (QStringList {"Documents/", "Documents/Chair.pdf", "Documents/Zero.pdf",
                            "Tax DATEV.zip", "Tax.csv"}));
    EXPECT_EQ(QDir(tmp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), tmpBefore);
    EXPECT_EQ(filesBelow(parent), QStringList {"Tax.zip"});

    // The DATEV package inside: one document (the zero one is left out), its PDF and ledger
    // beside the index, all at the top.
    const QString datev = testenv::makeTempFolder() + "/datev.zip";
    QFile inner(datev);
    ASSERT_TRUE(inner.open(QIODevice::WriteOnly));
    // The zip helpers read from a path, so the inner archive has to be written to a file before
    // its entries can be listed.
    inner.write(
        platform::zipEntryData(parent + "/Tax.zip", "Tax DATEV.zip").value_or(QByteArray()));
    inner.close();
    const QStringList entries = platform::zipEntryNames(datev).value_or(QStringList());
    // The index, one ledger and one PDF. Had the document with the zero amount been packed as
    // well, there would be more.
    ASSERT_EQ(entries.size(), 3) << entries.join(", ").toStdString();
    EXPECT_TRUE(entries.contains("document.xml"));
    QDomDocument index;
    ASSERT_TRUE(
        index.setContent(platform::zipEntryData(datev, "document.xml").value_or(QByteArray())));
    const QDomNodeList listed = index.elementsByTagName("document");
    ASSERT_EQ(listed.size(), 1);
    // The content is parsed without namespace processing, so the prefix stays part of the
    // attribute name and "xsi:type" is looked up as written.
    const QDomElement ledger = listed.at(0).firstChildElement("extension");
    EXPECT_EQ(ledger.attribute("xsi:type"), "accountsPayableLedger");
    const QString ledgerFile = ledger.attribute("datafile");
    EXPECT_TRUE(entries.contains(ledgerFile));
    // Cutting the four characters of ".xml" leaves the stem that the ledger shares with its PDF.
    EXPECT_TRUE(entries.contains(ledgerFile.chopped(4) + ".pdf"));
    QDomDocument booking;
    ASSERT_TRUE(
        booking.setContent(platform::zipEntryData(datev, ledgerFile).value_or(QByteArray())));
    const QDomElement consolidate = booking.documentElement().firstChildElement("consolidate");
    // The gross of 119 is written with two decimals, the date without its time of day, and the
    // document's title serves as the invoice id.
    EXPECT_EQ(consolidate.attribute("consolidatedAmount"), "119.00");
    EXPECT_EQ(consolidate.attribute("consolidatedDate"), "2024-03-01");
    EXPECT_EQ(consolidate.attribute("consolidatedInvoiceId"), "Chair");
}

// DATEV's types want amounts and tax rates with exactly two decimals ("p7" and its tax
// pattern), rounded as every exported amount, and a currency in every ledger.
TEST(ExportDriver, DatevAmountsAndRatesHaveTwoDecimalsAndEveryLedgerACurrency)
{
    ExportLibrary fixture;
    ASSERT_TRUE(fixture.library);
    const QDateTime day(QDate(2024, 3, 1), QTime(9, 0));
    // The amount 12.345 needs rounding and lies exactly halfway: it must give 12.35, where
    // rounding half to even would give 12.34. The other two cover a whole number and a negative
    // amount with one decimal.
    const auto documents = fixture.addDocuments(
        {{"Odd", {{"gross", decimalValue("12.345")}, {"date", day}}, pdfOfPages(1)},
         {"Taxed", {{"gross", decimalValue("119")}, {"date", day}}, pdfOfPages(1)},
         {"Credit", {{"gross", decimalValue("-59.5")}, {"date", day}}, pdfOfPages(1)}});
    // Only this document gets a tax and a currency of its own. The sum is updated after the rate's
    // tax is set, since it is worked out from it.
    documents[1]->setTaxForRate(testsupport::dec("19"), 19);
    documents[1]->vqTaxUpdateSum();
    documents[1]->setCurrencyCode(QStringLiteral("EUR"));
    const QString target = testenv::makeTempFolder() + "/p DATEV.zip";
    ASSERT_TRUE(QKExportDATEV::exportDATEVForPositions(documents, target));

    // The \A and \z anchors match the whole text; a $ at the end would also let a trailing line
    // break through.
    static const QRegularExpression amount(QStringLiteral("\\A-?\\d{1,15}\\.\\d{2}\\z"));
    // At most two digits before the point and no leading zero: 19.00 and 0.00 match, while 19,
    // 019.00 and 100.00 don't.
    static const QRegularExpression tax(
        QStringLiteral("\\A[\\+\\-]?([1-9]\\d{0,1}|0)(\\.\\d{2})\\z"));
    const QString libraryCurrency = documents[0]->defaultCurrencyCode();
    QStringList consolidated;
    for (const QString &entry : platform::zipEntryNames(target).value_or(QStringList())) {
        // Leaves out the PDFs and the index, so that only ledgers are read.
        if (!entry.endsWith(".xml") || entry == "document.xml")
            continue;
        SCOPED_TRACE(entry.toStdString());
        QDomDocument ledger;
        ASSERT_TRUE(
            ledger.setContent(platform::zipEntryData(target, entry).value_or(QByteArray())));
        const QDomElement consolidate = ledger.documentElement().firstChildElement("consolidate");
        const QString total = consolidate.attribute("consolidatedAmount");
        EXPECT_TRUE(amount.match(total).hasMatch()) << total.toStdString();
        consolidated.append(total + " " + consolidate.attribute("consolidatedCurrencyCode"));
        // Visits each booking line of the ledger, since one document may be split into several.
        for (QDomElement line = consolidate.firstChildElement(); !line.isNull();
             line = line.nextSiblingElement()) {
            const QString lineAmount = line.firstChildElement("amount").text();
            EXPECT_TRUE(amount.match(lineAmount).hasMatch()) << lineAmount.toStdString();
            const QDomElement rate = line.firstChildElement("tax");
            // A line may come without a tax element; the pattern applies only where there is one.
            if (!rate.isNull()) {
                EXPECT_TRUE(tax.match(rate.text()).hasMatch()) << rate.text().toStdString();
            }
            EXPECT_FALSE(line.firstChildElement("currencyCode").text().isEmpty());
        }
    }
    consolidated.sort();
    // Also proves that the loop ran: an archive that couldn't be read would leave the list empty
    // and fail here. The order is that of text, not of numbers: "-" sorts before digits, and
    // "119.00" before "12.35".
    EXPECT_EQ(
        consolidated,
        (QStringList {"-59.50 " + libraryCurrency, "119.00 EUR", "12.35 " + libraryCurrency}));
}

// The default columns show a document in another currency with its own amount and currency,
// and its converted amount where there is one; the export says how many rows lack one.
TEST(ExportDriver, ForeignDocumentsShowTheirOwnAmountAndMissingConversionsAreCounted)
{
    ExportLibrary fixture;
    ASSERT_TRUE(fixture.library);
    const auto documents = fixture.addDocuments({{"Home", {}}, {"Converted", {}}, {"Open", {}}});
    const QString home = documents[0]->defaultCurrencyCode();
    // Picks a currency that differs from the library's own, whatever that is, so the test doesn't
    // depend on the fixture's default.
    const QString foreign = home == "USD" ? "CHF" : "USD";
    const struct
    {
        // Only tells null from non-null: any text here selects the foreign code chosen above, and
        // null the home currency.
        const char *currency;
        const char *gross;
        const char *amount;
        const char *rate;
    } values[] = {{nullptr, "119", nullptr, nullptr},
                  {"foreign", "100", "90", "0.9"},
                  {"foreign", "50", nullptr, nullptr}};
    for (size_t i = 0; i < documents.size(); ++i) {
        documents[i]->setCurrencyCode(values[i].currency ? foreign : home);
        documents[i]->setGross(testsupport::dec(values[i].gross));
        if (values[i].amount)
            documents[i]->setAmount(testsupport::dec(values[i].amount));
        if (values[i].rate)
            documents[i]->setExchangeRate(testsupport::dec(values[i].rate));
    }
    fixture.chooseOnly({"csv"});
    fixture.local()->setLExportSign(false);
    fixture.local()->setLExportCreateFolder(false);
    fixture.local()->setLExportShowDestination(false);
    const QString folder = testenv::makeTempFolder();
    const auto outcome = fixture.exporter->exportPositions(documents, urlIn(folder, "Q1"), false);
    ASSERT_EQ(outcome.written.size(), 1);
    // Only "Open" counts. "Home" needs no conversion and "Converted" has its amount of 90.
    EXPECT_TRUE(outcome.conversionNote.startsWith("1 document"))
        << outcome.conversionNote.toStdString();
    EXPECT_TRUE(outcome.conversionNote.contains(home));

    // Splitting at line breaks and semicolons is enough here because none of these cells contains
    // one; it is no general CSV reader.
    const QStringList lines
        = QString::fromUtf8(readAll(folder + "/Q1.csv")).split('\n', Qt::SkipEmptyParts);
    // The title row and three documents.
    ASSERT_EQ(lines.size(), 4);
    const QStringList titles = lines[0].split(';');
    const auto cellOf = [&](int row, const QString &title) {
        const qsizetype column = titles.indexOf('"' + title + '"');
        const QStringList cells = lines[row].split(';');
        return column < 0 || column >= cells.size() ? QString("<none>") : cells[column];
    };
    const struct
    {
        // Counts lines of the file, where 0 is the title row, so the first document is row 1.
        int row;
        QString currency, own, converted;
    } rows[] = {
        {1, home, "119.00", "119.00"}, {2, foreign, "100.00", "90.00"}, {3, foreign, "50.00", ""}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.row);
        EXPECT_EQ(cellOf(row.row, "Currency"), '"' + row.currency + '"');
        EXPECT_EQ(cellOf(row.row, "Amount"), '"' + row.own + '"');
        // For the home document the converted amount equals its own, 119.00; for the one without a
        // conversion the cell stays empty instead of repeating the foreign 50.00.
        EXPECT_EQ(cellOf(row.row, "Amount in " + home), '"' + row.converted + '"');
    }

    // Without a converted column the rows need no conversion.
    QStringList ids {"title", "gross", "currency"};
    EXPECT_EQ(ColumnsConfigExportHelper::rowsLackingConversion(documents, ids, home), 0);
    // Adding this one column raises the count from 0 to 1, so the count depends on the columns
    // exported and not on the documents alone.
    ids.append("netNorm");
    EXPECT_EQ(ColumnsConfigExportHelper::rowsLackingConversion(documents, ids, home), 1);
}

// A DATEV package is all or nothing: one file that can't be read makes the call return false and
// leaves no archive at the target.
TEST(ExportDriver, ADatevPackageWithAFileThatCannotBeCopiedIsNotMade)
{
    ExportLibrary fixture;
    ASSERT_TRUE(fixture.library);
    // The asset names a file that was not put into the library, while amount and date are valid,
    // so the missing file is what makes the export fail.
    const auto documents = fixture.addDocuments(
        {{"Chair",
          {{"gross", decimalValue("119")},
           {"date", QDateTime(QDate(2024, 3, 1), QTime(9, 0))},
           {"asset", "asset:///C/999/missing.pdf?t=application%2Fpdf&s=5&d=abc"}}}});
    LogCapture log;
    const QString target = testenv::makeTempFolder() + "/p DATEV.zip";
    EXPECT_FALSE(QKExportDATEV::exportDATEVForPositions(documents, target));
    EXPECT_FALSE(QFileInfo::exists(target));
}

// Goes from no documents to two, and then to a destination that can't be written, using the same
// folder throughout.
TEST(ExportDriver, TheJsonFileIsOneArrayWithNullsKeptAndAMissingFolderIsAnError)
{
    ExportLibrary fixture;
    ASSERT_TRUE(fixture.library);
    const QString folder = testenv::makeTempFolder();
    const QUrl url = urlIn(folder, "x.json");
    // No documents still give a valid file with an empty array. The next export writes to the same
    // URL and must replace it.
    ASSERT_TRUE(exportJSON({}, url));
    EXPECT_EQ(readAll(folder + "/x.json"), "[]");

    const auto documents = fixture.addDocuments(
        {{"Chair", {{"gross", decimalValue("119.50")}}}, {"Desk", {{"notes", "n\"1"}}}});
    ASSERT_TRUE(exportJSON(documents, url));
    const QByteArray bytes = readAll(folder + "/x.json");
    QVariantList forms;
    for (const auto &document : documents)
        forms.append(*document->toJsonRecord());
    // The whole list serialized in one go is the reference, and the exported file must match it
    // byte for byte.
    EXPECT_EQ(bytes, vqJSONData(forms, false));
    const QJsonArray array = QJsonDocument::fromJson(bytes).array();
    ASSERT_EQ(array.size(), 2);
    const QVariantMap chair = forms.first().toMap();
    int nulls = 0;
    // Looks up each key of the record in the parsed object. A key dropped because its value is
    // null would fail here, and the count afterwards makes sure that the record had nulls to test
    // with.
    for (auto it = chair.begin(); it != chair.end(); ++it) {
        EXPECT_TRUE(array.first().toObject().contains(it.key())) << it.key().toStdString();
        nulls += array.first().toObject().value(it.key()).isNull() ? 1 : 0;
    }
    EXPECT_GT(nulls, 0);
    // Matches with or without a trailing zero, so it doesn't settle how 119.50 is spelled.
    EXPECT_TRUE(bytes.contains("119.5"));

    // A folder that does not exist: an error, and no folder or file is made.
    LogCapture log;
    EXPECT_FALSE(exportJSON(documents, urlIn(folder, "missing/x.json")));
    EXPECT_FALSE(QFileInfo::exists(folder + "/missing"));
    // The failed export must leave the file written before it as it was.
    EXPECT_EQ(readAll(folder + "/x.json"), bytes);
}

TEST(ExportDriver, ALargeJsonFileWrittenInPartsIsTheSameArrayAndReplacesTheOldOneWhole)
{
    ExportLibrary fixture;
    ASSERT_TRUE(fixture.library);
    // Long notes, so that the text is written in several parts; quotes and line breaks in
    // them, so that the escapes around the parts' edges count as well.
    QList<DocumentSpec> specs;
    // 1200 notes of over 1000 characters make more than 1.2 million bytes, above the 1 MiB
    // (1,048,576) checked below. The letter changes with i, so parts that are lost, repeated or
    // swapped alter the result.
    for (int i = 0; i < 1200; ++i)
        specs.append({QStringLiteral("Invoice %1").arg(i),
                      {{"notes",
                        QString(1000, QLatin1Char(char('a' + i % 26)))
                            + QStringLiteral(" \"q\"\n%1").arg(i)},
                       {"gross", decimalValue("10.05")}}});
    const auto documents = fixture.addDocuments(specs);
    const QString folder = testenv::makeTempFolder();
    const QUrl url = urlIn(folder, "big.json");
    // Puts a small "[]" in place first, so that the large export has an old file to replace.
    ASSERT_TRUE(exportJSON({}, url));
    ASSERT_TRUE(exportJSON(documents, url));

    QVariantList forms;
    for (const auto &document : documents)
        forms.append(*document->toJsonRecord());
    const QByteArray bytes = readAll(folder + "/big.json");
    EXPECT_GT(bytes.size(), 1 << 20);
    EXPECT_EQ(bytes, vqJSONData(forms, false));
    // The text built in memory must equal both the file and the reference, so the two ways of
    // exporting can't drift apart.
    EXPECT_EQ(QByteArray::fromStdString(jsonExportText(documents)), bytes);
    // Hidden files are listed too, so a temporary file left beside the target would be found even
    // with a leading dot.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList {"big.json"});
}

// Reads sheet names and their order from the workbook's XML, first grouped by contact (2) and then
// by category (1).
TEST(ExportDriver, AGroupedWorkbookHasOneSheetPerRecordAndTheUnassignedFirst)
{
    ExportLibrary fixture;
    ASSERT_TRUE(fixture.library);
    const auto moc = fixture.library->mainContext();
    // The titles are chosen for the sort: by character code "Alpha" would come before "a/b", and
    // only when case is ignored does "a/b" come first. The slash is not allowed in a sheet name.
    for (const auto &[uid, title] :
         {std::pair {"c-beta", "beta"}, {"c-alpha", "Alpha"}, {"c-bad", "a/b"}}) {
        const auto contact = moc->insertNewObject(u"ContactSchema");
        contact->setValue(u"uid", QString::fromLatin1(uid));
        contact->setValue(u"title", QString::fromLatin1(title));
    }
    // "Three" has no contact and "Four" names one that doesn't exist; both belong on the
    // unassigned sheet.
    const auto documents = fixture.addDocuments({{"One", {{"contact", "c-beta"}}},
                                                 {"Two", {{"contact", "c-alpha"}}},
                                                 {"Three"},
                                                 {"Four", {{"contact", "no-such-contact"}}},
                                                 {"Five", {{"contact", "c-bad"}}}});
    const QString path = testenv::makeTempFolder() + "/grouped.xlsx";
    ASSERT_TRUE(fixture.exporter->exportXLS(documents, QUrl::fromLocalFile(path), 2));
    const QString workbook
        = QString::fromUtf8(platform::zipEntryData(path, "xl/workbook.xml").value_or(QByteArray()));
    const qsizetype unassigned = workbook.indexOf("name=\"Unassigned\"");
    const qsizetype alpha = workbook.indexOf("name=\"Alpha\"");
    const qsizetype renamed = workbook.indexOf("name=\"a_b\"");
    const qsizetype beta = workbook.indexOf("name=\"beta\"");
    // Sorted by title ignoring case; a title the format refuses is made valid, not dropped.
    EXPECT_TRUE(unassigned >= 0 && unassigned < renamed && renamed < alpha && alpha < beta)
        << workbook.toStdString();
    // The unassigned sheet holds the document without a contact and the one naming none.
    const QString first = QString::fromUtf8(
        platform::zipEntryData(path, "xl/worksheets/sheet1.xml").value_or(QByteArray()));
    // (H is the first summed column of the defaults: tax in the library's currency.)
    EXPECT_TRUE(first.contains("<f>SUM(H2:H3)</f>")) << first.toStdString();

    // By category, every document having one: no unassigned sheet.
    const auto category = moc->insertNewObject(u"CategorySchema");
    category->setValue(u"uid", QStringLiteral("k-1"));
    category->setValue(u"title", QStringLiteral("Travel"));
    // Only this document is passed on. The five from before stay in the library without a
    // category, but must not bring back an unassigned sheet.
    const auto filed = fixture.addDocuments({{"Six", {{"category", "k-1"}}}});
    ASSERT_TRUE(fixture.exporter->exportXLS(filed, QUrl::fromLocalFile(path), 1));
    const QString byCategory
        = QString::fromUtf8(platform::zipEntryData(path, "xl/workbook.xml").value_or(QByteArray()));
    EXPECT_TRUE(byCategory.contains("name=\"Travel\""));
    EXPECT_FALSE(byCategory.contains("Unassigned"));
}

namespace {

// The dialog and the save panel as a user answers them, recorded.
class RecordingExportInterface : public ExportUserInterface
{
public:
    // Only keeps the callback and returns, so the test decides when the user answers, with what,
    // or after which other event.
    void showExportDialog(const std::shared_ptr<QKFolvaraLibrary> &, QObject *,
                          std::function<void(bool)> done) override
    {
        dialogs.append(std::move(done));
    }
    // Keeps the panel's arguments together with its callback, so that a test can check what was
    // asked for before it answers.
    void showSavePanel(QObject *, const QStringList &extensions, bool folders,
                       const QString &defaultName, std::function<void(const QUrl &)> done) override
    {
        panels.append({extensions, folders, defaultName, std::move(done)});
    }

    struct Panel
    {
        QStringList extensions;
        bool folders;
        QString defaultName;
        std::function<void(const QUrl &)> done;
    };
    // Open requests, oldest first. Tests take a request out before answering it, so an empty list
    // means that nothing new was asked.
    QList<std::function<void(bool)>> dialogs;
    QList<Panel> panels;
};

} // namespace

// Plays the user's answers one at a time and checks after each what the exporter asks for next.
TEST(ExportDriver, TheDialogThenTheSavePanelThenTheExport)
{
    ExportLibrary fixture;
    ASSERT_TRUE(fixture.library);
    const auto ui = std::make_shared<RecordingExportInterface>();
    // The interface is shared beyond this fixture, which is why the test sets it back to null at
    // the end.
    exportUserInterface().set(ui);
    const auto documents = fixture.addDocuments({{"Scan", {}, pdfOfPages(1)}});
    fixture.chooseOnly({"csv"});
    fixture.local()->setLExportShowDestination(false);
    fixture.local()->setLExportZIP(true);
    // The name used before anything was exported; the export further down replaces it with the
    // name the user chose.
    EXPECT_EQ(fixture.exporter->defaultExportName(), "Office Export");

    // Cancel: no panel.
    EXPECT_TRUE(fixture.exporter->showExportDialog(documents, nullptr));
    ASSERT_EQ(ui->dialogs.size(), 1);
    ui->dialogs.takeFirst()(false);
    // The panel may open only after control returns to the event loop, so checking at once would
    // prove nothing. The short wait gives an unwanted panel time to appear.
    QTest::qWait(10);
    EXPECT_TRUE(ui->panels.isEmpty());

    // Export: the panel asks for an archive, and its URL is exported to.
    fixture.exporter->showExportDialog(documents, nullptr);
    ui->dialogs.takeFirst()(true);
    ASSERT_TRUE(dbtest::waitOnMainThread([&] { return !ui->panels.isEmpty(); }));
    const auto panel = ui->panels.takeFirst();
    EXPECT_EQ(panel.extensions, QStringList {"zip"});
    // An archive is a single file, so the panel must not ask for a folder even though Create
    // Folder was not touched here.
    EXPECT_FALSE(panel.folders);
    EXPECT_EQ(panel.defaultName, "Office Export");
    const QString parent = testenv::makeTempFolder();
    panel.done(urlIn(parent, "Books.zip"));
    // The file is waited for, so the test doesn't rely on the export being done when the callback
    // returns.
    ASSERT_TRUE(dbtest::waitOnMainThread([&] { return QFileInfo::exists(parent + "/Books.zip"); }));
    // The chosen name is remembered without its ".zip".
    EXPECT_EQ(fixture.exporter->defaultExportName(), "Books");

    // An exporter gone before the user answers: nothing happens.
    fixture.exporter->showExportDialog(documents, nullptr);
    // The test holds the callback itself, so it outlives the exporter released on the next line.
    // Calling it then must neither reach the destroyed exporter nor open a panel.
    const auto late = ui->dialogs.takeFirst();
    fixture.exporter.reset();
    late(true);
    QTest::qWait(10);
    EXPECT_TRUE(ui->panels.isEmpty());
    exportUserInterface().set(nullptr);
}

// Exports the same two documents formatted and unformatted; only the formatted file gets corner
// texts and a page for the document without a PDF.
TEST(ExportDriver, AFormattedPdfIsStampedWithTheLibrarysCornerTemplates)
{
    ExportLibrary fixture;
    ASSERT_TRUE(fixture.library);
    const auto shared = fixture.library->settingsShare();
    ASSERT_TRUE(shared);
    // One corner gets a properly serialized template, the other a plain string. The unreadable one
    // must be passed over without spoiling the good one or failing the export.
    shared->setValue(u"sTemplatePDFTopLeft", vqFolvaraDataSerialize(QVariantList {"Stamp-TL"}));
    shared->setValue(u"sTemplatePDFBottomRight", QStringLiteral("not an archive"));
    const auto documents
        = fixture.addDocuments({{"With", {}, pdfOfPages(1)}, {"Without", {}, std::nullopt}});
    const QString folder = testenv::makeTempFolder();
    LogCapture log;
    const auto url = exportPDF(documents, urlIn(folder, "f.pdf"), true, false, true);
    ASSERT_TRUE(url);
    const auto written = platform::PDFDocument::fromURL(*url);
    ASSERT_TRUE(written);
    ASSERT_EQ(written->pageCount(), 2); // the second is the placeholder page, stamped too
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(written->page(i)->string().contains("Stamp-TL")) << i;
    // Not formatted: the stored PDFs joined; a document without one is left out.
    const auto joined = exportPDF(documents, urlIn(folder, "j.pdf"), false, false, true);
    ASSERT_TRUE(joined);
    EXPECT_EQ(platform::PDFDocument::fromURL(*joined)->pageCount(), 1);
    // The raw setting must not be printed as if it were the template's text.
    EXPECT_FALSE(written->page(0)->string().contains("not an archive"));
}

// Gives two open libraries different tax rates and checks that the columns come from the one the
// document and the exporter belong to.
TEST(ExportDriver, PerRateValuesFollowTheExportedLibraryNotTheCurrentOne)
{
    ExportLibrary fixture;
    ASSERT_TRUE(fixture.library);
    fixture.library->settingsShare()->vqSetTaxRatesList({{"19", {19}}});
    const auto documents = fixture.addDocuments({{"Chair"}});
    documents.front()->setTaxForRate(testsupport::dec("19"), 19);
    // Another library opened later is the current one, with other rates.
    const auto other = fixture.shell.openReady(
        libtest::makeLibraryFolder(std::nullopt, QStringLiteral("Other.folvara-space")));
    ASSERT_TRUE(other);
    other->settingsShare()->vqSetTaxRatesList({{"7", {7}}});
    // The premise of the test: if the first library were still current, the checks below would
    // pass even for code that asks the current library.
    ASSERT_EQ(QKFolvaraLibrary::currentLibrary(), other);

    // No library is passed in, so the rates have to be found through the document itself.
    const QVariantMap values = ColumnsConfigExportHelper::valuesFor(*documents.front(), false);
    EXPECT_EQ(values.value("tax19").value<platform::Decimal>(), testsupport::dec("19"));
    EXPECT_FALSE(values.contains("tax7"));
    // The exporter's titles must follow the same library as the values, or a rate's column would
    // have a title without a value.
    EXPECT_TRUE(fixture.exporter->columnTitles().contains("Tax 19%"));
    EXPECT_FALSE(fixture.exporter->columnTitles().contains("Tax 7%"));
}
