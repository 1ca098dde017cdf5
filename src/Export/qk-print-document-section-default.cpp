/*
 * Lays out and decorates the pages of a report table through hooks that take the document, page or
 * row being built. The title text, base font and header values must be set beforehand, as the
 * hooks read them directly. Rows are told apart by two keys in their value dictionaries, "summary"
 * and "type", which steer fonts, shading and separators. The first page's title depends on two
 * hooks agreeing: one widens the top margin, the other draws into the space gained.
 */
#include "Export/qk-print-document-section-default.h"

#include "Export/sf-print-cell-view.h"
#include "Export/sf-print-document.h"
#include "Export/sf-print-frame-view.h"
#include "Export/sf-print-page-view.h"
#include "Export/sf-print-row-view.h"
#include "Libs/Extensions/localization.h"

#include <QFontDatabase>

namespace {

bool isSumRow(const QVariantMap &values)
{
    return values.value(QStringLiteral("summary")).toBool();
}

bool isHeaderRow(const QVariantMap &values)
{
    return values.value(QStringLiteral("type")).toString() == QLatin1String("header");
}

QFont boldVariant(QFont font)
{
    font.setBold(true);
    return font;
}

} // namespace

QKPrintDocumentSectionDefault::QKPrintDocumentSectionDefault()
    : baseFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont))
{
    baseFont.setPointSizeF(8);
}

// Works on a copy, so the extra title space never reaches later pages: a top margin of 20 becomes
// 50 on page 0 and stays 20 afterwards. The condition must match the one in didAddPageView, or the
// title would overlap the table or leave an empty band.
std::optional<SFPrintMargins>
QKPrintDocumentSectionDefault::pageMarginsForPageIndex(SFPrintDocument &, int pageIndex)
{
    SFPrintMargins margins = pageMargins;
    if (pageIndex == 0 && !titleString.isEmpty())
        margins.top += titleHeight;
    return margins;
}

std::optional<QList<SFPrintColumn>>
QKPrintDocumentSectionDefault::columnsForValues(SFPrintDocument &, QVariantMap &values,
                                                SFPrintPageView &page)
{
    // Starts from the page's own columns, which keep their place on the page. The list is a copy,
    // so the bold font stays with the sum row.
    QList<SFPrintColumn> columns = page.columns;
    if (isSumRow(values)) {
        for (SFPrintColumn &column : columns)
            column.font = boldVariant(baseFont);
    }
    return columns;
}

void QKPrintDocumentSectionDefault::didAddPageView(SFPrintDocument &, SFPrintPageView &page)
{
    const QRectF inner = page.innerRect();
    if (page.index == 0 && !titleString.isEmpty()) {
        QFont titleFont = baseFont;
        titleFont.setPointSizeF(16);
        page.addSubview(SFPrintCellView::cellViewWithFrame(
            QRectF(inner.x(), inner.y() - titleHeight, inner.width(), titleHeight), titleString,
            titleFont, Qt::AlignLeft));
    }
    // Page indexes count from 0, so index 0 prints as page 1.
    const QString number
        = vqLocalizedFormat(QStringLiteral("Page %@"), {QString::number(page.index + 1)});
    page.addSubview(SFPrintCellView::cellViewWithFrame(
        QRectF(inner.x(), page.frame.height() - 30, inner.width(), 20), number, baseFont,
        Qt::AlignRight));
    // The line sits on the row's bottom edge. Header rows get one too; only the sum row goes
    // without.
    for (const auto &row : std::as_const(page.rows)) {
        if (isSumRow(row->values))
            continue;
        auto separator = std::make_shared<SFPrintFrameView>();
        separator->frame = QRectF(row->frame.x(), row->frame.bottom(), row->frame.width(), 0.2);
        separator->lineWidth = 0.2;
        separator->frameColor = Qt::gray;
        page.addSubview(separator);
    }
}

void QKPrintDocumentSectionDefault::didAddRowView(SFPrintDocument &, SFPrintRowView &row)
{
    if (isSumRow(row.values) || isHeaderRow(row.values))
        return;
    // Odd indexes get the darker grey 0.9, even ones 0.98.
    const float white = row.index % 2 ? 0.9f : 0.98f;
    row.backgroundColor = QColor::fromRgbF(white, white, white);
}

std::optional<QVariantMap> QKPrintDocumentSectionDefault::headersForPageIndex(SFPrintDocument &,
                                                                              int)
{
    return headers;
}

std::optional<QList<SFPrintColumn>>
QKPrintDocumentSectionDefault::headerColumnsForPageIndex(SFPrintDocument &document, int)
{
    QList<SFPrintColumn> bold;
    for (const SFPrintColumn &column : columns()) {
        // The copy is back at x 0, so the header's columns are laid out afresh.
        SFPrintColumn copy = column.copy();
        copy.font = boldVariant(column.font.value_or(document.font));
        bold.append(copy);
    }
    return bold;
}

std::optional<double> QKPrintDocumentSectionDefault::heightForRowView(SFPrintDocument &,
                                                                      SFPrintRowView *row)
{
    // Without a row to measure, the height is a flat 20; with one, a measured 200 is cut to 160
    // and a measured 35 stays.
    if (!row)
        return 20;
    return std::min(row->frame.height(), maximumRowHeight);
}
