#include "Platform/PDF/pdf-font.h"

#include "Platform/PDF/mupdf-context.h"

#include <QChar>
#include <QHash>
#include <array>
#include <cmath>
#include <mutex>

namespace platform {

namespace {

// Helvetica's vertical metrics, thousandths of the size (its font metrics file).
constexpr double helveticaAscent = 718;
constexpr double helveticaDescent = 207;
// The advance of Helvetica's missing glyph, for when the engine cannot measure.
constexpr double unknownAdvance = 278;

bool advancesByZero(char32_t character)
{
    switch (QChar::category(character)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
    case QChar::Other_Control:
        return true;
    default:
        return false;
    }
}

// Measures with the engine's Helvetica, a font with Helvetica's widths.
class AdvanceTable
{
public:
    static AdvanceTable &shared()
    {
        static AdvanceTable *const table = new AdvanceTable; // fonts stay loaded
        return *table;
    }

    double advance(char32_t character)
    {
        if (character < latin.size())
            return latin[character];
        std::lock_guard locker(m_lock);
        const auto found = m_others.constFind(character);
        if (found != m_others.cend())
            return *found;
        const double value = measure(character);
        m_others.insert(character, value);
        return value;
    }

private:
    AdvanceTable()
    {
        try {
            fz_context *ctx = mupdf::threadContext();
            mupdf::call(ctx, PDFError::Code::engineUnavailable, "Loading Helvetica",
                        [&] { m_font = fz_new_base14_font(ctx, "Helvetica"); });
        } catch (const PDFError &) {
            m_font = nullptr; // measured with unknownAdvance
        }
        for (char32_t c = 0; c < latin.size(); ++c)
            latin[c] = measure(c);
    }

    // Helvetica's advance; a character it lacks takes the advance of its missing glyph, as
    // the readers of a written page lay it out (marks, format and control characters take
    // none).
    double measure(char32_t character) const
    {
        if (!m_font)
            return advancesByZero(character) ? 0 : unknownAdvance;
        float advance = -1;
        int glyph = 0;
        try {
            fz_context *ctx = mupdf::threadContext();
            mupdf::call(ctx, PDFError::Code::engineUnavailable, "Measuring a character", [&] {
                glyph = fz_encode_character(ctx, m_font, int(character));
                if (glyph > 0 || !advancesByZero(character))
                    advance = fz_advance_glyph(ctx, m_font, glyph, 0);
            });
        } catch (const PDFError &) {
            return unknownAdvance;
        }
        if (glyph == 0 && advancesByZero(character))
            return 0;
        // Font units are whole thousandths; rounding drops the float's error.
        return advance >= 0 && std::isfinite(advance) ? std::round(double(advance) * 1000)
                                                      : unknownAdvance;
    }

    fz_font *m_font = nullptr;
    std::array<double, 0x250> latin {};
    std::mutex m_lock;
    QHash<char32_t, double> m_others;
};

} // namespace

std::optional<PDFFont> PDFFont::named(const QString &name, double pointSize)
{
    if (name != QLatin1String("Helvetica") || !std::isfinite(pointSize) || pointSize <= 0)
        return std::nullopt;
    return PDFFont(name, pointSize);
}

double PDFFont::ascent() const
{
    return helveticaAscent / 1000 * m_pointSize;
}

double PDFFont::descent() const
{
    return helveticaDescent / 1000 * m_pointSize;
}

double PDFFont::width(QStringView text) const
{
    AdvanceTable &table = AdvanceTable::shared();
    double total = 0;
    for (char32_t character : text.toUcs4())
        total += table.advance(character);
    return total / 1000 * m_pointSize;
}

double PDFFont::advance(char32_t character)
{
    return AdvanceTable::shared().advance(character);
}

} // namespace platform
