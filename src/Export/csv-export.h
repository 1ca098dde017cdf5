#pragma once

#include "Platform/Foundation/decimal.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// The bytes of the export's CSV file: UTF-8 without a byte-order mark, one line per row ended
// by "\n", cells separated by ";" and each between double quotes with its quotes doubled.
// The first row holds the titles; a value's cell text is its date, decimal, text, bytes, URL
// or plain text form (csvCellText).

QByteArray csvBytes(const QStringList &titles, const QList<QVariantList> &rows);
QByteArray csvLine(const QVariantList &values);
// What the cells of one export share: the user's decimal mark, and the short date texts.
// Many documents share a day, and each date's text costs a conversion into local time (which
// reads the zone's file again every time); the texts are kept by the date's own fields, for
// the one locale and zone of the export.
class CsvCellTexts
{
public:
    CsvCellTexts();
    QString dateText(const QDateTime &date);
    QString numberText(const platform::Decimal &value) const;

private:
    QChar m_decimalMark;
    QHash<std::pair<qint64, int>, QString> m_dates;
};

// The same text built up line by line: the heading line of the titles, then each row (its
// dates and numbers through `cells` when given).
QString csvHeading(const QStringList &titles);
void appendCsvLine(QString &text, const QVariantList &values, CsvCellTexts *cells = nullptr);

// A number of a data export: rounded to two decimals (half away from zero, as every amount that
// leaves the program), with the user's decimal mark and no grouping, so that it reads back as
// a number: 1234567.891 → "1234567.89" (English), "1234567,89" (German).
QString csvNumberText(const platform::Decimal &value);

// A date in the short date style, a decimal as csvNumberText writes it, nothing or
// null as empty, text itself, bytes as UTF-8 (empty, with a warning, when they are not),
// a URL's absolute text, a Boolean "1" or "0", other values as their text. A text that a
// spreadsheet program would run as a formula (beginning with "=", "+", "-", "@", a tab or a
// carriage return) gets a leading "'", so opening the file runs nothing that came in with
// an imported document; numbers stay numbers.
QString csvCellText(const QVariant &value);

// The text as a cell that spreadsheet programs show and never evaluate.
QString spreadsheetInertText(const QString &text);
