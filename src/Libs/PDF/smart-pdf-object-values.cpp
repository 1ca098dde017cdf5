/*
 * Reads names and numbers out of PDF dictionaries for the image code. Unsuitable array elements
 * are dropped without a gap, so a result can be shorter than its array and later elements move
 * forward.
 */
#include "Libs/PDF/smart-pdf-object-values.h"

using platform::PDFObject;
using platform::PDFObjectType;

std::optional<QStringList> names(const char *key, const PDFObject &dictionary)
{
    const std::optional<PDFObject> value = dictionary.value(key);
    if (!value)
        return std::nullopt;
    if (const auto name = value->nameValue())
        return QStringList {QString::fromLatin1(*name)};
    if (value->type() != PDFObjectType::array)
        return std::nullopt;
    QStringList result;
    for (int i = 0, count = value->count(); i < count; ++i) {
        if (const auto element = value->element(i)) {
            if (const auto name = element->nameValue())
                result.append(QString::fromLatin1(*name));
        }
    }
    // An array without names gives an empty list, not none, so callers check for both.
    return result;
}

// The difference between none and a short list matters to imageFromSamples: none selects the
// default ranges, while too few numbers make it throw.
std::optional<QList<double>> numbers(const char *key, const PDFObject &dictionary)
{
    const std::optional<PDFObject> value = dictionary.value(key);
    if (!value || value->type() != PDFObjectType::array)
        return std::nullopt;
    return numbers(*value);
}

QList<double> numbers(const PDFObject &array)
{
    QList<double> result;
    for (int i = 0, count = array.count(); i < count; ++i) {
        const auto element = array.element(i);
        if (!element)
            continue;
        if (const auto real = element->realValue())
            result.append(*real);
        else if (const auto integer = element->integerValue())
            result.append(double(*integer));
    }
    return result;
}
