/*
 * Turns packed component samples into an 8-bit grey or RGB bitmap. imageFromSamples checks size,
 * depth and decode array before it allocates, then takes one of two paths. Plain 8-bit device
 * samples are copied row by row; others are unpacked one at a time, mapped linearly into their
 * component's range and converted by toRGB, or looked up in a palette built beforehand for an
 * indexed space. The helpers share no state.
 */
#include "Libs/PDF/smart-pdf-image-samples.h"

#include "Libs/PDF/smart-pdf-image-error.h"

#include <QColorSpace>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

using Family = PDFImageColorSpace::Family;
using Values = std::array<double, 4>;

RawDecodingError cannotConstruct(const QString &why)
{
    return RawDecodingError(RawDecodingError::Code::cannotConstructImage,
                            QStringLiteral("cannotConstructImage(%1)").arg(why));
}

// Clamps before scaling, since a decode array can push a value outside 0 to 1, which would wrap in
// a uchar. 0.5 gives 127.5 and rounds to 128.
uchar toByte(double fraction)
{
    return uchar(std::lround(std::clamp(fraction, 0.0, 1.0) * 255));
}

double srgbGamma(double linear)
{
    linear = std::clamp(linear, 0.0, 1.0);
    return linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

// CIE L*a*b* relative to the space's white point, adapted to D65 by scaling, as sRGB.
void labToRGB(const PDFImageColorSpace &space, const Values &v, uchar *rgb)
{
    // Undoes the L*a*b* curve: a cube above 6/29 and a straight line below, both giving about
    // 0.00886 where they meet.
    const auto inverse = [](double t) {
        constexpr double delta = 6.0 / 29;
        return t > delta ? t * t * t : 3 * delta * delta * (t - 4.0 / 29);
    };
    const double fy = (v[0] + 16) / 116;
    // Multiplying by D65 white, not the space's own, makes L* 100 with a* and b* 0 come out as
    // sRGB white.
    const double x = inverse(fy + v[1] / 500) * 0.9505;
    const double y = inverse(fy);
    const double z = inverse(fy - v[2] / 200) * 1.0890;
    rgb[0] = toByte(srgbGamma(3.2406 * x - 1.5372 * y - 0.4986 * z));
    rgb[1] = toByte(srgbGamma(-0.9689 * x + 1.8758 * y + 0.0415 * z));
    rgb[2] = toByte(srgbGamma(0.0557 * x - 0.2040 * y + 1.0570 * z));
}

// One colour of a space that is not indexed, its components in their own ranges.
void toRGB(const PDFImageColorSpace &space, const Values &v, uchar *rgb)
{
    Family family = space.family;
    if (family == Family::iccBased) {
        // The profile itself converts nothing here: the alternate space does, or failing that the
        // device space with as many components.
        if (space.base) {
            toRGB(*space.base, v, rgb);
            return;
        }
        family = space.components == 1 ? Family::deviceGray
            : space.components == 3    ? Family::deviceRGB
                                       : Family::deviceCMYK;
    }
    switch (family) {
    case Family::deviceGray:
        rgb[0] = rgb[1] = rgb[2] = toByte(v[0]);
        return;
    case Family::deviceRGB:
        for (int i = 0; i < 3; ++i)
            rgb[i] = toByte(v[i]);
        return;
    case Family::deviceCMYK: {
        // The share of light that black lets through: C 0.2 with K 0.5 gives red 0.8 × 0.5 = 0.4,
        // byte 102.
        const double k = 1 - std::clamp(v[3], 0.0, 1.0);
        for (int i = 0; i < 3; ++i)
            rgb[i] = toByte((1 - std::clamp(v[i], 0.0, 1.0)) * k);
        return;
    }
    case Family::lab:
        labToRGB(space, v, rgb);
        return;
    // Indexed colours have no conversion here and would turn black; imageFromSamples takes them
    // from the palette instead.
    default:
        rgb[0] = rgb[1] = rgb[2] = 0;
    }
}

// The PDF's default decode range of each component.
std::array<std::pair<double, double>, 4> defaultRanges(const PDFImageColorSpace &space,
                                                       qint64 bitsPerComponent)
{
    std::array<std::pair<double, double>, 4> ranges;
    ranges.fill({0.0, 1.0});
    // Makes an index map to itself: at 4 bits the range is 0 to 15 and the largest sample 15, so
    // sample 7 stays 7.
    if (space.family == Family::indexed)
        ranges[0] = {0.0, double((qint64(1) << bitsPerComponent) - 1)};
    if (space.family == Family::lab) {
        ranges[0] = {0.0, 100.0};
        ranges[1] = {space.range[0], space.range[1]};
        ranges[2] = {space.range[2], space.range[3]};
    }
    return ranges;
}

// The RGB colours of an indexed space's table, its bytes spread over the base's ranges.
std::vector<std::array<uchar, 3>> palette(const PDFImageColorSpace &space)
{
    // Needs a base space and a lookup table of at least (hival + 1) × base components bytes.
    const PDFImageColorSpace &base = *space.base;
    // Table entries are single bytes whatever the image's own depth, hence 8.
    const auto ranges = defaultRanges(base, 8);
    std::vector<std::array<uchar, 3>> colours(size_t(space.hival) + 1);
    const auto *table = reinterpret_cast<const uchar *>(space.lookup.constData());
    for (size_t i = 0; i < colours.size(); ++i) {
        Values v {};
        for (int c = 0; c < base.components; ++c) {
            const double byte = table[i * size_t(base.components) + size_t(c)];
            v[size_t(c)] = ranges[size_t(c)].first
                + byte * (ranges[size_t(c)].second - ranges[size_t(c)].first) / 255;
        }
        toRGB(base, v, colours[i].data());
    }
    return colours;
}

// Must agree with toRGB, because a grey bitmap keeps only the first channel. An indexed space
// counts as colour even over a grey base.
bool isGrey(const PDFImageColorSpace &space)
{
    if (space.family == Family::iccBased && space.base)
        return isGrey(*space.base);
    return space.family == Family::deviceGray
        || (space.family == Family::iccBased && space.components == 1);
}

} // namespace

std::optional<RawImageLayout> rawImageLayout(qint64 width, qint64 bitsPerComponent, int components)
{
    constexpr qint64 largest = std::numeric_limits<qint64>::max();
    // Divides instead of multiplying, so the check itself cannot overflow.
    if (width < 0 || bitsPerComponent <= 0 || components <= 0
        || bitsPerComponent > largest / components)
        return std::nullopt;
    const qint64 bitsPerPixel = bitsPerComponent * components;
    // The 7 leaves room for rounding up to whole bytes below: 10 pixels of 3 one-bit components
    // are 30 bits, so 37 / 8 gives 4 bytes.
    if (width > 0 && bitsPerPixel > (largest - 7) / width)
        return std::nullopt;
    return RawImageLayout {bitsPerPixel, (width * bitsPerPixel + 7) / 8};
}

QImage imageFromSamples(const QByteArray &samples, qint64 width, qint64 height,
                        qint64 bitsPerComponent, const PDFImageColorSpace &space,
                        const std::optional<QList<double>> &decode)
{
    if (width <= 0 || height <= 0)
        throw cannotConstruct(QStringLiteral("size %1 x %2").arg(width).arg(height));
    // Height is positive by now, so the division is valid; passing also means both sides fit the
    // int casts below.
    if (width > largestImagePixels / height)
        throw cannotConstruct(QStringLiteral("%1 x %2 pixels are too many").arg(width).arg(height));
    const qint64 bpc = bitsPerComponent;
    // Has to precede defaultRanges, which shifts by this depth.
    if (bpc != 1 && bpc != 2 && bpc != 4 && bpc != 8 && bpc != 16)
        throw cannotConstruct(QStringLiteral("%1 bits per component").arg(bpc));
    const int n = space.components;
    auto ranges = defaultRanges(space, bpc);
    const bool decodes = decode.has_value();
    if (decodes) {
        // Numbers beyond the first 2 × n are ignored. NaN would pass through the clamps and have
        // no valid rounding.
        if (decode->size() < 2 * n
            || !std::all_of(decode->begin(), decode->begin() + 2 * n,
                            [](double d) { return std::isfinite(d); }))
            throw cannotConstruct(QStringLiteral("decode array of %1 numbers").arg(decode->size()));
        // A pair may run downwards: with 1 0, a one-bit grey sample 0 becomes 1, which is white.
        for (int c = 0; c < n; ++c)
            ranges[size_t(c)] = {(*decode)[2 * c], (*decode)[2 * c + 1]};
    }
    // width × height fits largestImagePixels, so the layout exists.
    const qint64 bytesPerRow = rawImageLayout(width, bpc, n)->bytesPerRow;

    const bool grey = isGrey(space);
    QImage image(int(width), int(height), grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    if (image.isNull())
        throw cannotConstruct(QStringLiteral("no bitmap of %1 x %2").arg(width).arg(height));
    // Only tags the bitmap; the pixel values are not converted by the profile.
    if (space.family == Family::iccBased && n == 3) {
        const QColorSpace profile = QColorSpace::fromIccProfile(space.iccProfile);
        if (profile.isValid())
            image.setColorSpace(profile);
    }

    const auto *data = reinterpret_cast<const uchar *>(samples.constData());
    const qint64 size = samples.size();
    const bool direct = bpc == 8 && !decodes
        && (space.family == Family::deviceGray || space.family == Family::deviceRGB);
    if (direct) {
        // The samples are the bitmap's bytes already.
        for (qint64 y = 0; y < height; ++y) {
            // QImage pads its rows to four bytes while the samples' rows end at the next byte, so
            // one copy of the whole block would skew the picture.
            uchar *line = image.scanLine(int(y));
            const qint64 start = y * bytesPerRow;
            // With 10 bytes and 4 per row, row 2 copies 2 and zeroes 2, and row 3 is all zero.
            const qint64 have = std::clamp<qint64>(size - start, 0, bytesPerRow);
            if (have > 0)
                std::memcpy(line, data + start, size_t(have));
            std::memset(line + have, 0, size_t(bytesPerRow - have));
        }
        return image;
    }

    const double largest = double((qint64(1) << bpc) - 1);
    const std::vector<std::array<uchar, 3>> colours
        = space.family == Family::indexed ? palette(space) : std::vector<std::array<uchar, 3>>();
    const auto sample = [&](qint64 rowStart, qint64 bit) -> qint64 {
        const qint64 byte = rowStart + bit / 8;
        // High byte first; a sample with only one of its bytes present reads as 0.
        if (bpc == 16)
            return byte + 1 < size ? (qint64(data[byte]) << 8) | data[byte + 1] : 0;
        if (byte >= size)
            return 0;
        // The leftmost sample sits in the highest bits: at 2 bits, bit offset 4 gives shift 2.
        // Depths below 16 divide 8, so no sample straddles two bytes.
        const int shift = int(8 - bpc - bit % 8);
        return (data[byte] >> shift) & ((1 << bpc) - 1);
    };
    for (qint64 y = 0; y < height; ++y) {
        uchar *line = image.scanLine(int(y));
        const qint64 rowStart = y * bytesPerRow;
        for (qint64 x = 0; x < width; ++x) {
            Values v {};
            for (int c = 0; c < n; ++c) {
                // For a range of -128 to 127 at 8 bits, sample 128 gives -128 + 128 × 255 / 255 =
                // 0.
                const auto &[low, high] = ranges[size_t(c)];
                v[size_t(c)]
                    = low + double(sample(rowStart, (x * n + c) * bpc)) * (high - low) / largest;
            }
            uchar rgb[3];
            if (space.family == Family::indexed) {
                // Samples can exceed the table: 4-bit index 12 with hival 9 takes colour 9.
                const auto index = std::clamp<qint64>(std::llround(v[0]), 0, space.hival);
                std::copy_n(colours[size_t(index)].begin(), 3, rgb);
            } else {
                toRGB(space, v, rgb);
            }
            if (grey)
                line[x] = rgb[0];
            else
                std::copy_n(rgb, 3, line + 3 * x);
        }
    }
    return image;
}
