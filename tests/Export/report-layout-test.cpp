/*
 * Renders small report sections with a pinned font and compares the resulting views with exact
 * frames, colours and texts. reportSection builds the section, rendered wraps it in a document and
 * runs renderAll, and the tests then read pages, rows and cells through documentView(). Title and
 * page number are subviews of the page itself while table cells belong to the rows, so pageTexts
 * and separators look only at a page's direct subviews. One test skips rendering and asks the
 * section for row heights directly.
 */
#include "Export/print-kit-test-support.h"
#include "Export/qk-print-document-section-default.h"
#include "Export/sf-print-cell-view.h"
#include "Export/sf-print-document-view.h"
#include "Export/sf-print-frame-view.h"
#include "Export/sf-print-page-view.h"

#include <gtest/gtest.h>

using namespace printtest;

namespace {

// A report section of `rows` plain rows (and a sum row with `sum`) on pages 300 × 200.
std::shared_ptr<QKPrintDocumentSectionDefault> reportSection(QList<QVariantMap> rows,
                                                             const QString &title, bool sum,
                                                             QSizeF pageSize = QSizeF(300, 200))
{
    auto section = std::make_shared<QKPrintDocumentSectionDefault>();
    section->baseFont = pinnedFont();
    section->titleString = title;
    section->headers = {{"type", "header"}, {"id", "Number"}, {"amount", "Amount"}};
    section->setColumnMargins(SFPrintMargins::margins(5));
    section->setColumns({SFPrintColumn::columnWithIdentifier("id"),
                         SFPrintColumn::columnWithIdentifier("amount", 70)});
    // The sum row goes last and has neither a type nor an id; the summary flag marks it. The list
    // is a copy, so the caller's rows stay as they were.
    if (sum)
        rows.append({{"summary", true}, {"amount", "99.00"}});
    section->values = rows;
    section->pageSize = pageSize;
    // On a page of 300 × 200 these margins leave a width of 300 − 40 − 20 = 240 and a height of
    // 200 − 20 − 40 = 140.
    section->pageMargins = SFPrintMargins::marginsWithTop(20, 20, 40, 40);
    return section;
}

QList<QVariantMap> plainRows(int count)
{
    QList<QVariantMap> rows;
    for (int i = 0; i < count; ++i)
        rows.append({{"type", "row"}, {"id", QString::number(i + 1)}, {"amount", "1.00"}});
    return rows;
}

std::shared_ptr<SFPrintDocument> rendered(std::shared_ptr<QKPrintDocumentSectionDefault> section)
{
    auto document = std::make_shared<SFPrintDocument>();
    document->font = pinnedFont();
    document->setSections({section});
    // EXPECT_TRUE rather than ASSERT_TRUE, which works only in functions that return void.
    EXPECT_TRUE(renderAll(*document));
    return document;
}

// The texts of the page's own cells (title, page number), in order.
QStringList pageTexts(const SFPrintPageView &page)
{
    QStringList texts;
    for (const auto &view : page.subviews()) {
        if (const auto cell = std::dynamic_pointer_cast<SFPrintCellView>(view))
            texts.append(cell->attributedString.text);
    }
    return texts;
}

int separators(const SFPrintPageView &page)
{
    int count = 0;
    for (const auto &view : page.subviews())
        count += std::dynamic_pointer_cast<SFPrintFrameView>(view) != nullptr;
    return count;
}

} // namespace

TEST(ReportLayout, TitleOnTheFirstPageAndNumbersOnEvery)
{
    const auto document = rendered(reportSection(plainRows(12), "Quarter", false));
    const auto &pages = document->documentView()->pages();
    ASSERT_GE(pages.size(), 2);
    // The title takes 30 points below the top margin of 20, so rows start at 20 + 30 = 50 on the
    // first page and at 20 on the next.
    EXPECT_EQ(pages[0]->margins.top, 50);
    EXPECT_EQ(pages[1]->margins.top, 20);
    EXPECT_EQ(pages[0]->rows.first()->frame.y(), 50);
    EXPECT_EQ(pageTexts(*pages[0]), (QStringList {"Quarter", "Page 1"}));
    for (int i = 1; i < pages.size(); ++i)
        EXPECT_EQ(pageTexts(*pages[i]), (QStringList {QStringLiteral("Page %1").arg(i + 1)}));
    for (const auto &view : pages[0]->subviews()) {
        const auto cell = std::dynamic_pointer_cast<SFPrintCellView>(view);
        if (cell && cell->attributedString.text == "Quarter") {
            EXPECT_EQ(cell->frame, QRectF(40, 20, 240, 30));
            EXPECT_EQ(cell->attributedString.font.pointSizeF(), 16);
        } else if (cell) {
            // The inner area ends at 200 − 40 = 160, so the number sits inside the bottom margin,
            // 10 points below the space for rows.
            EXPECT_EQ(cell->frame, QRectF(40, 170, 240, 20));
            EXPECT_EQ(cell->attributedString.alignment, Qt::AlignRight);
        }
    }

    // Without a title no space is reserved for one and no empty cell is added.
    const auto untitled = rendered(reportSection(plainRows(2), QString(), false));
    const auto &first = *untitled->documentView()->pages()[0];
    EXPECT_EQ(first.margins.top, 20);
    EXPECT_EQ(pageTexts(first), (QStringList {"Page 1"}));
}

TEST(ReportLayout, HeaderBoldShadingSeparatorsAndTallRows)
{
    QList<QVariantMap> rows = plainRows(3);
    rows[1]["id"] = QStringLiteral("word ").repeated(240); // far more than 200 points
    // The taller page has an inner height of 400 − 60 = 340, so a row capped at 160 can share the
    // first page with its neighbours.
    const auto document = rendered(reportSection(rows, QString(), true, QSizeF(300, 400)));
    const auto &pages = document->documentView()->pages();
    const auto &page = *pages[0];
    ASSERT_GE(page.rows.size(), 3);
    const auto header = page.rows[0];
    EXPECT_EQ(header->values.value("type"), "header");
    EXPECT_FALSE(header->backgroundColor);
    const auto headerCell = std::dynamic_pointer_cast<SFPrintCellView>(header->cells.value("id"));
    ASSERT_TRUE(headerCell);
    EXPECT_TRUE(headerCell->attributedString.font.bold());
    EXPECT_EQ(page.rows[1]->backgroundColor, QColor::fromRgbF(0.9f, 0.9f, 0.9f));
    EXPECT_FALSE(std::dynamic_pointer_cast<SFPrintCellView>(page.rows[1]->cells.value("id"))
                     ->attributedString.font.bold());
    // The header is row 0, so the long text set in rows[1] is found in page.rows[2]. Its height
    // stops at 160 and the next row follows without a gap.
    EXPECT_EQ(page.rows[2]->frame.height(), 160);
    EXPECT_EQ(page.rows[3]->frame.y(), page.rows[2]->frame.y() + 160);

    QList<std::shared_ptr<SFPrintRowView>> all;
    for (const auto &p : pages)
        all.append(p->rows);
    const auto sum = all.last();
    EXPECT_TRUE(sum->values.value("summary").toBool());
    EXPECT_FALSE(sum->backgroundColor);
    const auto sumCell = std::dynamic_pointer_cast<SFPrintCellView>(sum->cells.value("amount"));
    ASSERT_TRUE(sumCell);
    EXPECT_TRUE(sumCell->attributedString.font.bold());
    // Separators under every row but the sum row, the header row included.
    const auto &last = *pages.last();
    EXPECT_EQ(separators(last), int(last.rows.size()) - 1);
}

TEST(ReportLayout, RowHeightsAreCappedAt160)
{
    QKPrintDocumentSectionDefault section;
    SFPrintDocument document;
    SFPrintRowView row;
    const double cases[][2] = {{200, 160}, {160, 160}, {12, 12}};
    for (const auto &c : cases) {
        // The row's current frame height is the input: 200 is cut to 160, while 160 and 12 pass
        // unchanged. Without a row view the answer is 20.
        row.frame = QRectF(0, 0, 100, c[0]);
        EXPECT_EQ(section.heightForRowView(document, &row), c[1]);
    }
    EXPECT_EQ(section.heightForRowView(document, nullptr), 20);
}

TEST(ReportLayout, ShadingStartsDarkAndTheSumRowMayStandAlone)
{
    // Page height 200, margins 20 / 40: an inner height of 140; each plain row and the header
    // are one line high, so the sum row can be pushed onto a page of its own.
    auto probe = rendered(reportSection(plainRows(1), QString(), false));
    const auto &probePage = *probe->documentView()->pages()[0];
    const double rowHeight = probePage.rows[1]->frame.height();
    // Measuring a rendered row avoids a fixed font height. The cast rounds down to whole rows: if
    // header and rows were 16 high, (140 − 16) / 16 = 7.75 would give 7.
    const int perPage = int((140 - probePage.rows[0]->frame.height()) / rowHeight);

    // The plain rows fill the first page, so the sum row is one too many and moves to the second.
    const auto document = rendered(reportSection(plainRows(perPage), QString(), true));
    const auto &pages = document->documentView()->pages();
    ASSERT_EQ(pages.size(), 2);
    const auto &first = *pages[0];
    for (int i = 1; i < first.rows.size(); ++i) {
        // Index 0 is the header, so plain rows start at 1 with the darker 0.9 and alternate with
        // 0.98.
        const float white = i % 2 ? 0.9f : 0.98f;
        EXPECT_EQ(first.rows[i]->backgroundColor, QColor::fromRgbF(white, white, white)) << i;
    }
    const auto &second = *pages[1];
    ASSERT_EQ(second.rows.size(), 2);
    EXPECT_EQ(second.rows[0]->values.value("type"), "header");
    EXPECT_TRUE(second.rows[1]->values.value("summary").toBool());
    const auto sumCell
        = std::dynamic_pointer_cast<SFPrintCellView>(second.rows[1]->cells.value("amount"));
    ASSERT_TRUE(sumCell);
    EXPECT_TRUE(sumCell->attributedString.font.bold());
    EXPECT_FALSE(second.rows[1]->backgroundColor);
    EXPECT_EQ(pageTexts(second), (QStringList {"Page 2"}));
    // The one separator belongs to the repeated header, as the sum row has none.
    EXPECT_EQ(separators(second), 1);
}
