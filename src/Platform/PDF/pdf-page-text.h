#pragma once

#include <QList>
#include <QRectF>
#include <QString>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace platform {

class PDFPageText;

// A part of a page's text: some of its characters, in text order. Bounds are in page space
// (points, origin bottom left, y up; a QRectF's x and y are its lower left corner).
class PDFSelection
{
public:
    // The characters' text; the selection's lines are joined with "\n".
    QString string() const;
    // The union of the characters' boxes; a null rectangle when no character has a box.
    QRectF bounds() const;
    // One selection per line of text, in text order.
    QList<PDFSelection> selectionsByLine() const;

private:
    friend class PDFPageText;
    using Range = std::pair<int, int>; // characters [first, second)

    PDFSelection(std::shared_ptr<const PDFPageText> text, std::vector<Range> ranges)
        : m_text(std::move(text)), m_ranges(std::move(ranges))
    { }

    std::shared_ptr<const PDFPageText> m_text;
    std::vector<Range> m_ranges;
};

// The text of one page as the PDF engine reads it from the page content: characters with
// their boxes, grouped into lines in reading order. Immutable; any thread may read it.
class PDFPageText : public std::enable_shared_from_this<PDFPageText>
{
public:
    struct Character
    {
        float x0, y0, x1, y1; // box in page space
        int textStart; // first UTF-16 unit in string()
        int textLength; // 1, or 2 for a character beyond the Basic Multilingual Plane
        int line;
    };

    // Characters in reading order; lines as [first, end) character ranges in that order.
    PDFPageText(std::vector<Character> characters, std::vector<std::pair<int, int>> lines,
                QString string);

    static std::shared_ptr<const PDFPageText> empty();

    // The page's plain text: every line followed by "\n".
    const QString &string() const { return m_string; }

    // The characters whose box centre lies inside `rect` (page space); none when there is
    // no such character.
    std::optional<PDFSelection> selection(const QRectF &rect) const;
    // The characters of string() in the UTF-16 range [start, start + length), the line ends
    // left out; none when the range holds no character.
    std::optional<PDFSelection> selection(qsizetype start, qsizetype length) const;
    // Every occurrence of `text` in string(), in text order, as the platform's find with its
    // option value 1 (case-insensitive) or 0 gives them: occurrences do not overlap, and one
    // may run across a line end. Empty for an empty text.
    QList<PDFSelection> find(const QString &text, Qt::CaseSensitivity sensitivity) const;

    const std::vector<Character> &characters() const { return m_characters; }
    const std::vector<std::pair<int, int>> &lines() const { return m_lines; }

private:
    std::vector<Character> m_characters;
    std::vector<std::pair<int, int>> m_lines;
    QString m_string;
    std::vector<int> m_characterOfUnit; // per UTF-16 unit of m_string; -1 for line ends
};

} // namespace platform
