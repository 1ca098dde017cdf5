/*
 * Collects drawing calls as PDF operator text, cut into segments wherever the page's own content
 * belongs, and turns the segments into streams of the page object. One TextFonts serves the
 * writers of several pages: drawText has it hand out codes, and apply asks it for font objects,
 * which stay empty until finish fills them. The order is therefore to draw a page, apply it, and
 * call finish once after the last page. The page object is not changed before apply.
 */
#include "Platform/PDF/pdf-content-writer.h"

#include "Platform/Foundation/qeb-log.h"
#include "Platform/PDF/pdf-page.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace platform::mupdf {

namespace {

constexpr int codesPerFont = 255; // codes 1 ... 255; 0 stays unused

// A number in PDF syntax, which has no exponent form.
void appendNumber(QByteArray &out, double value)
{
    // Infinities and NaN, which PDF cannot express, become 0, as does what six decimals would
    // round away. Trailing zeros go next: 12.500000 ends as 12.5 and 3.000000 as 3.
    if (!std::isfinite(value) || std::abs(value) < 5e-7)
        value = 0;
    QByteArray text = QByteArray::number(value, 'f', 6);
    if (text.contains('.')) {
        while (text.endsWith('0'))
            text.chop(1);
        if (text.endsWith('.'))
            text.chop(1);
    }
    if (text == "-0")
        text = "0";
    out.append(text);
}

void appendNumbers(QByteArray &out, std::initializer_list<double> values)
{
    for (double value : values) {
        appendNumber(out, value);
        out.append(' ');
    }
}

QByteArray hexCodes(const QByteArray &codes)
{
    return '<' + codes.toHex() + '>';
}

// The UTF-16BE hex form of a character, for a map to Unicode.
QByteArray unicodeHex(char32_t character)
{
    QString text;
    // A character beyond U+FFFF takes two units: U+1F600 becomes D83DDE00.
    if (QChar::requiresSurrogates(character)) {
        text.append(QChar::highSurrogate(character));
        text.append(QChar::lowSurrogate(character));
    } else {
        text.append(QChar(char16_t(character)));
    }
    QByteArray bytes;
    for (QChar unit : text) {
        bytes.append(char(unit.unicode() >> 8));
        bytes.append(char(unit.unicode() & 0xFF));
    }
    return bytes.toHex().toUpper();
}

QByteArray toUnicodeMap(const std::vector<char32_t> &characters)
{
    QByteArray map = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                     "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                     "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                     "1 begincodespacerange\n<00> <FF>\nendcodespacerange\n";
    // A bfchar block may hold at most 100 entries, so a full font of 255 characters gives blocks
    // of 100, 100 and 55. The character at index i has code i + 1, as encode() assigned it.
    for (size_t start = 0; start < characters.size(); start += 100) {
        const size_t end = std::min(characters.size(), start + 100);
        map.append(QByteArray::number(qulonglong(end - start)) + " beginbfchar\n");
        for (size_t i = start; i < end; ++i) {
            map.append(hexCodes(QByteArray(1, char(i + 1))) + " <" + unicodeHex(characters[i])
                       + ">\n");
        }
        map.append("endbfchar\n");
    }
    map.append("endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n");
    return map;
}

// The glyph's name in the encoding: its standard name where a standard encoding has the
// character (readers find those glyphs in every Helvetica), else the uniXXXX form. `buffer`
// holds the latter.
const char *glyphName(char32_t character, char (&buffer)[16])
{
    const int c = int(character);
    if (const int code = fz_windows_1252_from_unicode(c);
        code > 0 && fz_glyph_name_from_windows_1252[code])
        return fz_glyph_name_from_windows_1252[code];
    if (const int code = fz_iso8859_7_from_unicode(c);
        code > 0 && fz_glyph_name_from_iso8859_7[code])
        return fz_glyph_name_from_iso8859_7[code];
    if (const int code = fz_koi8u_from_unicode(c); code > 0 && fz_glyph_name_from_koi8u[code])
        return fz_glyph_name_from_koi8u[code];
    // At most seven characters and the terminator: U+4E2D gives uni4E2D, U+1F600 gives u01F600.
    std::snprintf(buffer, sizeof buffer, character > 0xFFFF ? "u%06X" : "uni%04X",
                  unsigned(character));
    return buffer;
}

pdf_obj *addStream(fz_context *ctx, pdf_document *document, const QByteArray &bytes)
{
    // The buffer is owned outside the call, so it is released whether or not the call throws. The
    // stream reference returned belongs to the caller.
    OwnedBuffer buffer(ctx);
    pdf_obj *stream = nullptr;
    call(ctx, PDFError::Code::cannotWrite, "Writing drawn page content", [&] {
        buffer.slot() = fz_new_buffer_from_copied_data(
            ctx, reinterpret_cast<const unsigned char *>(bytes.constData()), size_t(bytes.size()));
        stream = pdf_add_stream(ctx, document, buffer.get(), nullptr, 0);
    });
    return stream;
}

// A prefix that no resource name of the page's category (fonts, graphics states) starts
// with, so that the names made from it are new.
QByteArray freePrefix(fz_context *ctx, pdf_obj *pageObject, pdf_obj *category, const char *base)
{
    // Tries the base itself, then base1_, base2_ and so on. With a font named FvqT0 already on the
    // page, FvqT is taken and FvqT1_ is chosen, so the first new name is FvqT1_0. The loop ends
    // because the page has a finite number of names.
    for (int attempt = 0;; ++attempt) {
        const QByteArray candidate
            = QByteArray(base) + (attempt ? QByteArray::number(attempt) + '_' : QByteArray());
        int taken = 0;
        call(ctx, PDFError::Code::cannotWrite, "Reading the page's resources", [&] {
            pdf_obj *resources = pdf_dict_get_inheritable(ctx, pageObject, PDF_NAME(Resources));
            pdf_obj *names = pdf_dict_get(ctx, resources, category);
            const int count = pdf_dict_len(ctx, names);
            for (int i = 0; i < count && !taken; ++i) {
                const char *name = pdf_to_name(ctx, pdf_dict_get_key(ctx, names, i));
                taken = std::strncmp(name, candidate.constData(), size_t(candidate.size())) == 0;
            }
        });
        if (!taken)
            return candidate;
    }
}

} // namespace

TextFonts::~TextFonts()
{
    for (const Font &font : m_fonts)
        pdf_drop_obj(m_ctx, font.object);
}

// Codes are given out in order of first appearance and kept for the whole document, so a character
// has the same font and code on every page. With fresh fonts "abca" gives one run with codes 1, 2,
// 3, 1. The 256th distinct character opens a second font and gets code 1 there; a new run starts
// wherever the font changes. Empty text gives no runs.
std::vector<TextFonts::Run> TextFonts::encode(QStringView text)
{
    std::vector<Run> runs;
    for (char32_t character : text.toUcs4()) {
        auto found = m_codes.constFind(character);
        if (found == m_codes.cend()) {
            if (m_fonts.empty() || int(m_fonts.back().characters.size()) == codesPerFont)
                m_fonts.emplace_back();
            Font &font = m_fonts.back();
            font.characters.push_back(character);
            found
                = m_codes.insert(character, {int(m_fonts.size()) - 1, int(font.characters.size())});
        }
        const auto [font, code] = *found;
        if (runs.empty() || runs.back().font != font)
            runs.push_back({font, QByteArray()});
        runs.back().codes.append(char(code));
    }
    return runs;
}

pdf_obj *TextFonts::reference(int font)
{
    Font &entry = m_fonts[size_t(font)];
    // The dictionary starts empty because later pages may still add characters to the font; pages
    // can refer to it already, and finish() fills it in. The reference returned stays owned by
    // this object, so callers must not drop it.
    if (!entry.object) {
        call(m_ctx, PDFError::Code::cannotWrite, "Writing a font",
             [&] { entry.object = pdf_add_new_dict(m_ctx, m_document, 8); });
    }
    return entry.object;
}

// Call it after the last encode() and reference(): a character added later would have no width,
// name or Unicode entry in the file. Fonts that nobody asked a reference for have no object and
// are not written.
void TextFonts::finish()
{
    for (const Font &font : m_fonts) {
        if (!font.object)
            continue;
        pdf_obj *toUnicode = addStream(m_ctx, m_document, toUnicodeMap(font.characters));
        std::vector<double> widths;
        widths.reserve(font.characters.size());
        for (char32_t character : font.characters)
            widths.push_back(PDFFont::advance(character));
        call(m_ctx, PDFError::Code::cannotWrite, "Writing a font", [&] {
            pdf_obj *dict = font.object;
            pdf_dict_put(m_ctx, dict, PDF_NAME(Type), PDF_NAME(Font));
            pdf_dict_put(m_ctx, dict, PDF_NAME(Subtype), PDF_NAME(Type1));
            pdf_dict_put_name(m_ctx, dict, PDF_NAME(BaseFont), "Helvetica");
            // Widths, names and map all follow the order of the characters, counted from code 1.
            // Three characters a, b, c give FirstChar 1, LastChar 3, three widths and the
            // Differences [1 /a /b /c].
            pdf_dict_put_int(m_ctx, dict, PDF_NAME(FirstChar), 1);
            pdf_dict_put_int(m_ctx, dict, PDF_NAME(LastChar), int64_t(widths.size()));
            pdf_obj *widthArray
                = pdf_dict_put_array(m_ctx, dict, PDF_NAME(Widths), int(widths.size()));
            for (double width : widths)
                pdf_array_push_real(m_ctx, widthArray, width);
            pdf_obj *encoding = pdf_dict_put_dict(m_ctx, dict, PDF_NAME(Encoding), 2);
            pdf_dict_put(m_ctx, encoding, PDF_NAME(Type), PDF_NAME(Encoding));
            pdf_obj *differences = pdf_dict_put_array(m_ctx, encoding, PDF_NAME(Differences),
                                                      int(widths.size()) + 1);
            pdf_array_push_int(m_ctx, differences, 1);
            char name[16];
            for (char32_t character : font.characters)
                pdf_array_push_name(m_ctx, differences, glyphName(character, name));
            pdf_dict_put_drop(m_ctx, dict, PDF_NAME(ToUnicode), toUnicode);
        });
    }
}

// The prefixes are chosen from the resources the page has now. Since apply() adds its fonts and
// graphics states to copies of these same dictionaries, the new names cannot replace one that the
// page's content uses.
PageContentWriter::PageContentWriter(const PDFPage &page, fz_context *ctx, pdf_document *document,
                                     pdf_obj *pageObject, TextFonts &fonts)
    : m_page(page), m_ctx(ctx), m_document(document), m_pageObject(pageObject), m_fonts(fonts),
      m_fontPrefix(freePrefix(ctx, pageObject, PDF_NAME(Font), "FvqT")),
      m_statePrefix(freePrefix(ctx, pageObject, PDF_NAME(ExtGState), "GSvqA"))
{ }

void PageContentWriter::saveGState()
{
    ++m_depth;
    operators().append("q\n");
}

void PageContentWriter::restoreGState()
{
    // A restore without a matching save is ignored, since a surplus Q would unbalance the page's
    // operators. The q and Q pairs that the drawing methods write themselves are not counted in
    // the depth.
    if (m_depth == 0)
        return;
    --m_depth;
    operators().append("Q\n");
}

void PageContentWriter::concatCTM(const QTransform &t)
{
    appendNumbers(operators(), {t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()});
    operators().append("cm\n");
}

// Only marks the place: the current segment is flagged as followed by the page's content, and a
// new one opens for later operators. So the last segment is never flagged. Pages are compared by
// address, so another PDFPage object is refused even if it stands for the same page.
void PageContentWriter::drawPageContent(const PDFPage &page, PDFDisplayBox)
{
    if (&page != &m_page) {
        QebLog::sharedObject().log(
            3, QStringLiteral("#pdf A page drew another page's content; it is left out"));
        return;
    }
    m_segments.back().pageContent = true;
    m_segments.emplace_back();
}

QByteArray PageContentWriter::alphaState(double alpha)
{
    // The position in m_alphas is the number in the name, and apply() builds its names the same
    // way, so entries must keep their order. Drawing with 0.5, 0.25 and 0.5 again uses numbers 0,
    // 1 and 0.
    auto found = std::find(m_alphas.begin(), m_alphas.end(), alpha);
    if (found == m_alphas.end())
        found = m_alphas.insert(m_alphas.end(), alpha);
    return m_statePrefix + QByteArray::number(qsizetype(found - m_alphas.begin()));
}

// An opaque color writes no graphics state, so it does not reset an earlier alpha. Callers must
// therefore open a q first and close it after painting, or the alpha would carry over to what is
// drawn next.
void PageContentWriter::setFillColor(const QColor &color)
{
    const QColor rgb = color.toRgb();
    if (rgb.alphaF() < 1)
        operators().append('/' + alphaState(rgb.alphaF()) + " gs\n");
    appendNumbers(operators(), {rgb.redF(), rgb.greenF(), rgb.blueF()});
    operators().append("rg\n");
}

void PageContentWriter::fillRect(const QRectF &rect, const QColor &color)
{
    if (color.alpha() == 0)
        return;
    operators().append("q\n");
    setFillColor(color);
    appendNumbers(operators(), {rect.x(), rect.y(), rect.width(), rect.height()});
    operators().append("re f\nQ\n");
}

// Strokes are opaque: the frames drawn over pages need no transparency.
void PageContentWriter::setStrokeColor(const QColor &color)
{
    const QColor rgb = color.toRgb();
    appendNumbers(operators(), {rgb.redF(), rgb.greenF(), rgb.blueF()});
    operators().append("RG\n");
}

void PageContentWriter::strokeRect(const QRectF &rect, const QColor &color, double lineWidth)
{
    // The negated comparison also turns away NaN. A width of 0 must not reach the file, where it
    // would mean the thinnest line the device can draw.
    if (color.alpha() == 0 || !(lineWidth > 0))
        return;
    operators().append("q\n");
    setStrokeColor(color);
    appendNumber(operators(), lineWidth);
    operators().append(" w 2 J\n");
    appendNumbers(operators(), {rect.x(), rect.y(), rect.width(), rect.height()});
    operators().append("re S\nQ\n");
}

// Writes no q of its own, so the clip holds, for the page's content too, until the caller restores
// the state saved before it.
void PageContentWriter::clipToRect(const QRectF &rect)
{
    appendNumbers(operators(), {rect.x(), rect.y(), rect.width(), rect.height()});
    operators().append("re W n\n");
}

void PageContentWriter::drawText(const QString &text, const QRectF &rect, const PDFFont &font,
                                 const QColor &color)
{
    const std::vector<TextFonts::Run> runs = m_fonts.encode(text);
    if (runs.empty())
        return;
    QByteArray &out = operators();
    out.append("q\n");
    if (color.alpha() != 0)
        setFillColor(color);
    out.append("BT\n");
    // Fully transparent text is not painted at all (render mode 3), so that no reader shows
    // it, whatever it makes of transparency.
    out.append(color.alpha() == 0 ? "3 Tr\n" : "0 Tr\n");
    // Page space has y up, so the rectangle's top edge is y + height and the baseline lies one
    // ascent below it: y 100, height 20 and ascent 9 give 111. The text is one line, neither
    // wrapped nor clipped to the rectangle.
    appendNumbers(out, {rect.x(), rect.y() + rect.height() - font.ascent()});
    out.append("Td\n");
    // One Td is enough for all runs, because each Tj moves the text position on to where the next
    // run starts.
    for (const TextFonts::Run &run : runs) {
        if (std::find(m_usedFonts.begin(), m_usedFonts.end(), run.font) == m_usedFonts.end())
            m_usedFonts.push_back(run.font);
        out.append('/' + m_fontPrefix + QByteArray::number(run.font) + ' ');
        appendNumber(out, font.pointSize());
        out.append(" Tf " + hexCodes(run.codes) + " Tj\n");
    }
    out.append("ET\nQ\n");
}

// Rewrites the page unless it drew its own content exactly once and wrote no operator. A page that
// never called drawPageContent loses its original content here, and one that drew nothing ends up
// with an empty Contents array.
void PageContentWriter::apply()
{
    const bool onlyOwnContent = m_segments.size() == 2 && m_segments[0].pageContent
        && m_segments[0].operators.isEmpty() && m_segments[1].operators.isEmpty();
    if (onlyOwnContent)
        return;
    // Saves left open are closed at the end of the last segment.
    for (; m_depth > 0; --m_depth)
        operators().append("Q\n");

    std::vector<pdf_obj *> streams; // references made here, dropped into the array below
    std::vector<int> pageContentAfter; // indexes into streams where the page content goes
    for (size_t i = 0; i < m_segments.size(); ++i) {
        // The page's content is enclosed in q and Q, so that its state changes do not reach the
        // operators after it. Operators A, the content, then B give the streams "A q" and "Q B"
        // with pageContentAfter [1], so the content goes between them. The newlines keep operators
        // of neighbouring streams apart.
        QByteArray bytes;
        if (i > 0 && m_segments[i - 1].pageContent)
            bytes.append("\nQ\n");
        bytes.append(m_segments[i].operators);
        if (m_segments[i].pageContent)
            bytes.append("\nq\n");
        if (!bytes.isEmpty())
            streams.push_back(addStream(m_ctx, m_document, bytes));
        if (m_segments[i].pageContent)
            pageContentAfter.push_back(int(streams.size()));
    }

    std::vector<pdf_obj *> fonts;
    // These references stay with TextFonts, so below they are put without being dropped.
    for (int font : m_usedFonts)
        fonts.push_back(m_fonts.reference(font));
    // The names are built before the MuPDF call, because its errors leave by longjmp, which runs
    // no destructors of objects made inside.
    const QByteArray fontPrefix = m_fontPrefix;
    const QByteArray statePrefix = m_statePrefix;
    std::vector<QByteArray> fontNames, stateNames;
    for (int font : m_usedFonts)
        fontNames.push_back(fontPrefix + QByteArray::number(font));
    for (size_t i = 0; i < m_alphas.size(); ++i)
        stateNames.push_back(statePrefix + QByteArray::number(qsizetype(i)));

    OwnedObject contents(m_ctx);
    OwnedObject resources(m_ctx);
    OwnedObject fontDict(m_ctx);
    OwnedObject stateDict(m_ctx);
    size_t pushed = 0;
    try {
        call(m_ctx, PDFError::Code::cannotWrite, "Writing drawn page content", [&] {
            pdf_obj *original = pdf_dict_get(m_ctx, m_pageObject, PDF_NAME(Contents));
            contents.slot() = pdf_new_array(m_ctx, m_document, int(streams.size()) + 2);
            size_t next = 0;
            for (int at : pageContentAfter) {
                for (; next < size_t(at); ++next) {
                    pushed = next + 1; // pushing drops the reference even when it fails
                    pdf_array_push_drop(m_ctx, contents.get(), streams[next]);
                }
                // Contents may not hold nested arrays, so the streams of an existing array are
                // added one by one. Without any Contents, nothing goes between the q and the Q.
                if (pdf_is_array(m_ctx, original)) {
                    for (int k = 0; k < pdf_array_len(m_ctx, original); ++k)
                        pdf_array_push(m_ctx, contents.get(), pdf_array_get(m_ctx, original, k));
                } else if (original) {
                    pdf_array_push(m_ctx, contents.get(), original);
                }
            }
            for (; next < streams.size(); ++next) {
                pushed = next + 1;
                pdf_array_push_drop(m_ctx, contents.get(), streams[next]);
            }

            // Inherited resources can serve other pages as well, so the page gets its own
            // dictionary. The copy is shallow, which is why the Font and ExtGState dictionaries
            // are copied too before anything is added.
            pdf_obj *inherited = pdf_dict_get_inheritable(m_ctx, m_pageObject, PDF_NAME(Resources));
            resources.slot() = pdf_is_dict(m_ctx, inherited) ? pdf_copy_dict(m_ctx, inherited)
                                                             : pdf_new_dict(m_ctx, m_document, 2);
            if (!fonts.empty()) {
                pdf_obj *existing = pdf_dict_get(m_ctx, resources.get(), PDF_NAME(Font));
                fontDict.slot() = pdf_is_dict(m_ctx, existing) ? pdf_copy_dict(m_ctx, existing)
                                                               : pdf_new_dict(m_ctx, m_document, 2);
                for (size_t k = 0; k < fonts.size(); ++k)
                    pdf_dict_puts(m_ctx, fontDict.get(), fontNames[k].constData(), fonts[k]);
                pdf_dict_put(m_ctx, resources.get(), PDF_NAME(Font), fontDict.get());
            }
            if (!m_alphas.empty()) {
                pdf_obj *existing = pdf_dict_get(m_ctx, resources.get(), PDF_NAME(ExtGState));
                stateDict.slot() = pdf_is_dict(m_ctx, existing)
                    ? pdf_copy_dict(m_ctx, existing)
                    : pdf_new_dict(m_ctx, m_document, 2);
                for (size_t k = 0; k < m_alphas.size(); ++k) {
                    pdf_obj *state = pdf_new_dict(m_ctx, m_document, 3);
                    // Handed to stateDict before it is filled, so that a failure in the puts below
                    // cannot leak it; stateDict keeps it alive meanwhile.
                    pdf_dict_puts_drop(m_ctx, stateDict.get(), stateNames[k].constData(), state);
                    pdf_dict_put(m_ctx, state, PDF_NAME(Type), PDF_NAME(ExtGState));
                    pdf_dict_put_real(m_ctx, state, PDF_NAME(ca), m_alphas[k]);
                    pdf_dict_put_real(m_ctx, state, PDF_NAME(CA), m_alphas[k]);
                }
                pdf_dict_put(m_ctx, resources.get(), PDF_NAME(ExtGState), stateDict.get());
            }
            // The page object changes only in these last two steps, so a failure before them
            // leaves it as it was.
            pdf_dict_put(m_ctx, m_pageObject, PDF_NAME(Resources), resources.get());
            pdf_dict_put(m_ctx, m_pageObject, PDF_NAME(Contents), contents.get());
        });
    } catch (...) {
        // Streams from index `pushed` on were not handed to the array and are still ours. If
        // pushing the second of three fails, `pushed` is 2 and only the third is dropped here.
        for (size_t k = pushed; k < streams.size(); ++k)
            pdf_drop_obj(m_ctx, streams[k]);
        throw;
    }
}

} // namespace platform::mupdf
