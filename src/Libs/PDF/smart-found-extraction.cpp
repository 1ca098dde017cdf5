/*
 * Converts PDF pages into found-text records, whose items pair a text with a box measured from the
 * page's top left corner. Items are whole lines, taken from a selection over the media box, or
 * single words, taken from pattern matches in the page's text. The document functions start from
 * the same metadata and differ in item size, page limit and reuse of earlier results. A page
 * without area or text yields an empty item list rather than an error.
 */
#include "Libs/PDF/smart-found-extraction.h"

#include "Libs/LoggingCommon/logger.h"
#include "Libs/PDF/smart-pdf-document.h"
#include "Libs/PDF/smart-pdf-page.h"

#include <QRegularExpression>
#include <QSysInfo>
#include <cmath>
#include <vector>

namespace {

const QRegularExpression &wordPattern()
{
    // With Unicode properties on, separators beyond ASCII, such as the no-break space, also end a
    // word.
    static const QRegularExpression pattern(QStringLiteral("\\S+"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// The page's size and an empty item list: what every operation starts from.
SmartFoundPage emptyFoundPage(const QRectF &mediaBox)
{
    SmartFoundPage page;
    page.size = SmartFoundSize(mediaBox.width(), mediaBox.height());
    // Must be set, even though empty: both page functions dereference the optional to append their
    // items.
    page.items = QList<SmartFoundItem>();
    return page;
}

SmartFoundDocument pdfFoundDocument(const SmartPDFDocument &document)
{
    SmartFoundDocument found;
    found.author = author(document);
    found.creator = creator(document);
    found.source = QStringLiteral("pdf");
    return found;
}

} // namespace

SmartFoundBox foundBox(const QRectF &bounds, const QRectF &mediaBox)
{
    SmartFoundBox box;
    // Page space has y up; a QRectF's bottom() is its upper edge there.
    box.x = bounds.x() - mediaBox.x();
    // Flips the y axis and removes the media box's origin. In a media box at (10, 10) with height
    // 800, whose bottom() is 810, a line at y 710 with height 20 has its upper edge at 730, so it
    // gets y 80.
    box.y = mediaBox.bottom() - bounds.bottom();
    box.w = bounds.width();
    box.h = bounds.height();
    return box;
}

QRectF foundBoxPageRect(const QRectF &box, const QRectF &mediaBox)
{
    // The inverse of foundBox: with the same media box, y 80 and height 20 give 810 - 80 - 20 =
    // 710 again.
    return QRectF(mediaBox.x() + box.x(), mediaBox.bottom() - box.y() - box.height(), box.width(),
                  box.height());
}

SmartFoundPage extractFoundPage(const platform::PDFPage &page)
{
    const QRectF mediaBox = page.bounds(platform::PDFDisplayBox::mediaBox);
    SmartFoundPage found = emptyFoundPage(mediaBox);
    if (mediaBox.isEmpty())
        return found;
    // Selects everything inside the media box at once and leaves the division into lines to the
    // selection.
    const std::optional<platform::PDFSelection> selection = page.text()->selection(mediaBox);
    if (!selection) {
        if (vqDebugEnabled())
            vqLog().warning(QStringLiteral("#pdf extractFoundPage: selection(for: pageBox) "
                                           "returned nil - this may indicate PDF compatibility "
                                           "issues on macOS ")
                            + QSysInfo::prettyProductName());
        return found;
    }
    const QList<platform::PDFSelection> lines = selection->selectionsByLine();
    QList<SmartFoundItem> &items = *found.items;
    items.reserve(lines.size());
    for (const platform::PDFSelection &line : lines) {
        const QString text = line.string().trimmed();
        if (text.isEmpty())
            continue;
        const QRectF bounds = line.bounds();
        // A line without a usable rectangle is dropped together with its text, as an item needs a
        // place on the page.
        if (!isUsableFoundRect(bounds)) {
            if (vqDebugEnabled())
                vqLog().warning(QStringLiteral("#pdf extractFoundPage: Invalid bounds for text '")
                                + text + QStringLiteral("' - skipping"));
            continue;
        }
        items.append(SmartFoundItem(text, foundBox(bounds, mediaBox)));
    }
    if (vqDebugEnabled() && items.isEmpty())
        vqLog().warning(QStringLiteral("#pdf extractFoundPage: No words extracted - page may be "
                                       "image-based or have encoding issues"));
    return found;
}

SmartFoundPage extractFoundWords(const platform::PDFPage &page)
{
    const QRectF mediaBox = page.bounds(platform::PDFDisplayBox::mediaBox);
    SmartFoundPage found = emptyFoundPage(mediaBox);
    if (mediaBox.isEmpty())
        return found;
    // Held in a local, so the page text stays alive while its string is searched and selections
    // are made from it.
    const std::shared_ptr<const platform::PDFPageText> pageText = page.text();
    const QString &text = pageText->string();
    if (text.isEmpty())
        return found;

    // Start and length of each word, counted in QChars of the page text: "Total 12  EUR" gives (0,
    // 5), (6, 2) and (10, 3). They are passed on as the range to select, so the text must not be
    // trimmed or normalised before matching.
    std::vector<std::pair<qsizetype, qsizetype>> matches;
    for (auto it = wordPattern().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        matches.emplace_back(match.capturedStart(), match.capturedLength());
    }
    if (vqDebugEnabled())
        vqLog().debug(QStringLiteral("#pdf extractFoundWords: Found %1 word matches in %2 "
                                     "characters")
                          .arg(matches.size())
                          .arg(text.size()));

    QList<SmartFoundItem> &items = *found.items;
    items.reserve(qsizetype(matches.size()));
    for (const auto &[start, length] : matches) {
        const QString word = text.mid(start, length);
        if (word.trimmed().isEmpty())
            continue;
        const std::optional<platform::PDFSelection> selection = pageText->selection(start, length);
        // Words without a selection or a usable rectangle are left out, so there can be fewer
        // items than matches.
        if (!selection)
            continue;
        const QRectF bounds = selection->bounds();
        if (!isUsableFoundRect(bounds))
            continue;
        items.append(SmartFoundItem(word, foundBox(bounds, mediaBox)));
    }
    vqLog().debug(
        QStringLiteral("#pdf extractFoundWords: Extracted %1 words from page").arg(items.size()));
    return found;
}

SmartFoundDocument extractFoundDocument(const SmartPDFDocument &document, int maxPages)
{
    SmartFoundDocument found = pdfFoundDocument(document);
    const QList<std::shared_ptr<SmartPDFPage>> pages = document.pages();
    // A limit of zero or less reads no page: the page list is then empty, while the document's
    // text is still filled in.
    const qsizetype count = maxPages <= 0 ? 0 : std::min<qsizetype>(maxPages, pages.size());
    // The totals of a longer invoice stand on its last page: its words are read as well, and
    // the pages between stay empty so that every page keeps its number.
    const bool withLast = count > 0 && count < pages.size();
    // With a limit of 3 and 10 pages, the indexes 0, 1, 2 and 9 are read, and 3 to 8 become empty
    // placeholders. With 3 pages or fewer, each is read and no extra last page is needed.
    const auto isRead
        = [&](qsizetype i) { return i < count || (withLast && i == pages.size() - 1); };
    // A page keeps its text only while someone holds it: held here, each feature page is read
    // once for both the document's text and its words, not twice.
    std::vector<std::shared_ptr<const platform::PDFPageText>> held;
    // One more than the limit, for the last page.
    held.reserve(std::size_t(count) + 1);
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (isRead(i))
            held.push_back(pages[i]->text());
    }
    // Has to come after the loop that fills the held texts, or the pages would be read here and
    // again for their words.
    found.text = document.string();
    QList<SmartFoundPage> foundPages;
    // Runs to the document's end only when the last page was added; otherwise the list stops at
    // the limit.
    const qsizetype end = withLast ? pages.size() : count;
    foundPages.reserve(end);
    for (qsizetype i = 0; i < end; ++i)
        foundPages.append(isRead(i) ? extractFoundWords(*pages[i]) : SmartFoundPage());
    found.pages = std::move(foundPages);
    return found;
}

SmartFoundDocument extractFoundLineDocument(const SmartPDFDocument &document)
{
    SmartFoundDocument found = pdfFoundDocument(document);
    QList<SmartFoundPage> pages;
    // Takes each page by lines, without a limit, and leaves the document's text unset.
    for (const auto &page : document.pages())
        pages.append(extractFoundPage(*page));
    found.pages = std::move(pages);
    return found;
}

SmartFoundDocument foundDocumentReusingPages(const SmartPDFDocument &document)
{
    SmartFoundDocument found = pdfFoundDocument(document);
    QList<SmartFoundPage> pages;
    for (const auto &page : document.pages()) {
        const std::optional<SmartFoundPage> &kept = page->foundPage();
        // A kept result counts only if it has at least one item. A page whose earlier result was
        // empty is extracted again on each call, and the new result is not stored on the page
        // here.
        if (kept && kept->items && !kept->items->isEmpty())
            pages.append(*kept);
        else
            pages.append(extractFoundPage(*page));
    }
    found.pages = std::move(pages);
    return found;
}
