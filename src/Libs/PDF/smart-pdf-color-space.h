#pragma once

#include "Platform/PDF/pdf-object.h"

#include <QByteArray>
#include <array>
#include <memory>

// The colour space of an image's samples, read from a PDF colour space object: what the
// samples mean, so that they can be turned into a bitmap. Values are checked when built, so
// a space that exists can always be used.
struct PDFImageColorSpace
{
    enum class Family { deviceGray, deviceRGB, deviceCMYK, indexed, iccBased, lab };

    Family family = Family::deviceRGB;
    // Components of one sample in this space (an index for indexed spaces: 1).
    int components = 3;
    // Indexed: the space of the table's colours. ICC-based: the alternate space, if any.
    std::shared_ptr<const PDFImageColorSpace> base;
    // Indexed: the highest index and (hival + 1) × base components table bytes.
    int hival = 0;
    QByteArray lookup;
    // ICC-based: the profile's bytes.
    QByteArray iccProfile;
    // Lab: the white point (X, Y, Z), the black point, and the range of a* and b*.
    std::array<double, 3> whitePoint {};
    std::array<double, 3> blackPoint {};
    std::array<double, 4> range {-100, 100, -100, 100};
};

// A name or an array to a colour space. Throws RawDecodingError: unknownColorSpace for a name
// this program does not support (CalRGB, Separation, Pattern, ...), corruptColorSpace for
// anything malformed, noLookupTable (see indexedColorSpace).
PDFImageColorSpace colorSpace(const platform::PDFObject &object);

// The families' arrays ([/Lab <<...>>], [/ICCBased stream], [/Indexed base hival table]).
// Element 1 of Lab must hold a white point of 3 positive numbers, an optional black
// point of 3 and range of 4. ICC-based needs the profile stream with N of 1, 3 or 4 and an
// alternate of N components when it names one. Indexed needs a base that is not indexed,
// hival 0 ... 255 and a table (string or stream) of at least (hival + 1) × base components
// bytes; noLookupTable when element 3 is neither a string nor a stream.
PDFImageColorSpace labColorSpace(const platform::PDFObject &array);
PDFImageColorSpace iccBasedColorSpace(const platform::PDFObject &array);
PDFImageColorSpace indexedColorSpace(const platform::PDFObject &array);
