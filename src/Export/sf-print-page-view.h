#pragma once

#include "Export/sf-print-column.h"
#include "Export/sf-print-margins.h"
#include "Export/sf-print-view.h"

#include <QList>
#include <QVariantMap>

class SFPrintDocument;
class SFPrintDocumentSection;
class SFPrintRowView;

// One page: a white sheet of its section's page size holding as many of the section's rows as
// fit, laid out in the section's columns, each step asked of the section's callbacks.
class SFPrintPageView : public SFPrintView
{
public:
    SFPrintDocument *document = nullptr;
    SFPrintDocumentSection *section = nullptr;
    int index = 0; // over the whole document, from 0
    QList<SFPrintColumn> columns;
    QList<std::shared_ptr<SFPrintRowView>> rows;
    SFPrintMargins margins;

    // Fills the page from `values`, starting at `from`; answers the index of the first row that
    // did not go on it (values.size() when all did; the header row the page puts in itself is
    // not among them). An index rather than the rest of the list, so that a long report does
    // not copy its remaining rows for every page. A row taller than the page's inner height,
    // or one that does not fit below the page's header row on an otherwise empty page, is
    // dropped after rowRejected(): it would fit no page, so the rendering would never end.
    qsizetype addValues(const QList<QVariantMap> &values, qsizetype from);
    // Copies of the columns laid out across the page's content width: fixed widths kept, the
    // flexible ones (width 0) sharing the rest, each x the running sum truncated.
    QList<SFPrintColumn> setupColumns(const QList<SFPrintColumn> &columns) const;
    std::shared_ptr<SFPrintRowView> rowViewForValues(const QVariantMap &values,
                                                     const QList<SFPrintColumn> &columns,
                                                     bool isHeader) const;

    QRectF innerRect() const;
    // The union of the placed rows' frames (the zero rectangle without rows).
    QRectF rowsRect() const;
    double remainingHeight() const;
    double rowHeightForValues(const QVariantMap &values) const;
    QRectF rectForColumnIdentifier(const QString &identifier) const;

protected:
    void drawSelf(QPainter &painter) const override;
};
