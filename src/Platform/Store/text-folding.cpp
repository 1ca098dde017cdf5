#include "Platform/Store/text-folding.h"

#include "Platform/Store/icu-text.h"

#include <algorithm>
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

} // namespace

QString foldText(QStringView text, TextFoldOptions options)
{
    if (!options)
        return text.toString();
    if (isAscii(text))
        return options.testFlag(TextFoldOption::caseInsensitive) ? text.toString().toLower()
                                                                 : text.toString();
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

QByteArray foldUtf8(QByteArrayView text, TextFoldOptions options)
{
    if (!options)
        return text.toByteArray();
    const bool ascii = std::all_of(text.begin(), text.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii)
        return options.testFlag(TextFoldOption::caseInsensitive) ? text.toByteArray().toLower()
                                                                 : text.toByteArray();
    return foldText(QString::fromUtf8(text), options).toUtf8();
}

int compareCodePoints(QStringView a, QStringView b)
{
    const int32_t result
        = u_strCompare(icuUnits(a), int32_t(a.size()), icuUnits(b), int32_t(b.size()),
                       /*codePointOrder=*/true);
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

} // namespace platform
