/*
 * Builds, copies and describes table columns, which are plain values.
 */
#include "Export/sf-print-column.h"

SFPrintColumn SFPrintColumn::columnWithIdentifier(const QString &identifier, double width,
                                                  std::optional<SFPrintMargins> margins)
{
    SFPrintColumn column;
    column.identifier = identifier;
    column.width = width;
    column.margins = margins;
    return column;
}

SFPrintColumn SFPrintColumn::copy() const
{
    // Copying everything first means a newly added field is carried along; only the position set
    // by a page's layout is cleared.
    SFPrintColumn column = *this;
    column.x = 0;
    return column;
}

QString SFPrintColumn::description() const
{
    return QStringLiteral("<SFPrintColumn %1> x:%2 w:%3")
        .arg(identifier, QString::number(x, 'f', 6), QString::number(width, 'f', 6));
}
