#include "Platform/Store/text-folding.h"

#include "Platform/Store/icu-text.h"

#include <algorithm>
#include <array>
#include <optional>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

namespace platform {

namespace {

bool isAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// Runs an ICU function of the form f(src, srcLength, dest, destCapacity, &status), growing the
// buffer once when the first guess is too small. On failure the input is kept unchanged.
template<typename Transform>
QString transformed(QStringView text, Transform transform)
{
    QString out(text.size() + 16, Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = transform(icuUnits(text), int32_t(text.size()),
                               reinterpret_cast<UChar *>(out.data()), int32_t(out.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.resize(length);
        status = U_ZERO_ERROR;
        length = transform(icuUnits(text), int32_t(text.size()),
                           reinterpret_cast<UChar *>(out.data()), int32_t(out.size()), &status);
    }
    if (U_FAILURE(status))
        return text.toString();
    out.resize(length);
    return out;
}

QString normalized(QStringView text, const UNormalizer2 *normalizer)
{
    UErrorCode status = U_ZERO_ERROR;
    if (unorm2_isNormalized(normalizer, icuUnits(text), int32_t(text.size()), &status)
        && U_SUCCESS(status))
        return text.toString();
    return transformed(
        text, [normalizer](const UChar *src, int32_t n, UChar *dest, int32_t cap, UErrorCode *st) {
            return unorm2_normalize(normalizer, src, n, dest, cap, st);
        });
}

const UNormalizer2 *nfc()
{
    UErrorCode status = U_ZERO_ERROR;
    return unorm2_getNFCInstance(&status);
}

const UNormalizer2 *nfd()
{
    UErrorCode status = U_ZERO_ERROR;
    return unorm2_getNFDInstance(&status);
}

QString withoutNonspacingMarks(QStringView decomposed)
{
    QString out;
    out.reserve(decomposed.size());
    const UChar *s = icuUnits(decomposed);
    const int32_t length = int32_t(decomposed.size());
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c;
        U16_NEXT(s, i, length, c);
        if (u_charType(c) != U_NON_SPACING_MARK)
            out.append(decomposed.sliced(start, i - start));
    }
    return out;
}

QString foldedByIcu(QStringView text, TextFoldOptions options)
{
    QString folded = text.toString();
    if (options.testFlag(TextFoldOption::caseInsensitive)) {
        folded = transformed(
            folded, [](const UChar *src, int32_t n, UChar *dest, int32_t cap, UErrorCode *st) {
                return u_strFoldCase(dest, cap, src, n, U_FOLD_CASE_DEFAULT, st);
            });
    }
    if (options.testFlag(TextFoldOption::diacriticInsensitive))
        folded = withoutNonspacingMarks(normalized(folded, nfd()));
    return normalized(folded, nfc());
}

// Below U+0180 (Latin-1 and Latin Extended-A) there are no combining marks, and no folded
// character composes with its neighbour, so such text folds character by character. The
// table holds each character's fold for the three option sets; it keeps ICU out of the loop
// for European text, the bulk of what the store folds.
constexpr char16_t latinTableEnd = 0x180;

class LatinFoldTable
{
public:
    LatinFoldTable()
    {
        for (int options = 1; options <= 3; ++options) {
            for (char16_t c = 0; c < latinTableEnd; ++c) {
                const QString folded
                    = foldedByIcu(QStringView(&c, 1), TextFoldOptions::fromInt(options));
                const QByteArray utf8 = folded.toUtf8();
                Entry &entry = m_entries[options - 1][c];
                if (folded.size() > maxGrowth || utf8.size() > maxGrowth)
                    continue; // not in Unicode as it stands; such text goes to ICU
                entry.fits = true;
                entry.utf16Size = quint8(folded.size());
                std::copy(folded.begin(), folded.end(), entry.utf16);
                entry.utf8Size = quint8(utf8.size());
                std::copy(utf8.begin(), utf8.end(), entry.utf8);
            }
        }
    }

    static const LatinFoldTable &shared()
    {
        static const LatinFoldTable table;
        return table;
    }

    // No value when the text holds a character outside the table.
    std::optional<QString> fold(QStringView text, TextFoldOptions options) const
    {
        const auto &entries = m_entries[options.toInt() - 1];
        QString out(text.size() * maxGrowth, Qt::Uninitialized);
        QChar *write = out.data();
        for (QChar c : text) {
            if (c.unicode() >= latinTableEnd || !entries[c.unicode()].fits)
                return std::nullopt;
            const Entry &entry = entries[c.unicode()];
            write = std::copy_n(entry.utf16, entry.utf16Size, write);
        }
        out.truncate(write - out.constData());
        return out;
    }

    // No value when the text holds a character outside the table or is no valid UTF-8.
    std::optional<QByteArray> fold(QByteArrayView text, TextFoldOptions options) const
    {
        const auto &entries = m_entries[options.toInt() - 1];
        QByteArray out(text.size() * maxGrowth, Qt::Uninitialized);
        char *write = out.data();
        for (qsizetype i = 0; i < text.size(); ++i) {
            const auto lead = static_cast<unsigned char>(text[i]);
            char16_t c = lead;
            if (lead >= 0x80) {
                // Two-byte sequences with the lead bytes C2 to C5 are U+0080 to U+017F.
                if (lead < 0xC2 || lead > 0xC5 || i + 1 >= text.size())
                    return std::nullopt;
                const auto next = static_cast<unsigned char>(text[++i]);
                if ((next & 0xC0) != 0x80)
                    return std::nullopt;
                c = char16_t(((lead & 0x1F) << 6) | (next & 0x3F));
            }
            const Entry &entry = entries[c];
            if (!entry.fits)
                return std::nullopt;
            write = std::copy_n(entry.utf8, entry.utf8Size, write);
        }
        out.truncate(write - out.constData());
        return out;
    }

private:
    // A character here folds to at most three UTF-16 units or UTF-8 bytes ("ŉ" → "ʼn"), and
    // never to more units or bytes per input unit or byte than this.
    static constexpr int maxGrowth = 3;

    struct Entry
    {
        QChar utf16[maxGrowth];
        char utf8[maxGrowth];
        quint8 utf16Size = 0;
        quint8 utf8Size = 0;
        bool fits = false;
    };

    std::array<Entry, latinTableEnd> m_entries[3];
};

} // namespace

QString foldText(QStringView text, TextFoldOptions options)
{
    if (!options)
        return text.toString();
    if (isAscii(text))
        return options.testFlag(TextFoldOption::caseInsensitive) ? text.toString().toLower()
                                                                 : text.toString();
    if (std::optional<QString> latin = LatinFoldTable::shared().fold(text, options))
        return std::move(*latin);
    return foldedByIcu(text, options);
}

QByteArray foldUtf8(QByteArrayView text, TextFoldOptions options)
{
    if (!options)
        return text.toByteArray();
    const bool ascii = std::all_of(text.begin(), text.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii)
        return options.testFlag(TextFoldOption::caseInsensitive) ? text.toByteArray().toLower()
                                                                 : text.toByteArray();
    if (std::optional<QByteArray> latin = LatinFoldTable::shared().fold(text, options))
        return std::move(*latin);
    return foldedByIcu(QString::fromUtf8(text), options).toUtf8();
}

int compareCodePoints(QStringView a, QStringView b)
{
    const int32_t result
        = u_strCompare(icuUnits(a), int32_t(a.size()), icuUnits(b), int32_t(b.size()),
                       /*codePointOrder=*/true);
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

} // namespace platform
