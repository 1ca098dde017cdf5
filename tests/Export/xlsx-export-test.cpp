/*
 * Writes workbooks into temporary folders and checks them by reading the XML parts back out of the
 * zip file. The path is writeXlsxWorkbook, then sheetXml for a sheet's text, cell for one element
 * in it and numberFormatOf for the style that element points to. A missing part or cell reads as
 * an empty string, so it fails a text check instead of stopping the test. The functions for column
 * letters and sheet names are tested directly, without a file.
 */
#include "Export/column-config.h"
#include "Export/xlsx-export.h"
#include "Platform/Archive/zip-writer.h"
#include "support/decimal-literal.h"
#include "support/test-environment.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

using testsupport::decimalValue;

namespace {

// A col of 3 comes out as a width of 36, three times the 12 of a column without one. The sum field
// is touched only when asked for and otherwise keeps its default.
ColumnConfig column(const QString &id, const QString &title, std::optional<int> col = {},
                    bool sum = false)
{
    ColumnConfig c;
    c.id = id;
    c.title = title;
    c.col = col;
    if (sum)
        c.sum = true;
    return c;
}

QString sheetXml(const QString &path, int sheet = 1)
{
    return QString::fromUtf8(
        platform::zipEntryData(path, QStringLiteral("xl/worksheets/sheet%1.xml").arg(sheet))
            .value_or(QByteArray()));
}

// The sheet names in the workbook's order.
QStringList sheetNames(const QString &path)
{
    const QString workbook = QString::fromUtf8(
        platform::zipEntryData(path, QStringLiteral("xl/workbook.xml")).value_or(QByteArray()));
    QStringList names;
    static const QRegularExpression sheet(QStringLiteral("<sheet name=\"([^\"]*)\""));
    for (const auto &match : sheet.globalMatch(workbook))
        names.append(match.captured(1));
    return names;
}

// The cell element of a reference ("C5") in the sheet XML.
QString cell(const QString &xml, const QString &reference)
{
    // The quote after the reference keeps A1 from matching A10. The two endings cover a
    // self-closing element and one with content, where the lazy match stops at the first closing
    // tag.
    const QRegularExpression pattern(QStringLiteral("<c r=\"") + reference
                                     + QStringLiteral("\"[^>]*?(/>|>.*?</c>)"));
    return pattern.match(xml).captured(0);
}

// The number format of a cell: its style's entry among the workbook's cell formats.
QString numberFormatOf(const QString &path, const QString &cellXml)
{
    static const QRegularExpression styleIndex(QStringLiteral(" s=\"(\\d+)\""));
    // A cell without a style attribute gives an empty capture, which toInt turns into 0, the
    // format's default style.
    const int index = styleIndex.match(cellXml).captured(1).toInt();
    const QString styles = QString::fromUtf8(
        platform::zipEntryData(path, QStringLiteral("xl/styles.xml")).value_or(QByteArray()));
    // The search is limited to cellXfs because a style sheet also holds xf entries under
    // cellStyleXfs, and counting those would shift the index.
    const QString formats = QRegularExpression(QStringLiteral("<cellXfs[^>]*>(.*?)</cellXfs>"))
                                .match(styles)
                                .captured(1);
    static const QRegularExpression xf(QStringLiteral("<xf [^>]*numFmtId=\"(\\d+)\""));
    QStringList ids;
    for (const auto &match : xf.globalMatch(formats))
        ids.append(match.captured(1));
    return index < ids.size() ? ids.at(index) : QString();
}

} // namespace

// Dates are date cells a spreadsheet computes with, in its own short date format; amounts
// are rounded once, in decimals, and the total adds up what the cells show.
TEST(XlsxExport, DatesAreDateCellsAndAmountsAreRoundedOnce)
{
    const QString path = testenv::makeTempFolder() + QStringLiteral("/dates.xlsx");
    const QList<ColumnConfig> columns {column("date", "Date"), column("paid", "Paid"),
                                       column("amount", "Amount", {}, true)};
    const QList<QVariantList> rows {
        {QDateTime(QDate(2024, 3, 1), QTime(12, 0)), QDateTime(QDate(1999, 12, 31), QTime(0, 0)),
         decimalValue("12.345")},
        {QDateTime(QDate(2024, 2, 29), QTime(23, 59)), QString(), decimalValue("0.005")},
    };
    writeXlsxWorkbook(path, columns, {{QString(), rows}});
    const QString xml = sheetXml(path);
    // The serial is the whole day: noon on 1 March 2024 gives 45352 without a fraction, and 23:59
    // on 29 February stays at 45351 instead of rounding up to the next day.
    const struct
    {
        const char *reference;
        const char *serial;
    } dates[] = {{"A2", "45352"}, {"B2", "36525"}, {"A3", "45351"}};
    for (const auto &date : dates) {
        SCOPED_TRACE(date.reference);
        const QString found = cell(xml, date.reference);
        EXPECT_FALSE(found.contains("t=\"s\"")) << found.toStdString();
        EXPECT_TRUE(found.contains(QStringLiteral("<v>%1</v>").arg(date.serial)))
            << found.toStdString();
        EXPECT_EQ(numberFormatOf(path, found), "14");
    }
    EXPECT_TRUE(cell(xml, "C2").contains("<v>12.35</v>")) << cell(xml, "C2").toStdString();
    EXPECT_TRUE(cell(xml, "C3").contains("<v>0.01</v>")) << cell(xml, "C3").toStdString();
    // The total is 12.35 + 0.01 = 12.36; the unrounded 12.345 + 0.005 would give 12.35.
    EXPECT_TRUE(cell(xml, "C4").contains("<v>12.36</v>")) << cell(xml, "C4").toStdString();
}

TEST(XlsxExport, ColumnLettersAndSheetNames)
{
    // The cases sit where the length changes: single letters cover 0 to 25, the 26 × 26 = 676
    // pairs cover 26 to 701, and 702 starts the triples.
    const std::pair<int, const char *> letters[]
        = {{0, "A"}, {25, "Z"}, {26, "AA"}, {27, "AB"}, {701, "ZZ"}, {702, "AAA"}};
    for (const auto &[index, text] : letters)
        EXPECT_EQ(xlsxColumnLetters(index), text) << index;

    // Names are compared without regard to case, so ALPHA clashes with Alpha. Each forbidden
    // character becomes an underscore, outer quotes go and an empty name becomes Sheet. The limit
    // of 31 characters includes the suffix: the second long name is cut to 29 so that the two
    // characters of the suffix fit.
    EXPECT_EQ(xlsxSheetNames({"Alpha", "beta", "ALPHA", "a[b]:c*d?e/f\\g", "", "'quoted'",
                              QString(40, 'x'), QString(40, 'x')}),
              (QStringList {"Alpha", "beta", "ALPHA 2", "a_b__c_d_e_f_g", "Sheet", "quoted",
                            QString(31, 'x'), QString(29, 'x') + " 2"}));
}

TEST(XlsxExport, TheSheetHoldsTitlesTypedValuesTotalsAndWidths)
{
    const QString path = testenv::makeTempFolder() + QStringLiteral("/book.xlsx");
    const QList<ColumnConfig> columns {column("date", "Date"), column("provider", "Contact", 3),
                                       column("amount", "Amount", {}, true)};
    QList<QVariantList> rows;
    for (const char *amount : {"1234.5", "10", "-0.5"})
        rows.append(
            {QStringLiteral("3/1/24"), QStringLiteral("=cmd|' /C calc'!A0"), decimalValue(amount)});
    writeXlsxWorkbook(path, columns, {{QString(), rows}});

    EXPECT_EQ(sheetNames(path), QStringList {"Sheet1"});
    const QString xml = sheetXml(path);
    // The header in bold (its own style), the values as strings and numbers.
    const QString header = cell(xml, "A1");
    EXPECT_TRUE(header.contains("t=\"s\"")) << header.toStdString();
    const QString amount = cell(xml, "C2");
    EXPECT_TRUE(amount.contains("<v>1234.5</v>")) << amount.toStdString();
    EXPECT_FALSE(amount.contains("t=\"s\""));
    // A text that looks like a formula is a string cell, never a formula.
    const QString text = cell(xml, "B2");
    EXPECT_TRUE(text.contains("t=\"s\"")) << text.toStdString();
    EXPECT_FALSE(text.contains("<f>"));
    // The total: a formula with its computed value, in a bold two-decimal style.
    const QString total = cell(xml, "C5");
    // Row 1 is the header, so the three value rows are 2 to 4 and the total stands in row 5:
    // 1234.5 + 10 − 0.5 = 1244.
    EXPECT_TRUE(total.contains("<f>SUM(C2:C4)</f>")) << total.toStdString();
    EXPECT_TRUE(total.contains("<v>1244</v>")) << total.toStdString();
    EXPECT_TRUE(cell(xml, "A5").isEmpty());
    const QString styles = QString::fromUtf8(
        platform::zipEntryData(path, QStringLiteral("xl/styles.xml")).value_or(QByteArray()));
    EXPECT_TRUE(styles.contains("formatCode=\"#,##0.00\"")) << styles.toStdString();
    EXPECT_TRUE(styles.contains("<b/>"));
    // Widths 12, 36, 12 (the library adds its padding to the stored width).
    static const QRegularExpression width(
        QStringLiteral("<col min=\"(\\d)\" max=\"\\d\" width=\"([0-9.]+)\""));
    QStringList widths;
    // Rounding absorbs the padding's fraction: a stored width from 12.5 up to just under 13.5
    // reads as 13.
    for (const auto &match : width.globalMatch(xml))
        widths.append(QString::number(qRound(match.captured(2).toDouble())));
    EXPECT_EQ(widths, (QStringList {"13", "37", "13"}));
}

TEST(XlsxExport, AnEmptySheetSumsNothingAndAFailedWriteKeepsTheOldFile)
{
    const QString folder = testenv::makeTempFolder();
    const QString path = folder + QStringLiteral("/empty.xlsx");
    writeXlsxWorkbook(path, {column("amount", "Amount", {}, true)}, {{QStringLiteral("Only"), {}}});
    EXPECT_EQ(sheetNames(path), QStringList {"Only"});
    // No rows, no total: a sum of the reversed range A2:A1 is no total of anything.
    EXPECT_EQ(sheetXml(path).count("<c "), 1) << sheetXml(path).toStdString();
    EXPECT_FALSE(sheetXml(path).contains("<f>"));

    // A sheet name the format refuses fails the workbook; what was there stays.
    const QByteArray before = [&] {
        // The file object ends with the lambda, which closes the file before the next write to the
        // same path.
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();
    EXPECT_THROW(writeXlsxWorkbook(path, {column("a", "A")}, {{QStringLiteral("bad/name"), {}}}),
                 std::exception);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    // A target folder that does not exist makes the write throw as well.
    EXPECT_THROW(writeXlsxWorkbook(folder + "/missing/x.xlsx", {}, {{QString(), {}}}),
                 std::exception);
}
