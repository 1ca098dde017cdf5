#pragma once

#include "Export/sf-print-column.h"
#include "Export/sf-print-margins.h"

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QVariantMap>
#include <memory>
#include <optional>

class SFPrintDocument;
class SFPrintPageView;
class SFPrintRowView;

// One run of rows of a print document with its columns, paper size and margins. A client
// subclasses it and overrides the callbacks it needs: every callback is optional, and one that
// answers none (the base's answer) is as if it were not implemented. The kit calls them on the
// main thread while it lays pages out.
class SFPrintDocumentSection
{
public:
    SFPrintDocumentSection();
    virtual ~SFPrintDocumentSection();

    SFPrintDocument *document = nullptr; // set by the document; not owned
    QList<QVariantMap> values; // one row dictionary per row: column identifier to value
    SFPrintMargins pageMargins = SFPrintMargins::margins(20);
    QList<std::shared_ptr<SFPrintPageView>> pages; // rendered so far, in order
    QSizeF pageSize;

    const QList<SFPrintColumn> &columns() const { return m_columns; }
    // Columns without margins get the section's column margins.
    void setColumns(QList<SFPrintColumn> columns);
    // 2 points on every side unless set.
    SFPrintMargins columnMargins() const;
    void setColumnMargins(const SFPrintMargins &margins) { m_columnMargins = margins; }

    // Row i holds element i of every array in `columnValues` that is longer than i; entries
    // that are not arrays give nothing. As many rows as the longest array.
    void setValuesDictionary(const QVariantMap &columnValues);
    // The page size within the page margins.
    QRectF innerRect() const;

    // --- callbacks of the layout
    virtual std::optional<SFPrintMargins> pageMarginsForPageIndex(SFPrintDocument &document,
                                                                  int pageIndex);
    // The page's header row, or none.
    virtual std::optional<QVariantMap> headersForPageIndex(SFPrintDocument &document,
                                                           int pageIndex);
    virtual std::optional<QList<SFPrintColumn>> headerColumnsForPageIndex(SFPrintDocument &document,
                                                                          int pageIndex);
    virtual std::optional<QList<SFPrintColumn>>
    columnsForValues(SFPrintDocument &document, QVariantMap &values, SFPrintPageView &page);
    virtual bool shouldInsertPageBreakBeforeValues(SFPrintDocument &document,
                                                   const QVariantMap &values,
                                                   SFPrintPageView &page);
    virtual bool shouldInsertPageBreakAfterValues(SFPrintDocument &document,
                                                  const QVariantMap &values, SFPrintPageView &page);
    virtual std::optional<double> heightForRowView(SFPrintDocument &document, SFPrintRowView *row);
    virtual void willAddRowView(SFPrintDocument &document, SFPrintRowView &row);
    virtual void didAddRowView(SFPrintDocument &document, SFPrintRowView &row);
    // The row is taller than a page can hold and is left out.
    virtual void didRejectRowView(SFPrintDocument &document, SFPrintRowView &row);
    virtual void didAddPageView(SFPrintDocument &document, SFPrintPageView &page);
    virtual void didFinishRenderingPages(SFPrintDocument &document,
                                         const QList<std::shared_ptr<SFPrintPageView>> &pages);

private:
    QList<SFPrintColumn> m_columns;
    std::optional<SFPrintMargins> m_columnMargins;
};
