/*
 * Checks how stored documents become a report section, by reading the section's columns, headers,
 * page size and value rows without rendering it. The tests save documents through receipt,
 * describe columns as variant maps and hand both to buildReportSection together with options, a
 * font and a paper. The value rows follow the order of the documents, with the optional sum row
 * after them. The last test covers the step before, in which reportDocumentsOfLibrary picks the
 * documents of a library.
 */
#include "Database/Schema/document-schema.h"
#include "Export/column-config.h"
#include "Export/export-test-support.h"
#include "Export/qk-print-document-section-default.h"
#include "Export/qk-report-section.h"
#include "Export/sf-print-paper.h"
#include "support/decimal-literal.h"
#include "support/library-database.h"

#include <gtest/gtest.h>

using testsupport::dec;

namespace {

// Stores a document in the default currency with a 19 % tax entry; the uid doubles as the title. A
// document with credit set counts as positive, one without it turns negative when signs are shown.
std::shared_ptr<DocumentSchema> receipt(dbtest::LibraryDatabase &database, const QString &uid,
                                        bool credit, const char *gross)
{
    auto record = std::dynamic_pointer_cast<DocumentSchema>(database.insert(
        QStringLiteral("DocumentSchema"), uid, {{"credit", credit}, {"title", uid}}));
    record->setValue(u"currencyCode", record->defaultCurrencyCode());
    record->setValue(u"gross", QVariant::fromValue(dec(gross)));
    record->setTaxForRate(dec("19"), 19);
    record->vqTaxUpdateSum();
    return record;
}

SFPrintPaper a4()
{
    SFPrintPaper paper;
    paper.setSize(QSizeF(595, 842));
    return paper;
}

// Title and align are entered only when given, so a missing key stays distinct from an empty
// value.
QVariantMap column(const char *id, std::optional<QString> title, bool hidden = false,
                   bool fixed = false, std::optional<int> align = std::nullopt)
{
    QVariantMap entry {{"id", id}, {"hidden", hidden}, {"fixed", fixed}};
    if (title)
        entry.insert("title", *title);
    if (align)
        entry.insert("align", *align);
    return entry;
}

} // namespace

TEST(ReportSection, ColumnsHeadersAndPaper)
{
    dbtest::LibraryDatabase database;
    const auto documents = std::vector {receipt(database, "r1", true, "119")};
    // The hidden tax column and the entry without an id both drop out; note stays a column but,
    // lacking a title, gets no header.
    const QVariantList columns {column("title", QStringLiteral("Title")),
                                column("gross", QStringLiteral("Gross"), false, true, 2),
                                column("tax", QStringLiteral("Tax"), true),
                                column("note", std::nullopt), QVariantMap {{"title", "no id"}}};
    ReportOptions options;
    options.titleString = "Q1";
    const auto section
        = buildReportSection(documents, columns, options, QFont("DejaVu Sans"), a4());
    QStringList ids;
    for (const SFPrintColumn &c : section->columns())
        ids.append(c.identifier);
    EXPECT_EQ(ids, (QStringList {"title", "gross", "note"}));
    // Width 0 belongs to a column that is not fixed; the fixed one gets 70.
    EXPECT_EQ(section->columns()[0].width, 0);
    EXPECT_EQ(section->columns()[1].width, 70);
    EXPECT_EQ(section->columns()[1].textAlignment, Qt::AlignRight);
    EXPECT_EQ(section->columns()[0].margins, SFPrintMargins::margins(5));
    EXPECT_EQ(section->headers,
              (QVariantMap {{"type", "header"}, {"title", "Title"}, {"gross", "Gross"}}));
    EXPECT_EQ(section->titleString, "Q1");
    EXPECT_EQ(section->pageMargins, SFPrintMargins::marginsWithTop(20, 20, 40, 40));
    EXPECT_EQ(section->pageSize, QSizeF(595, 842));
    // Landscape swaps the sides: 595 × 842 becomes 842 × 595.
    options.showLandscape = true;
    EXPECT_EQ(buildReportSection(documents, columns, options, QFont(), a4())->pageSize,
              QSizeF(842, 595));
}

TEST(ReportSection, AmountsRatesAndSignedSums)
{
    dbtest::LibraryDatabase database;
    const auto income = receipt(database, "in", true, "119");
    const auto expense = receipt(database, "out", false, "1234.5");
    const auto foreign = receipt(database, "abroad", false, "10");
    foreign->setValue(u"exchangeRate", QVariant::fromValue(dec("1.0825")));
    // The currency has to differ from the default whatever that is, so NOK steps in where the
    // default is already CHF.
    foreign->setValue(u"currencyCode", foreign->defaultCurrencyCode() == "CHF" ? "NOK" : "CHF");
    const QVariantList columns {column("gross", QStringLiteral("Gross")),
                                column("exchangeRate", QStringLiteral("Rate")),
                                column("amount", QStringLiteral("Amount"))};
    struct Case
    {
        const char *name;
        bool sign;
        QString expenseGross;
        QString sum; // of the rows' amounts as they show them (the foreign one has none)
    };
    // Unsigned, the sum is 119.00 + 1,234.50 = 1,353.50; signed, it is 119.00 − 1,234.50 =
    // −1,115.50. The foreign 10 enters neither.
    for (const Case &c : {Case {"without signs", false, "1,234.50", "1,353.50"},
                          Case {"with signs", true, "-1,234.50", "-1,115.50"}}) {
        SCOPED_TRACE(c.name);
        ReportOptions options;
        options.showSum = true;
        options.showSign = c.sign;
        const auto section
            = buildReportSection({income, expense, foreign}, columns, options, QFont(), a4());
        ASSERT_EQ(section->values.size(), 4);
        EXPECT_EQ(section->values[0].value("gross"), "119.00");
        EXPECT_EQ(section->values[1].value("gross"), c.expenseGross);
        // A document in the default currency shows an empty rate; the foreign rate is filled up to
        // five decimals, 1.0825 as 1.08250.
        EXPECT_EQ(section->values[1].value("exchangeRate"), "");
        EXPECT_EQ(section->values[2].value("exchangeRate"), "1.08250");
        const QVariantMap sum = section->values[3];
        EXPECT_EQ(sum.value("summary"), true);
        // The sum follows the rows' sign rule: signed rows give a signed sum, unsigned rows
        // a sum of what they show.
        EXPECT_EQ(sum.value("amount"), c.sum);
        // QVariantMap returns its keys sorted. The exact list also shows that gross and
        // exchangeRate get no total, though both are columns here.
        EXPECT_EQ(sum.keys(), (QStringList {"amount", "netNorm", "summary", "taxNorm"}));
    }
    ReportOptions plain;
    EXPECT_EQ(buildReportSection({income}, columns, plain, QFont(), a4())->values.size(), 1);

    // Halves round away from zero once, in the rows and in the sum of what they show.
    const auto half = receipt(database, "half", true, "12.345");
    // 12.345 shows as 12.35 and 0.125 as 0.13, which add up to 12.48. Adding first would give
    // 12.47, so the expected sum proves that rounding comes before adding.
    const auto other = receipt(database, "other", true, "0.125");
    plain.showSum = true;
    const auto rounded = buildReportSection({half, other}, columns, plain, QFont(), a4());
    ASSERT_EQ(rounded->values.size(), 3);
    EXPECT_EQ(rounded->values[0].value("amount").toString(), "12.35");
    EXPECT_EQ(rounded->values[1].value("amount").toString(), "0.13");
    EXPECT_EQ(rounded->values[2].value("amount").toString(), "12.48");
}

TEST(ReportSection, TheLibraryReportLeavesOutDeletedArchivedAndBusyDocuments)
{
    exporttest::ExportLibrary fixture;
    fixture.addDocuments({exporttest::DocumentSpec("kept"),
                          exporttest::DocumentSpec("archived", {{"archived", true}}),
                          exporttest::DocumentSpec("deleted", {{"deleted_", true}}),
                          exporttest::DocumentSpec("importing", {{"busy", true}}),
                          exporttest::DocumentSpec("also kept", {{"busy", false}})});
    QStringList titles;
    for (const auto &document : reportDocumentsOfLibrary(*fixture.library))
        titles.append(document->value(u"title").toString());
    // Sorted because only the selection is checked, not the order. An explicit busy of false
    // counts like a missing one.
    titles.sort();
    EXPECT_EQ(titles, (QStringList {"also kept", "kept"}));
}
