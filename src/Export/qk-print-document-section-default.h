#pragma once

#include "Export/sf-print-document-section.h"

#include <QFont>
#include <QString>
#include <QVariantMap>

// The report's page layout: a title above the table on the first page, the column titles as a
// bold header row on every page, rows alternately shaded and separated by thin grey lines, a
// bold unshaded sum row, the page number in the foot of every page, and rows no higher than
// 160 points. Header rows carry "type" "header", the sum row "summary" true.
class QKPrintDocumentSectionDefault : public SFPrintDocumentSection
{
public:
    QKPrintDocumentSectionDefault();

    QFont baseFont;
    QString titleString;
    QVariantMap headers;

    static constexpr double titleHeight = 30;
    static constexpr double maximumRowHeight = 160;

    std::optional<SFPrintMargins> pageMarginsForPageIndex(SFPrintDocument &document,
                                                          int pageIndex) override;
    std::optional<QList<SFPrintColumn>> columnsForValues(SFPrintDocument &document,
                                                         QVariantMap &values,
                                                         SFPrintPageView &page) override;
    void didAddPageView(SFPrintDocument &document, SFPrintPageView &page) override;
    void didAddRowView(SFPrintDocument &document, SFPrintRowView &row) override;
    std::optional<QVariantMap> headersForPageIndex(SFPrintDocument &document,
                                                   int pageIndex) override;
    std::optional<QList<SFPrintColumn>> headerColumnsForPageIndex(SFPrintDocument &document,
                                                                  int pageIndex) override;
    std::optional<double> heightForRowView(SFPrintDocument &document, SFPrintRowView *row) override;
};
