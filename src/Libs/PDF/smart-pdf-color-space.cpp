/*
 * Turns a PDF colour space object into a checked PDFImageColorSpace or throws RawDecodingError.
 * colorSpaceAt tells names from arrays and passes an array to the reader of its family; the ICC
 * and Indexed readers call it again for their alternate or base, with the depth raised by one.
 * Each reader checks a value before storing it, so a half-filled space never gets out. The public
 * functions enter the same readers at depth 0.
 */
#include "Libs/PDF/smart-pdf-color-space.h"

#include "Libs/PDF/smart-pdf-image-error.h"
#include "Libs/PDF/smart-pdf-object-values.h"

#include <algorithm>
#include <cmath>
#include <optional>

using platform::PDFObject;
using platform::PDFObjectType;

namespace {

using Family = PDFImageColorSpace::Family;

// Colour spaces nest (an alternate, an indexed base); a file can make them refer to
// themselves, so nesting beyond this is refused.
constexpr int deepestNesting = 4;
// ICC profiles and lookup tables are small; a larger stream is refused as corrupt.
constexpr qint64 largestTableBytes = qint64(1) << 24;

// Builds the error without throwing it, so that callers write throw themselves and the compiler
// sees that the path ends there.
RawDecodingError corrupt(const QString &why)
{
    return RawDecodingError(RawDecodingError::Code::corruptColorSpace,
                            QStringLiteral("corruptColorSpace(%1)").arg(why));
}

PDFImageColorSpace device(Family family, int components)
{
    PDFImageColorSpace space;
    space.family = family;
    space.components = components;
    return space;
}

// Declared ahead because iccBasedAt and indexedAt call it for nested spaces while it calls them.
PDFImageColorSpace colorSpaceAt(const PDFObject &object, int depth);

PDFImageColorSpace labAt(const PDFObject &array)
{
    const std::optional<PDFObject> parameters = array.element(1);
    if (!parameters || parameters->type() != PDFObjectType::dictionary)
        throw corrupt(QStringLiteral("Lab without parameters"));
    // Tests the whole list, so an infinite or NaN value is refused even behind the entries that
    // are copied.
    const auto finite = [](const QList<double> &values) {
        return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
    };
    const std::optional<QList<double>> white = numbers("WhitePoint", *parameters);
    // The size test has to precede the look at the first three values, which would otherwise run
    // past a short list. Further values are ignored.
    if (!white || white->size() < 3 || !finite(*white)
        || std::any_of(white->begin(), white->begin() + 3, [](double v) { return v <= 0; }))
        throw corrupt(QStringLiteral("Lab white point"));
    PDFImageColorSpace space = device(Family::lab, 3);
    std::copy_n(white->begin(), 3, space.whitePoint.begin());
    // BlackPoint and Range are optional: when absent, the defaults of the struct stay, 0 for the
    // black point and -100 to 100 for both ranges. When present but malformed, they are an error
    // and do not fall back to the defaults.
    if (const auto black = numbers("BlackPoint", *parameters)) {
        if (black->size() < 3 || !finite(*black))
            throw corrupt(QStringLiteral("Lab black point"));
        std::copy_n(black->begin(), 3, space.blackPoint.begin());
    }
    if (const auto range = numbers("Range", *parameters)) {
        // Each pair is a minimum followed by its maximum; equal values are accepted.
        if (range->size() < 4 || !finite(*range) || (*range)[0] > (*range)[1]
            || (*range)[2] > (*range)[3])
            throw corrupt(QStringLiteral("Lab range"));
        std::copy_n(range->begin(), 4, space.range.begin());
    }
    return space;
}

PDFImageColorSpace iccBasedAt(const PDFObject &array, int depth)
{
    const std::optional<PDFObject> profile = array.element(1);
    if (!profile || profile->type() != PDFObjectType::stream)
        throw corrupt(QStringLiteral("ICC profile is no stream"));
    const std::optional<PDFObject> count = profile->value("N");
    const std::optional<qint64> n = count ? count->integerValue() : std::nullopt;
    // N decides how many components a sample has, so it has to be known before the alternate can
    // be compared with it. The profile's own bytes are not examined here.
    if (!n || (*n != 1 && *n != 3 && *n != 4))
        throw corrupt(QStringLiteral("ICC profile without N of 1, 3 or 4"));
    const std::optional<platform::PDFStreamData> data = profile->copyData(largestTableBytes);
    if (!data || data->bytes.isEmpty())
        throw corrupt(QStringLiteral("ICC profile data cannot be read"));
    PDFImageColorSpace space = device(Family::iccBased, int(*n));
    space.iccProfile = data->bytes;
    if (const std::optional<PDFObject> alternate = profile->value("Alternate")) {
        auto base = std::make_shared<const PDFImageColorSpace>(colorSpaceAt(*alternate, depth + 1));
        // The family is tested apart from the count because an Indexed space has 1 component too
        // and would pass as the alternate of a profile with N = 1.
        if (base->components != space.components || base->family == Family::indexed)
            throw corrupt(QStringLiteral("ICC alternate does not match N"));
        space.base = std::move(base);
    }
    return space;
}

PDFImageColorSpace indexedAt(const PDFObject &array, int depth)
{
    const std::optional<PDFObject> baseObject = array.element(1);
    if (!baseObject)
        throw corrupt(QStringLiteral("Indexed without base"));
    auto base = std::make_shared<const PDFImageColorSpace>(colorSpaceAt(*baseObject, depth + 1));
    // Table entries are colours of the base, so the base must not be a table itself. The nested
    // space has been read completely by now, and its own errors come first.
    if (base->family == Family::indexed)
        throw corrupt(QStringLiteral("Indexed over Indexed"));
    const std::optional<PDFObject> hivalObject = array.element(2);
    const std::optional<qint64> hival = hivalObject ? hivalObject->integerValue() : std::nullopt;
    // The upper limit of 255 bounds the table at 256 colours and makes the later cast to int
    // harmless.
    if (!hival || *hival < 0 || *hival > 255)
        throw corrupt(QStringLiteral("Indexed hival"));

    const std::optional<PDFObject> tableObject = array.element(3);
    std::optional<QByteArray> table = tableObject ? tableObject->stringValue() : std::nullopt;
    // A string has been tried already. A stream that cannot be read is corrupt, while a missing
    // element or one of another type is reported as noLookupTable.
    if (!table && tableObject && tableObject->type() == PDFObjectType::stream) {
        if (const auto data = tableObject->copyData(largestTableBytes))
            table = data->bytes;
        else
            throw corrupt(QStringLiteral("Indexed table cannot be read"));
    } else if (!table) {
        throw RawDecodingError(RawDecodingError::Code::noLookupTable,
                               QStringLiteral("noLookupTable"));
    }
    if (table->isEmpty())
        throw corrupt(QStringLiteral("Indexed table is empty"));
    // Colours the table does not hold would be read from beyond it.
    if (table->size() < (*hival + 1) * base->components)
        throw corrupt(QStringLiteral("Indexed table shorter than its colours"));

    PDFImageColorSpace space = device(Family::indexed, 1);
    space.base = std::move(base);
    space.hival = int(*hival);
    // Surplus bytes are cut off, so lookup holds exactly the colours 0 to hival.
    space.lookup = table->left((*hival + 1) * space.base->components);
    return space;
}

PDFImageColorSpace colorSpaceAt(const PDFObject &object, int depth)
{
    // The outermost space has depth 0, so depths 0 to 4 are read and 5 is refused. An ICC space
    // that names itself as its alternate ends here instead of recursing until the stack is used
    // up.
    if (depth > deepestNesting)
        throw corrupt(QStringLiteral("colour spaces nested too deeply"));
    if (const auto name = object.nameValue()) {
        static const struct
        {
            const char *name;
            Family family;
            int components;
        } devices[] = {{"DeviceGray", Family::deviceGray, 1},
                       {"DeviceRGB", Family::deviceRGB, 3},
                       {"DeviceCMYK", Family::deviceCMYK, 4}};
        // Names have to match in full; a shortened one such as RGB ends in unknownColorSpace.
        for (const auto &entry : devices) {
            if (*name == entry.name)
                return device(entry.family, entry.components);
        }
        throw RawDecodingError::unknownColorSpace(QString::fromLatin1(*name));
    }
    if (object.type() != PDFObjectType::array)
        throw corrupt(QStringLiteral("neither a name nor an array"));
    const std::optional<PDFObject> first = object.element(0);
    const std::optional<QByteArray> name = first ? first->nameValue() : std::nullopt;
    if (!name)
        throw corrupt(QStringLiteral("array without a family name"));
    if (*name == "Indexed")
        return indexedAt(object, depth);
    if (*name == "ICCBased")
        return iccBasedAt(object, depth);
    if (*name == "Lab")
        return labAt(object);
    // The array is well formed but of a family without a reader, so it counts as unknown and not
    // as corrupt.
    throw RawDecodingError::unknownColorSpace(QString::fromLatin1(*name));
}

} // namespace

PDFImageColorSpace colorSpace(const PDFObject &object)
{
    return colorSpaceAt(object, 0);
}

// Goes straight to the Lab reader, which does not look at the family name in element 0; the caller
// has to know the family. The same holds for the two functions below.
PDFImageColorSpace labColorSpace(const PDFObject &array)
{
    return labAt(array);
}

PDFImageColorSpace iccBasedColorSpace(const PDFObject &array)
{
    return iccBasedAt(array, 0);
}

PDFImageColorSpace indexedColorSpace(const PDFObject &array)
{
    return indexedAt(array, 0);
}
