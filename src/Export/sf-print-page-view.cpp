/*
 * Turns a run of value maps into the placed rows of one page. addValues() settles the margins,
 * then the columns, then has rowViewForValues() build and measure each row, and places it, drops
 * it or stops with the index where the next page resumes. The other methods mostly answer geometry
 * questions from the rows and columns placed so far, so a section callback that is handed the page
 * can ask them during layout and gets answers that change as the page fills. The page's document,
 * section, index and frame must be set before layout starts.
 */
#include "Export/sf-print-page-view.h"

#include "Export/sf-print-cell-view.h"
#include "Export/sf-print-document-section.h"
#include "Export/sf-print-document.h"
#include "Export/sf-print-image-view.h"
#include "Export/sf-print-row-view.h"
#include "Libs/Extensions/value-description.h"
#include "Platform/Foundation/value-transformer.h"

#include <QImage>
#include <QPainter>
#include <cmath>

namespace {

// A cell needs more than this much room for its content.
constexpr double minimumContentWidth = 10;

QRectF integralFrame(const QRectF &frame)
{
    return sfIntegralRect(frame);
}

} // namespace

qsizetype SFPrintPageView::addValues(const QList<QVariantMap> &values, qsizetype from)
{
    margins = section->pageMargins;
    if (const auto answer = section->pageMarginsForPageIndex(*document, index))
        margins = *answer;
    // The margins must be final by now, because setupColumns() takes the content width from them.
    columns = setupColumns(section->columns());

    double y = margins.top;
    const std::optional<QVariantMap> header = section->headersForPageIndex(*document, index);
    const bool hasHeader = header.has_value();
    // Row i of the page: its header row first, when it has one, then values from `from` on.
    const qsizetype firstDataRow = hasHeader ? 1 : 0;
    // With 8 values, `from` 5 and a header, this is 4: i = 0 is the header and i = 1 to 3 are
    // values 5 to 7. If i = 3 does not fit, remainingFrom() answers 5 + 2 = 7.
    const qsizetype rowCount = values.size() - from + firstDataRow;
    // The first row not placed, as an index into `values`: never the page's own header row.
    const auto remainingFrom
        = [&](qsizetype i) { return from + std::max<qsizetype>(i - firstDataRow, 0); };
    const double innerHeight = innerRect().height();

    for (qsizetype i = 0; i < rowCount; ++i) {
        QVariantMap row = hasHeader && i == 0 ? *header : values.at(from + i - firstDataRow);
        const bool isHeader = hasHeader && i == 0;
        QList<SFPrintColumn> rowColumns = columns;
        if (isHeader) {
            if (const auto answer = section->headerColumnsForPageIndex(*document, index))
                rowColumns = setupColumns(*answer);
        } else {
            // The first data row is never asked about. A break before it would return `from`
            // unchanged, and the next page would start with the same row and the same question.
            if (i != firstDataRow
                && section->shouldInsertPageBreakBeforeValues(*document, row, *this))
                return remainingFrom(i);
            if (const auto answer = section->columnsForValues(*document, row, *this))
                rowColumns = setupColumns(*answer);
        }

        const auto rowView = rowViewForValues(row, rowColumns, isHeader);
        // Page and index are set before the callbacks below see the row, so they can rely on both.
        rowView->pageView = this;
        rowView->index = int(i);
        // The section's height wins over the measured one. Fitting and stacking both use this
        // value.
        const double height
            = section->heightForRowView(*document, rowView.get()).value_or(rowView->frame.height());
        rowView->frame = QRectF(rowView->frame.x(), y, rowView->frame.width(), height);
        // This comes before the fit test, so a row can get this call and then be rejected, or be
        // built again for the next page.
        section->willAddRowView(*document, *rowView);

        // Below the header of an empty page a row gets all the room any page gives it.
        const bool pageHasNoDataRow = int(rows.size()) <= firstDataRow;
        // A row that ends exactly on the bottom margin still fits: on a page 842 high with a
        // bottom margin of 36, a row may end at 806.
        const bool fits = y + height <= frame.height() - margins.bottom;
        // A rejected row takes no space, since y stays as it is, and the loop goes on, so the
        // index returned later lies beyond it.
        if (height > innerHeight || (!fits && pageHasNoDataRow && !isHeader)) {
            section->didRejectRowView(*document, *rowView);
            continue;
        }
        if (!fits)
            return remainingFrom(i);
        addSubview(rowView);
        rows.append(rowView);
        section->didAddRowView(*document, *rowView);
        y += height;
        // The row is already on the page, so the next page starts one further, hence i + 1.
        if (!isHeader && section->shouldInsertPageBreakAfterValues(*document, row, *this))
            return remainingFrom(i + 1);
    }
    return values.size();
}

// Give this the section's own columns, not an earlier result: flexible columns come back with a
// computed width and would then count as fixed. With 500 points available and widths 100, 0 and 0,
// the flexible ones get 200 each and x becomes 0, 100 and 300.
QList<SFPrintColumn> SFPrintPageView::setupColumns(const QList<SFPrintColumn> &source) const
{
    const double available = frame.width() - margins.left - margins.right;
    QList<SFPrintColumn> laidOut;
    laidOut.reserve(source.size());
    float fixedSum = 0;
    int flexible = 0;
    for (const SFPrintColumn &column : source) {
        laidOut.append(column.copy());
        if (column.width == 0)
            ++flexible;
        else
            fixedSum += float(column.width);
    }
    const double flexibleWidth = flexible > 0 ? (available - double(fixedSum)) / flexible : 0;
    double x = 0;
    for (SFPrintColumn &column : laidOut) {
        if (column.width == 0)
            column.width = flexibleWidth;
        // Only the stored x is truncated; the running sum keeps its fraction, so the error does
        // not build up. Three widths of 33.6 start at 0, 33 and 67. The x counts from the
        // content's left edge, without the page margin.
        column.x = std::trunc(x);
        x += column.width;
    }
    return laidOut;
}

// Builds a row that is not on the page yet: its y is 0 until addValues() moves it, and its height
// starts at 10 points and grows to the tallest cell plus that cell's margins. A column without a
// value, or too narrow for content, gets neither a view nor an entry in `cells`.
std::shared_ptr<SFPrintRowView>
SFPrintPageView::rowViewForValues(const QVariantMap &values, const QList<SFPrintColumn> &rowColumns,
                                  bool isHeader) const
{
    auto row = std::make_shared<SFPrintRowView>();
    row->frame = QRectF(margins.left, 0, frame.width() - margins.left - margins.right, 10);
    row->values = values;
    for (const SFPrintColumn &column : rowColumns) {
        QVariant value = values.value(column.identifier);
        if (value.isNull())
            value = QVariant();
        // A string in a header row is a title, so it bypasses the transformer meant for the
        // column's data; other header values are still transformed.
        if (column.valueTransformer && value.isValid()
            && !(isHeader && value.typeId() == QMetaType::QString))
            value = column.valueTransformer->transformedValue(value);
        const SFPrintMargins cellMargins = column.margins.value_or(SFPrintMargins());
        const double contentWidth = column.width - cellMargins.left - cellMargins.right;
        // Tested again because the transformer may have answered nothing. The width test is
        // strict, so exactly 10 points is still too narrow; a flexible width that went negative
        // because the fixed columns took too much fails it too.
        if (!value.isValid() || value.isNull() || !(contentWidth > minimumContentWidth))
            continue;

        std::shared_ptr<SFPrintView> cell;
        // An image takes the full content width and its height follows its proportions: 400 × 200
        // pixels in 100 points gives a cell 50 high. An image without height counts as square.
        if (value.typeId() == QMetaType::QImage) {
            auto image = std::make_shared<SFPrintImageView>();
            image->image = value.value<QImage>();
            const double ratio = image->image.height() > 0
                ? double(image->image.width()) / image->image.height()
                : 1;
            const double cellHeight = contentWidth / ratio;
            image->frame
                = QRectF(column.x + cellMargins.left, cellMargins.top, contentWidth, cellHeight);
            image->alignment = column.imageAlignment;
            image->scaling = column.imageScaling;
            row->frame.setHeight(
                std::max(row->frame.height(), cellHeight + cellMargins.top + cellMargins.bottom));
            cell = image;
        } else {
            auto text = std::make_shared<SFPrintCellView>();
            // A ready SFPrintText keeps its own font, alignment and colour. Anything else is
            // turned into text with the column's settings, falling back on the document's font.
            text->attributedString = value.canConvert<SFPrintText>()
                ? value.value<SFPrintText>()
                : SFPrintText {value.typeId() == QMetaType::QString ? value.toString()
                                                                    : vqValueDescription(value),
                               column.font.value_or(document->font), column.textAlignment,
                               column.textColor};
            const double textHeight = text->attributedString.heightForWidth(contentWidth);
            row->frame.setHeight(
                std::max(row->frame.height(), textHeight + cellMargins.top + cellMargins.bottom));
            text->frame
                = QRectF(column.x + cellMargins.left, cellMargins.top, contentWidth, textHeight);
            cell = text;
        }
        // Rounds outwards to whole points, so a height of 23.4 becomes 24. Doing so after each
        // cell is harmless, since a whole rectangle stays as it is.
        row->frame = integralFrame(row->frame);
        row->addSubview(cell);
        row->cells.insert(column.identifier, cell);
    }
    row->columns = rowColumns;
    return row;
}

QRectF SFPrintPageView::innerRect() const
{
    return QRectF(margins.left, margins.top, frame.width() - margins.left - margins.right,
                  frame.height() - margins.top - margins.bottom);
}

QRectF SFPrintPageView::rowsRect() const
{
    QRectF united;
    for (const auto &row : rows)
        united = united.isNull() ? row->frame : united.united(row->frame);
    return united;
}

// Rows are stacked from the top margin without gaps, so the height of their union is the space
// used; an empty page answers its whole inner height.
double SFPrintPageView::remainingHeight() const
{
    return frame.height() - (rowsRect().height() + margins.top + margins.bottom);
}

// Measures a throwaway row with the page's own columns. The section's columnsForValues() and
// heightForRowView() are not asked, so the row as placed may differ.
double SFPrintPageView::rowHeightForValues(const QVariantMap &values) const
{
    return rowViewForValues(values, columns, false)->frame.height();
}

QRectF SFPrintPageView::rectForColumnIdentifier(const QString &identifier) const
{
    const QRectF rowsArea = rowsRect();
    for (auto it = columns.crbegin(); it != columns.crend(); ++it) {
        // Column x leaves out the page margin, so it is added here to reach page coordinates.
        if (it->identifier == identifier)
            return QRectF(it->x + margins.left, rowsArea.y(), it->width, rowsArea.height());
    }
    return QRectF();
}

void SFPrintPageView::drawSelf(QPainter &painter) const
{
    painter.fillRect(bounds(), Qt::white);
}
