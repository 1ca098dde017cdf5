/*
 * Turns column-wise input into the row dictionaries that the layout consumes, fills in missing
 * column margins and computes the printable rectangle. The remaining methods are the callbacks'
 * defaults: they answer nothing, ask for no page break or do nothing, so a subclass need not call
 * them from its overrides.
 */
#include "Export/sf-print-document-section.h"

#include "Export/sf-print-page-view.h"
#include "Export/sf-print-paper.h"
#include "Export/sf-print-row-view.h"

SFPrintDocumentSection::SFPrintDocumentSection() : pageSize(SFPrintPaper::defaultPaper().size()) { }

SFPrintDocumentSection::~SFPrintDocumentSection() = default;

void SFPrintDocumentSection::setColumns(QList<SFPrintColumn> columns)
{
    // The list came by value, so filling in margins here leaves the caller's columns as they were.
    for (SFPrintColumn &column : columns) {
        // The fallback is resolved now and stored in the column. A later setColumnMargins() does
        // not reach columns already set, so call it first.
        if (!column.margins)
            column.margins = columnMargins();
    }
    m_columns = std::move(columns);
}

SFPrintMargins SFPrintDocumentSection::columnMargins() const
{
    return m_columnMargins.value_or(SFPrintMargins::margins(2));
}

void SFPrintDocumentSection::setValuesDictionary(const QVariantMap &columnValues)
{
    // The longest list fixes the row count before anything is inserted, which keeps rows[i] below
    // in range. For {a: [1, 2, 3], b: [4], c: 5} the count is 3 and the rows become {a: 1, b: 4},
    // {a: 2}, {a: 3}.
    qsizetype count = 0;
    for (const QVariant &entry : columnValues) {
        if (entry.typeId() == QMetaType::QVariantList || entry.typeId() == QMetaType::QStringList)
            count = std::max(count, entry.toList().size());
    }
    QList<QVariantMap> rows(count);
    for (auto it = columnValues.begin(); it != columnValues.end(); ++it) {
        // Must accept the same types as the counting loop: a list counted there but not here loses
        // its values, and the reverse would index past the end of rows.
        if (it->typeId() != QMetaType::QVariantList && it->typeId() != QMetaType::QStringList)
            continue;
        const QVariantList list = it->toList();
        for (qsizetype i = 0; i < list.size(); ++i)
            rows[i].insert(it.key(), list.at(i));
    }
    values = std::move(rows);
}

QRectF SFPrintDocumentSection::innerRect() const
{
    // A 595 x 842 page with margins of 20 gives a rectangle at (20, 20) of 555 x 802. Margins
    // answered by pageMarginsForPageIndex() play no part here.
    return QRectF(pageMargins.left, pageMargins.top,
                  pageSize.width() - pageMargins.left - pageMargins.right,
                  pageSize.height() - pageMargins.top - pageMargins.bottom);
}

std::optional<SFPrintMargins> SFPrintDocumentSection::pageMarginsForPageIndex(SFPrintDocument &,
                                                                              int)
{
    return std::nullopt;
}

std::optional<QVariantMap> SFPrintDocumentSection::headersForPageIndex(SFPrintDocument &, int)
{
    return std::nullopt;
}

std::optional<QList<SFPrintColumn>>
SFPrintDocumentSection::headerColumnsForPageIndex(SFPrintDocument &, int)
{
    return std::nullopt;
}

std::optional<QList<SFPrintColumn>>
SFPrintDocumentSection::columnsForValues(SFPrintDocument &, QVariantMap &, SFPrintPageView &)
{
    return std::nullopt;
}

bool SFPrintDocumentSection::shouldInsertPageBreakBeforeValues(SFPrintDocument &,
                                                               const QVariantMap &,
                                                               SFPrintPageView &)
{
    return false;
}

bool SFPrintDocumentSection::shouldInsertPageBreakAfterValues(SFPrintDocument &,
                                                              const QVariantMap &,
                                                              SFPrintPageView &)
{
    return false;
}

std::optional<double> SFPrintDocumentSection::heightForRowView(SFPrintDocument &, SFPrintRowView *)
{
    return std::nullopt;
}

void SFPrintDocumentSection::willAddRowView(SFPrintDocument &, SFPrintRowView &) { }
void SFPrintDocumentSection::didAddRowView(SFPrintDocument &, SFPrintRowView &) { }
void SFPrintDocumentSection::didRejectRowView(SFPrintDocument &, SFPrintRowView &) { }
void SFPrintDocumentSection::didAddPageView(SFPrintDocument &, SFPrintPageView &) { }
void SFPrintDocumentSection::didFinishRenderingPages(
    SFPrintDocument &, const QList<std::shared_ptr<SFPrintPageView>> &)
{ }
