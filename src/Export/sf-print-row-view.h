#pragma once

#include "Export/sf-print-column.h"
#include "Export/sf-print-view.h"

#include <QColor>
#include <QMap>
#include <QVariantMap>
#include <optional>

class SFPrintPageView;

// One row of a page: a cell per column that has a value, placed by the page. `index` is the
// row's place in the list the page laid out, the page's header row (when it has one) being 0.
class SFPrintRowView : public SFPrintView
{
public:
    int index = 0;
    std::optional<QColor> backgroundColor;
    SFPrintPageView *pageView = nullptr; // the page that holds it, once placed
    QVariantMap values;
    QMap<QString, std::shared_ptr<SFPrintView>> cells;
    QList<SFPrintColumn> columns;

    // (column x, 0, column width, row height) of the last column with the identifier; the
    // zero rectangle when none has it.
    QRectF rectForColumnIdentifier(const QString &identifier) const;

protected:
    // The background colour over the bounds made integral outwards; nothing without one.
    void drawSelf(QPainter &painter) const override;
};
