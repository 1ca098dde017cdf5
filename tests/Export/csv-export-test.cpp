/*
 * Checks the CSV text from single cells up to whole files. Cells are quoted, separated by
 * semicolons and ended by a line feed; numbers, dates and texts each have their own form. The
 * expected bytes are compared directly, then read back by Python's csv module, and at last lines
 * written with the shared cell cache are compared with lines written without it. Number and date
 * texts depend on the current locale, so each test sets it through a LocaleScope.
 */
#include "Export/csv-export.h"
#include "support/decimal-literal.h"
#include "support/locale-scope.h"
#include "support/log-capture.h"
#include "support/test-environment.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QUrl>
#include <gtest/gtest.h>

using testsupport::dec;
using testsupport::decimalValue;

TEST(CsvExport, BytesOfTheHeadingAndRows)
{
    // Fixes the decimal point; under a German locale the same amounts would be written with a
    // comma.
    testsupport::LocaleScope english(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case
    {
        const char *name;
        QStringList titles;
        QList<QVariantList> rows;
        QByteArray bytes;
    };
    // Each cell is quoted, even an empty one, and a quote inside is doubled. That is why
    // separators and line breaks can stand in a cell unchanged: CR LF in a note is kept, while the
    // line itself ends in a single LF.
    const Case cases[] = {
        {"no documents: the heading alone", {"Date", "Amount"}, {}, "\"Date\";\"Amount\"\n"},
        {"quotes doubled",
         {"A \"B\""},
         {{QStringLiteral("say \"hi\"")}},
         "\"A \"\"B\"\"\"\n\"say \"\"hi\"\"\"\n"},
        {"separators and line breaks stay inside their cell",
         {"Note"},
         {{QStringLiteral("a;b\nc\r\nd")}},
         "\"Note\"\n\"a;b\nc\r\nd\"\n"},
        {"a decimal plain with two decimals, a missing value empty",
         {"Amount", "Tax"},
         {{decimalValue("1234.5"), QVariant()}},
         "\"Amount\";\"Tax\"\n\"1234.50\";\"\"\n"},
        {"negative amounts stay numbers",
         {"Amount"},
         {{decimalValue("-12.3")}},
         "\"Amount\"\n\"-12.30\"\n"},
        {"UTF-8 without a byte-order mark",
         {"Größe"},
         {{QStringLiteral("Ärger")}},
         "\"Gr\xc3\xb6\xc3\x9f"
         "e\"\n\"\xc3\x84rger\"\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(csvBytes(c.titles, c.rows), c.bytes);
    }
}

TEST(CsvExport, CellTextOfEachKindOfValue)
{
    testsupport::LocaleScope english(QLocale(QLocale::English, QLocale::UnitedStates));
    const QDateTime date(QDate(2024, 3, 1), QTime(12, 0));
    struct Case
    {
        const char *name;
        QVariant value;
        QString text;
    };
    // The leading apostrophe depends on the type and not only on the first character: the text
    // "-2+3" gets one, while the decimal -12.3 in the test above is written as -12.30 without it.
    // Only the start of a text counts, so "a=b" stays as it is.
    const Case cases[] = {
        {"text", QStringLiteral("Office"), "Office"},
        {"null", QVariant(), ""},
        {"a date in the short style", date, "3/1/24"},
        {"bytes as UTF-8", QByteArray("caf\xc3\xa9"), "café"},
        {"a URL", QUrl("https://example.org/a b"), "https://example.org/a%20b"},
        {"a Boolean", true, "1"},
        {"a plain number", 42, "42"},
        // Texts from imported files must not run as formulas when the file is opened.
        {"formula", QStringLiteral("=HYPERLINK(\"x\")"), "'=HYPERLINK(\"x\")"},
        {"plus", QStringLiteral("+1+1"), "'+1+1"},
        {"minus", QStringLiteral("-2+3"), "'-2+3"},
        {"at", QStringLiteral("@SUM(A1)"), "'@SUM(A1)"},
        {"tab", QStringLiteral("\t=1"), "'\t=1"},
        {"carriage return", QStringLiteral("\r=1"), "'\r=1"},
        {"an inner equals sign", QStringLiteral("a=b"), "a=b"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(csvCellText(c.value), c.text);
    }

    // Created after the loop, so the single warning counted here comes from the bytes below, which
    // are not valid UTF-8 and give an empty cell.
    LogCapture log;
    EXPECT_EQ(csvCellText(QByteArray("\xff\xfe")), "");
    EXPECT_EQ(log.messages(VqLogLevel_warning).size(), 1);
}

// What a spreadsheet or a script reads from the file: Python's csv reader, each cell then read
// as a number (the locale's decimal comma as a point). Numbers of a thousand and more read
// back whole, rounded once as every amount that leaves the program.
TEST(CsvExport, NumbersReadBackAsNumbersWithACsvReader)
{
    const QList<QVariantList> rows {{decimalValue("1234567.891")},
                                    {decimalValue("12.345")},
                                    {decimalValue("-1000")},
                                    {decimalValue("-0.125")},
                                    {decimalValue("0.004")}};
    // Halves are rounded away from zero: 12.345 becomes 12.35 and -0.125 becomes -0.13, while
    // 0.004 becomes 0.00. No grouping marks are written, otherwise float() would reject
    // 1234567.89.
    const QStringList expected {"1234567.89", "12.35", "-1000.00", "-0.13", "0.00"};
    for (const QLocale &locale : {QLocale(QLocale::English, QLocale::UnitedStates),
                                  QLocale(QLocale::German, QLocale::Germany)}) {
        SCOPED_TRACE(locale.name().toStdString());
        testsupport::LocaleScope scope(locale);
        const QString path = testenv::makeTempFolder() + QStringLiteral("/numbers.csv");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(csvBytes({QStringLiteral("Amount")}, rows));
        // Closing flushes the buffered bytes before the other process opens the file.
        file.close();
        QProcess python;
        // The script splits at semicolons, skips the heading row and prints each number with two
        // decimals. A cell that is no number raises an error, which shows up as a nonzero exit
        // code.
        python.start(QStringLiteral("python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import csv, sys\n"
                                     "rows = list(csv.reader(open(sys.argv[1], newline='', "
                                     "encoding='utf-8'), delimiter=';'))\n"
                                     "for row in rows[1:]:\n"
                                     "    print('%.2f' % float(row[0].replace(',', '.')))\n"),
                      path});
        // False if python3 cannot be started or runs longer than 30 seconds.
        ASSERT_TRUE(python.waitForFinished(30000));
        EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        EXPECT_EQ(
            QString::fromUtf8(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts),
            expected);
    }
}

// The export's shared cell texts write each value as the cell text of that value alone: the
// same day text for every kind of time, the same number whatever the locale's mark.
TEST(CsvExport, SharedCellTextsWriteWhatEachCellWouldAlone)
{
    const QDateTime local(QDate(2024, 3, 1), QTime(23, 30));
    // The date cells mix local time, UTC, a fixed offset and an invalid date, and repeat one of
    // them, so a text kept for one must not be used wrongly for another.
    const QVariantList values {local,
                               local.toUTC(),
                               QDateTime(QDate(2024, 3, 1), QTime(23, 30), Qt::OffsetFromUTC, 3600),
                               local,
                               QDateTime(),
                               decimalValue("1234567.891"),
                               decimalValue("-0.005"),
                               QStringLiteral("=1"),
                               QVariant()};
    for (const QLocale &locale : {QLocale(QLocale::English, QLocale::UnitedStates),
                                  QLocale(QLocale::German, QLocale::Germany)}) {
        SCOPED_TRACE(locale.name().toStdString());
        testsupport::LocaleScope scope(locale);
        QString alone;
        appendCsvLine(alone, values);
        // Made anew for each locale, because the texts it keeps are written in the locale of the
        // moment.
        CsvCellTexts cells;
        QString shared;
        appendCsvLine(shared, values, &cells);
        appendCsvLine(shared, values, &cells); // the second time from what was kept
        // Both passes, the one that fills the cache and the one that reads from it, must equal the
        // line written without it.
        EXPECT_EQ(shared, alone + alone);
    }
}
