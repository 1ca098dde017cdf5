/*
 * Turns rows of QVariants into quoted, semicolon-separated text. Each value becomes a cell text
 * first, by csvCellText or, for dates and decimals when a CsvCellTexts is passed, by that object,
 * which remembers the decimal mark and the date texts. appendCsvLine then does the quoting, and
 * the heading, single lines and whole files all go through it. Text stays a QString until the end,
 * where csvLine and csvBytes encode it as UTF-8.
 */
#include "Export/csv-export.h"

#include "Cocoa/qk-transformers.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Foundation/decimal.h"
#include "Platform/QebKit/qeb-numbers.h"

#include <QDateTime>
#include <QLocale>
#include <QStringDecoder>
#include <QUrl>

QString spreadsheetInertText(const QString &text)
{
    // Only the first character decides: the text "-5" becomes "'-5", while "5-3" stays as it is.
    static const QString starters = QStringLiteral("=+-@\t\r");
    if (!text.isEmpty() && starters.contains(text.front()))
        return QLatin1Char('\'') + text;
    return text;
}

namespace {

QChar userDecimalMark()
{
    // QLocale gives the mark as a string; one that is not exactly one UTF-16 unit is replaced by a
    // period, since the callers need a single QChar.
    const QString mark = QLocale().decimalPoint();
    return mark.size() == 1 ? mark.front() : QLatin1Char('.');
}

QString numberTextWithMark(const platform::Decimal &value, QChar mark)
{
    // The number is always made with a period first and the mark swapped in afterwards; a value
    // without a text form gives an empty cell.
    QString text = platform::stringValueWithPeriod(value).value_or(QString());
    if (mark != u'.')
        text.replace(QLatin1Char('.'), mark);
    return text;
}

} // namespace

QString csvNumberText(const platform::Decimal &value)
{
    return numberTextWithMark(value, userDecimalMark());
}

QString csvCellText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return QKShortDateTransformer::stringFromDate(value.toDateTime());
    case QMetaType::QString:
        return spreadsheetInertText(value.toString());
    case QMetaType::QByteArray: {
        // Stateless makes a sequence cut off at the end of the bytes count as an error instead of
        // waiting for more input. The decoding runs when the result becomes a QString, so
        // hasError() can only be asked after that line.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(value.toByteArray());
        if (decoder.hasError()) {
            vqLog().warning(QStringLiteral("Not able to convert data to string ex=%1")
                                .arg(QStringLiteral("the bytes are not UTF-8")));
            return QString();
        }
        return spreadsheetInertText(text);
    }
    case QMetaType::QUrl:
        return spreadsheetInertText(value.toUrl().toString(QUrl::FullyEncoded));
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        break;
    }
    // The type id of Decimal is given out at run time, so it cannot be a case label in the switch
    // above.
    if (value.metaType() == QMetaType::fromType<platform::Decimal>())
        return csvNumberText(value.value<platform::Decimal>());
    // Integers and other plain numbers end here and bypass spreadsheetInertText, so an int of -5
    // is written as -5 without a leading apostrophe.
    if (value.canConvert<QString>())
        return value.toString();
    return QString();
}

// The mark is read once, so all cells written through this object agree even if the default locale
// changes meanwhile.
CsvCellTexts::CsvCellTexts() : m_decimalMark(userDecimalMark()) { }

QString CsvCellTexts::numberText(const platform::Decimal &value) const
{
    return numberTextWithMark(value, m_decimalMark);
}

// The second half of the key joins the kind of time and the time of day in one int. Local time is
// 0 and UTC is 1, and a day has 86,400,000 ms, so 01:00 UTC gives 86,400,000 + 3,600,000 =
// 90,000,000, a number no local time reaches.
QString CsvCellTexts::dateText(const QDateTime &date)
{
    // Other kinds of time need their offset or zone in the key; they are not kept.
    if (date.timeSpec() != Qt::LocalTime && date.timeSpec() != Qt::UTC)
        return QKShortDateTransformer::stringFromDate(date);
    // The fields as the date holds them, read without a conversion, and its kind of time; the
    // day apart, as no product of it fits 64 bits for every day a date can hold.
    const std::pair<qint64, int> key {date.date().toJulianDay(),
                                      int(date.timeSpec()) * 86'400'000
                                          + date.time().msecsSinceStartOfDay()};
    if (const auto found = m_dates.constFind(key); found != m_dates.constEnd())
        return *found;
    // Emptying the table at 4096 entries bounds its memory; texts dropped here are simply made
    // again when next asked for.
    if (m_dates.size() >= 4096)
        m_dates.clear();
    return *m_dates.insert(key, QKShortDateTransformer::stringFromDate(date));
}

// Values "a" and 5 give "a";"5" and a line break; an empty list gives the line break alone. Text
// already in `line` is kept, which lets callers build a whole file in one string.
void appendCsvLine(QString &line, const QVariantList &values, CsvCellTexts *cells)
{
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i > 0)
            line.append(QLatin1Char(';'));
        line.append(QLatin1Char('"'));
        const QVariant &value = values.at(i);
        QString cell;
        if (cells && value.typeId() == QMetaType::QDateTime)
            cell = cells->dateText(value.toDateTime());
        else if (cells && value.metaType() == QMetaType::fromType<platform::Decimal>())
            cell = cells->numberText(value.value<platform::Decimal>());
        else
            cell = csvCellText(value);
        // Quotes are doubled after the cell text is complete, so say "hi" becomes "say ""hi"""
        // with its outer quotes. The test spares the copy for cells without a quote.
        if (cell.contains(QLatin1Char('"')))
            line.append(QString(cell).replace(QLatin1Char('"'), QStringLiteral("\"\"")));
        else
            line.append(cell);
        line.append(QLatin1Char('"'));
    }
    line.append(QLatin1Char('\n'));
}

QByteArray csvLine(const QVariantList &values)
{
    QString line;
    appendCsvLine(line, values);
    return line.toUtf8();
}

QString csvHeading(const QStringList &titles)
{
    // As QVariants the titles take the same path as the cells, so a title beginning with "=" is
    // given its apostrophe too.
    QVariantList heading;
    for (const QString &title : titles)
        heading.append(title);
    QString text;
    appendCsvLine(text, heading);
    return text;
}

QByteArray csvBytes(const QStringList &titles, const QList<QVariantList> &rows)
{
    QString text = csvHeading(titles);
    for (const QVariantList &row : rows)
        appendCsvLine(text, row);
    return text.toUtf8();
}
