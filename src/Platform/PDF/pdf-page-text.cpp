/*
 * Turns a page's characters into selections and selections back into text, boxes and lines. A
 * selection is a list of half-open ranges of character indexes into a shared PDFPageText. Searches
 * and text positions count UTF-16 units of the page's string instead, and a table built in the
 * constructor maps each unit to its character. find() goes through selection(start, length) for
 * this mapping, while selection(rect) works from the character boxes alone.
 */
#include "Platform/PDF/pdf-page-text.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform {

QString PDFSelection::string() const
{
    const auto &characters = m_text->characters();
    const QString &text = m_text->string();
    QString result;
    int line = -1;
    for (const auto &[first, end] : m_ranges) {
        for (int i = first; i < end; ++i) {
            const auto &character = characters[size_t(i)];
            if (line >= 0 && character.line != line)
                result.append(u'\n');
            line = character.line;
            result.append(QStringView(text).mid(character.textStart, character.textLength));
        }
    }
    return result;
}

QRectF PDFSelection::bounds() const
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    float x0 = inf, y0 = inf, x1 = -inf, y1 = -inf;
    for (const auto &[first, end] : m_ranges) {
        for (int i = first; i < end; ++i) {
            const auto &c = m_text->characters()[size_t(i)];
            // One infinite or NaN coordinate would spoil the whole union, so such a character is
            // left out.
            if (!std::isfinite(c.x0) || !std::isfinite(c.y0) || !std::isfinite(c.x1)
                || !std::isfinite(c.y1))
                continue;
            x0 = std::min(x0, c.x0);
            y0 = std::min(y0, c.y0);
            x1 = std::max(x1, c.x1);
            y1 = std::max(y1, c.y1);
        }
    }
    // Still the starting infinities: no character counted, so there is no box.
    if (x0 > x1)
        return QRectF();
    return QRectF(x0, y0, double(x1) - x0, double(y1) - y0);
}

QList<PDFSelection> PDFSelection::selectionsByLine() const
{
    QList<PDFSelection> result;
    const auto &characters = m_text->characters();
    std::vector<Range> current;
    int line = -1;
    const auto flush = [&] {
        if (!current.empty())
            result.append(PDFSelection(m_text, std::exchange(current, {})));
    };
    for (const auto &[first, end] : m_ranges) {
        int runStart = first;
        for (int i = first; i < end; ++i) {
            if (characters[size_t(i)].line == line)
                continue;
            // Closes the piece on the old line; at the start of a range there is none yet.
            if (i > runStart)
                current.emplace_back(runStart, i);
            flush();
            runStart = i;
            line = characters[size_t(i)].line;
        }
        if (end > runStart)
            current.emplace_back(runStart, end);
    }
    flush();
    return result;
}

PDFPageText::PDFPageText(std::vector<Character> characters, std::vector<std::pair<int, int>> lines,
                         QString string)
    : m_characters(std::move(characters)), m_lines(std::move(lines)), m_string(std::move(string)),
      m_characterOfUnit(size_t(m_string.size()), -1)
{
    // Units left at -1 belong to no character. The text of each character must lie within the
    // string, as the table is indexed without a check.
    for (size_t i = 0; i < m_characters.size(); ++i) {
        const Character &c = m_characters[i];
        for (int unit = c.textStart; unit < c.textStart + c.textLength; ++unit)
            m_characterOfUnit[size_t(unit)] = int(i);
    }
}

std::shared_ptr<const PDFPageText> PDFPageText::empty()
{
    return std::make_shared<const PDFPageText>(std::vector<Character>(),
                                               std::vector<std::pair<int, int>>(), QString());
}

// Takes the characters whose box centre lies in the rectangle, edges included, and joins
// neighbours into ranges: characters 2, 3 and 5 inside give {2,4} and {5,6}. A NaN centre fails
// every comparison and counts as outside.
std::optional<PDFSelection> PDFPageText::selection(const QRectF &rect) const
{
    const QRectF area = rect.normalized();
    std::vector<PDFSelection::Range> ranges;
    int runStart = -1;
    for (int i = 0; i < int(m_characters.size()); ++i) {
        const Character &c = m_characters[size_t(i)];
        const double cx = (double(c.x0) + c.x1) / 2;
        const double cy = (double(c.y0) + c.y1) / 2;
        const bool inside
            = cx >= area.left() && cx <= area.right() && cy >= area.top() && cy <= area.bottom();
        if (inside && runStart < 0)
            runStart = i;
        if (!inside && runStart >= 0) {
            ranges.emplace_back(runStart, i);
            runStart = -1;
        }
    }
    if (runStart >= 0)
        ranges.emplace_back(runStart, int(m_characters.size()));
    if (ranges.empty())
        return std::nullopt;
    // shared_from_this() needs this text to be owned by a shared_ptr, as the one from empty() is.
    return PDFSelection(shared_from_this(), std::move(ranges));
}

std::optional<PDFSelection> PDFPageText::selection(qsizetype start, qsizetype length) const
{
    const qsizetype first = std::max<qsizetype>(start, 0);
    // The end is counted from the start as given, not the clipped one: start -2 with length 5
    // covers units 0 to 2.
    const qsizetype end = std::min<qsizetype>(start + std::max<qsizetype>(length, 0),
                                              qsizetype(m_characterOfUnit.size()));
    int firstCharacter = -1;
    int lastCharacter = -1;
    for (qsizetype unit = first; unit < end; ++unit) {
        const int c = m_characterOfUnit[size_t(unit)];
        if (c < 0)
            continue;
        if (firstCharacter < 0)
            firstCharacter = c;
        lastCharacter = c;
    }
    if (firstCharacter < 0)
        return std::nullopt;
    // A character is selected whole even if only some of its units are in the range.
    return PDFSelection(shared_from_this(), {{firstCharacter, lastCharacter + 1}});
}

QList<PDFSelection> PDFPageText::find(const QString &text, Qt::CaseSensitivity sensitivity) const
{
    QList<PDFSelection> found;
    // An empty text would match at 0 and never move on, so the loop would not end.
    if (text.isEmpty())
        return found;
    for (qsizetype at = m_string.indexOf(text, 0, sensitivity); at >= 0;
         at = m_string.indexOf(text, at + text.size(), sensitivity)) {
        // The search resumes after each match, so matches do not overlap: "aa" in "aaaa" is found
        // at 0 and 2. A match on units without characters gives no selection and is skipped.
        if (std::optional<PDFSelection> match = selection(at, text.size()))
            found.append(*match);
    }
    return found;
}

} // namespace platform
