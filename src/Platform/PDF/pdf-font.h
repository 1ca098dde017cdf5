#pragma once

#include <QString>
#include <QStringView>
#include <optional>

namespace platform {

// A font for drawing text over pages, with the metrics that lay the text out. Only the
// standard font Helvetica exists: it needs no embedding, every PDF reader has it, and the
// engine carries a font with the same widths for measuring. A character that Helvetica lacks
// is measured as Helvetica's missing glyph, which is how readers lay it out on a page.
class PDFFont
{
public:
    // "Helvetica" at a finite point size above 0; none for any other name or size.
    static std::optional<PDFFont> named(const QString &name, double pointSize);

    const QString &name() const { return m_name; }
    double pointSize() const { return m_pointSize; }

    // Above and below the baseline, both positive, in points.
    double ascent() const;
    double descent() const;
    // The height of one line: ascent plus descent.
    double lineHeight() const { return ascent() + descent(); }

    // The advance of the text in points. Marks, format and control characters that Helvetica
    // lacks advance by 0.
    double width(QStringView text) const;
    // The advance of one character in thousandths of the point size.
    static double advance(char32_t character);

private:
    PDFFont(QString name, double pointSize) : m_name(std::move(name)), m_pointSize(pointSize) { }

    QString m_name;
    double m_pointSize;
};

} // namespace platform
