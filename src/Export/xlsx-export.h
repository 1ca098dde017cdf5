#pragma once

#include "Export/column-config.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// The export's workbook: per sheet a bold header row of the visible columns' titles, one row
// per document with typed cells (texts as strings, numbers and decimals as numbers shown
// "#,##0.00", decimals rounded to two places first, dates as date cells of their local day),
// a bold total "=SUM(…)" under each summed column when the sheet has rows (written with its
// value computed in decimals, so a reader that does not calculate shows it), and column widths
// of "col" × 12 characters (12 without "col").
struct XlsxSheet
{
    QString name; // made valid by xlsxSheetNames() before writing
    QList<QVariantList> rows; // one value per visible column
};

// Writes the sheets, in order, to a new workbook at `path`. `columns` are the visible columns.
// Throws ExportError writeFailed when the workbook cannot be made or written.
void writeXlsxWorkbook(const QString &path, const QList<ColumnConfig> &columns,
                       const QList<XlsxSheet> &sheets);

// The spreadsheet letters of a zero-based column index: 0 → A, 25 → Z, 26 → AA, 702 → AAA.
QString xlsxColumnLetters(int column);

// Sheet names that the format accepts, one per wanted name in order: the characters
// [ ] : * ? / \ become "_", leading and trailing apostrophes go, an empty name becomes
// "Sheet", at most 31 characters, and a name already taken (ignoring case) is numbered
// ("Name 2", "Name 3", shortened to fit).
QStringList xlsxSheetNames(const QStringList &wanted);
