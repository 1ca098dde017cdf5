/*
 * Writes typed rows to an xlsx file through libxlsxwriter, and prepares the sheet names and column
 * letters that this needs. writeXlsxWorkbook() calls writeSheet() for each sheet in order, then
 * close(), and only then renames the finished file onto its target. The writer keeps the current
 * worksheet and row as state, which writeSheet() resets and the cell helpers rely on. Sheet names
 * are written as given, so they should have been through xlsxSheetNames() first.
 */
#include "Export/xlsx-export.h"

#include "Export/export-error.h"
#include "Platform/Foundation/decimal.h"
#include "Platform/QebKit/qeb-numbers.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUuid>
#include <cstdio>
#include <xlsxwriter.h>

namespace {

constexpr qsizetype maxSheetNameLength = 31;

// One workbook being written; the library frees it when it is closed.
class XLSWriter
{
public:
    explicit XLSWriter(const QString &path)
        : m_path(path), m_workbook(workbook_new(QFile::encodeName(path).constData()))
    {
        if (!m_workbook)
            throw ExportError(ExportError::Code::writeFailed,
                              QStringLiteral("Failed to create XLS file at ") + path);
    }
    // Does its work only when close() was not reached, as when writeSheet() throws. The result is
    // dropped because a destructor must not throw.
    ~XLSWriter()
    {
        if (m_workbook)
            workbook_close(m_workbook);
    }
    // A copy would hold the same workbook pointer and close it a second time.
    XLSWriter(const XLSWriter &) = delete;
    XLSWriter &operator=(const XLSWriter &) = delete;

    void writeSheet(const QString &name, const QList<ColumnConfig> &columns,
                    const QList<QVariantList> &rows)
    {
        const QByteArray sheetName = name.toUtf8();
        // No name: the library's own "Sheet1".
        m_worksheet
            = workbook_add_worksheet(m_workbook, name.isEmpty() ? nullptr : sheetName.constData());
        // The library answers null for a name it does not accept, such as one already used in the
        // workbook.
        if (!m_worksheet)
            throw ExportError(ExportError::Code::writeFailed,
                              QStringLiteral("The sheet name is refused: ") + name);
        m_row = 0;
        // Formats belong to the workbook and are freed with it, so nothing here releases them.
        lxw_format *header = workbook_add_format(m_workbook);
        format_set_bold(header);
        lxw_format *number = workbook_add_format(m_workbook);
        format_set_num_format(number, "#,##0.00");
        lxw_format *total = workbook_add_format(m_workbook);
        format_set_num_format(total, "#,##0.00");
        format_set_bold(total);
        // The spreadsheet's own short date, shown in its reader's locale.
        lxw_format *date = workbook_add_format(m_workbook);
        format_set_num_format_index(date, 14);

        for (qsizetype c = 0; c < columns.size(); ++c)
            writeString(lxw_col_t(c), columns.at(c).title, header);
        // m_row counts from 0, so the data starts at 1, which is spreadsheet row 2 and the start
        // of the SUM range below.
        ++m_row;

        std::vector<platform::Decimal> sums(size_t(columns.size()));
        for (const QVariantList &row : rows) {
            // A row shorter than the columns leaves its last cells unwritten; values beyond the
            // columns are ignored.
            for (qsizetype c = 0; c < row.size() && c < columns.size(); ++c)
                writeValue(lxw_col_t(c), row.at(c), {number, date}, sums[size_t(c)]);
            ++m_row;
        }

        // With 3 rows the data fills spreadsheet rows 2 to 4, so this is 4. By then m_row is 4
        // counted from 0, which is row 5, and the total lands just below the data.
        const int lastDataRow = int(rows.size()) + 1; // 1-based row of the last document
        for (qsizetype c = 0; c < columns.size(); ++c) {
            const ColumnConfig &column = columns.at(c);
            // Without rows there is nothing to add up: no total row, no reversed range.
            if (column.sum.value_or(false) && !rows.isEmpty()) {
                const QString letters = xlsxColumnLetters(int(c));
                const QByteArray formula
                    = (QStringLiteral("=SUM(") + letters + QStringLiteral("2:") + letters
                       + QString::number(lastDataRow) + QLatin1Char(')'))
                          .toUtf8();
                // For the third column and 3 rows the formula is "=SUM(C2:C4)". The sum gathered
                // by writeValue() is stored beside it as the cell's ready result.
                worksheet_write_formula_num(m_worksheet, m_row, lxw_col_t(c), formula.constData(),
                                            total, sums[size_t(c)].toDouble());
            }
            worksheet_set_column(m_worksheet, lxw_col_t(c), lxw_col_t(c),
                                 double(column.col.value_or(1) * 12), nullptr);
        }
    }

    // The library builds the file in workbook_close(), so a full disk or an unwritable folder
    // shows up here. Callers must call this themselves to learn of it, since the destructor keeps
    // silent.
    void close()
    {
        const lxw_error result = workbook_close(m_workbook);
        // Cleared before the result is checked: the library has freed the workbook even on
        // failure, and the destructor would otherwise close it again.
        m_workbook = nullptr;
        if (result != LXW_NO_ERROR)
            throw ExportError(ExportError::Code::writeFailed,
                              QStringLiteral("Failed to write XLS file at ") + m_path
                                  + QStringLiteral(": ") + QString::fromUtf8(lxw_strerror(result)));
    }

private:
    void writeString(lxw_col_t column, const QString &text, lxw_format *format)
    {
        const QByteArray bytes = text.toUtf8();
        worksheet_write_string(m_worksheet, m_row, column, bytes.constData(), format);
    }

    struct Formats
    {
        lxw_format *number;
        lxw_format *date;
    };

    // Chooses the cell type from the variant's type. Only the numeric branches add to `sum`;
    // texts, dates and empty values leave it alone.
    void writeValue(lxw_col_t column, const QVariant &value, const Formats &formats,
                    platform::Decimal &sum)
    {
        if (!value.isValid() || value.isNull()) {
            // libxlsxwriter skips an empty string that has no format, so the cell stays empty.
            writeString(column, QString(), nullptr);
            return;
        }
        if (value.metaType() == QMetaType::fromType<platform::Decimal>()) {
            // Rounded once, in decimals, before the cell's binary number is made; the total
            // adds up exactly the amounts shown.
            const platform::Decimal amount = platform::twoDigits(value.value<platform::Decimal>());
            worksheet_write_number(m_worksheet, m_row, column, amount.toDouble(), formats.number);
            sum = sum + amount;
            return;
        }
        if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong
            || value.typeId() == QMetaType::UInt || value.typeId() == QMetaType::ULongLong) {
            worksheet_write_number(m_worksheet, m_row, column, value.toDouble(), formats.number);
            sum = sum + platform::Decimal(std::int64_t(value.toLongLong()));
            return;
        }
        if (value.typeId() == QMetaType::Double) {
            // The cell shows the double as it is, without the rounding that decimals get. A value
            // that has no Decimal is still written but left out of the total.
            const std::optional<platform::Decimal> number
                = platform::Decimal::fromDoubleInRange(value.toDouble());
            worksheet_write_number(m_worksheet, m_row, column, value.toDouble(), formats.number);
            if (number)
                sum = sum + *number;
            return;
        }
        if (value.typeId() == QMetaType::QDateTime) {
            // The document's day where the user lives, as a date cell.
            const QDate day = value.toDateTime().toLocalTime().date();
            // The day is already local: 23:30 UTC on 31 May is 1 June two hours further east. The
            // time fields are zero, so the cell holds a whole day.
            lxw_datetime cell {day.year(), day.month(), day.day(), 0, 0, 0.0};
            worksheet_write_datetime(m_worksheet, m_row, column, &cell, formats.date);
            return;
        }
        // Any other type goes in as its text, so a bool reads "true" or "false".
        writeString(column, value.toString(), nullptr);
    }

    QString m_path;
    lxw_workbook *m_workbook = nullptr;
    lxw_worksheet *m_worksheet = nullptr;
    lxw_row_t m_row = 0;
};

} // namespace

// The letters have no zero digit, so each carry is one less than in plain base 26. For 702, 702 %
// 26 = 0 gives A, 702 / 26 - 1 = 26 gives A again, and 26 / 26 - 1 = 0 gives the last A: AAA. The
// column must not be negative.
QString xlsxColumnLetters(int column)
{
    QString letters;
    int c = column;
    for (;;) {
        letters.prepend(QChar(u'A' + c % 26));
        if (c <= 25)
            break;
        c = c / 26 - 1;
    }
    return letters;
}

QStringList xlsxSheetNames(const QStringList &wanted)
{
    static const QString forbidden = QStringLiteral("[]:*?/\\");
    QStringList result;
    QSet<QString> taken; // folded
    for (const QString &name : wanted) {
        QString clean;
        for (const QChar character : name)
            clean.append(forbidden.contains(character) ? QLatin1Char('_') : character);
        while (clean.startsWith(QLatin1Char('\'')))
            clean.remove(0, 1);
        while (clean.endsWith(QLatin1Char('\'')))
            clean.chop(1);
        // A name made only of spaces also counts as empty; other names keep their spaces.
        if (clean.trimmed().isEmpty())
            clean = QStringLiteral("Sheet");
        clean.truncate(maxSheetNameLength);
        QString candidate = clean;
        // "Sales", "sales" and "SALES" become "Sales", "sales 2" and "SALES 3". A name of 31
        // characters is cut to 29 to make room for " 2". Numbered names are recorded too, so a
        // later wish for one of them moves on.
        for (int number = 2; taken.contains(candidate.toCaseFolded()); ++number) {
            const QString suffix = QLatin1Char(' ') + QString::number(number);
            candidate = clean.left(maxSheetNameLength - suffix.size()) + suffix;
        }
        taken.insert(candidate.toCaseFolded());
        result.append(candidate);
    }
    return result;
}

void writeXlsxWorkbook(const QString &path, const QList<ColumnConfig> &columns,
                       const QList<XlsxSheet> &sheets)
{
    // Written beside its place and moved there when complete: a failure keeps the old file.
    const QFileInfo target(path);
    // It sits in the target's own folder because a rename cannot cross file systems, and the
    // random part keeps two exports to the same path apart.
    const QString partial = target.absolutePath() + QStringLiteral("/.") + target.fileName()
        + QLatin1Char('.') + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".xlsx");
    try {
        XLSWriter writer(partial);
        for (const XlsxSheet &sheet : sheets)
            writer.writeSheet(sheet.name, columns, sheet.rows);
        writer.close();
    } catch (const ExportError &error) {
        // The writer went out of scope before this handler runs, and its destructor may still have
        // written the partial file, so removing it here comes late enough.
        QFile::remove(partial);
        // Puts the requested path into the message in place of the temporary one, which means
        // nothing to the user.
        throw ExportError(error.code(), QString(error.message()).replace(partial, path));
    }
    // The POSIX call replaces an existing file in one step, whereas QFile::rename() refuses when
    // the target exists.
    if (::rename(QFile::encodeName(partial).constData(),
                 QFile::encodeName(target.absoluteFilePath()).constData())
        != 0) {
        QFile::remove(partial);
        throw ExportError(ExportError::Code::writeFailed,
                          QStringLiteral("Failed to write XLS file at ") + path);
    }
}
