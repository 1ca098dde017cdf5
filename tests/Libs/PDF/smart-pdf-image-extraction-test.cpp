/*
 * Builds small one-page PDFs in memory, runs the image extraction over them and compares the
 * pixels, passed-on bytes or errors with values worked out by hand. The helpers work at two
 * levels: extractAll and onlyImage go through the page, where a fault in one image becomes a
 * warning and the image is left out, while imageObject and decodingErrorOf reach the image itself,
 * where the same fault is thrown. The later tests cover which XObjects count as images, errors of
 * the page as a whole, reading of dictionary values and limits on decoded stream data.
 */
#include "Libs/PDF/smart-pdf-image-extraction.h"
#include "Libs/PDF/smart-pdf-image-samples.h"
#include "Libs/PDF/smart-pdf-object-values.h"
#include "Platform/Image/image-codecs.h"
#include "image-pdf-builder.h"
#include "support/log-capture.h"
#include "support/test-environment.h"

#include <QColorSpace>
#include <QFile>
#include <gtest/gtest.h>

using pdftest::firstPage;
using pdftest::imagePDF;
using pdftest::onePagePDF;
using pdftest::streamObject;

namespace {

struct Found
{
    ExtractedPDFImage image;
    QString name;
};

// Every image the page of `pdf` reports, in order.
std::vector<Found> extractAll(const QByteArray &pdf)
{
    std::vector<Found> found;
    const auto page = firstPage(pdf);
    // A PDF whose page cannot be opened gives an empty list here, so callers see it as a wrong
    // image count and not as a crash.
    if (page)
        extractImages(*page, [&](const ExtractedPDFImage &image, const QString &name) {
            found.push_back({image, name});
        });
    return found;
}

// The one image of an imagePDF; fails the test when there is not exactly one.
ExtractedPDFImage onlyImage(const QByteArray &pdf)
{
    std::vector<Found> found = extractAll(pdf);
    // EXPECT and not ASSERT, because gtest's fatal assertions work only in functions that return
    // void. The test therefore runs on after a wrong count, and the empty case needs its own
    // return value to keep front() off an empty vector.
    EXPECT_EQ(found.size(), 1u);
    return found.empty() ? ExtractedPDFImage() : found.front().image;
}

// The image XObject of an imagePDF as an object.
platform::PDFObject imageObject(const QByteArray &pdf)
{
    // Every step is dereferenced unchecked, so this suits only PDFs that hold their image under
    // the name Im0 in the page's own resources. The image is not decoded here, which lets callers
    // look at dictionaries that extraction would refuse.
    const auto page = firstPage(pdf);
    return *page->pageObject()->value("Resources")->value("XObject")->value("Im0");
}

// The error that the image of an imagePDF raises; none (a test failure) when it decodes.
std::optional<RawDecodingError> decodingErrorOf(const QByteArray &pdf)
{
    // Only a RawDecodingError is caught. An exception of another type leaves the helper and fails
    // the test, so a wrong error type cannot pass for the expected one.
    try {
        (void)extractedImage(imageObject(pdf));
    } catch (const RawDecodingError &error) {
        return error;
    }
    ADD_FAILURE() << "no error";
    return std::nullopt;
}

// The one warning with which the page's extraction skips its only image; nothing reaches the
// extractor.
QString skippedWithWarning(const QByteArray &pdf)
{
    // The capture has to exist before the extraction runs, or the warning would be missed.
    LogCapture log;
    EXPECT_TRUE(extractAll(pdf).empty());
    const QStringList warnings = log.messages(VqLogLevel_warning);
    EXPECT_EQ(warnings.size(), 1);
    // value(0) gives an empty string when there was no warning, so a failed count above does not
    // turn into an out-of-range access.
    return warnings.value(0);
}

QRgb rgb(int r, int g, int b)
{
    return qRgb(r, g, b);
}

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    // The list holds int so that values above 127 can be written plainly; the cast keeps the low
    // eight bits, and 255 becomes the byte 0xFF.
    for (int v : values)
        out.append(char(v));
    return out;
}

QByteArray fixture(const QString &name)
{
    return testenv::fixtureBytes(QStringLiteral("pdf-images/") + name);
}

} // namespace

TEST(PDFImageExtraction, RowLayoutOfRawSamples)
{
    // A row takes width × bits × components, rounded up to whole bytes: 3 × 8 × 3 = 72 bits are 9
    // bytes, 10 × 1 × 1 = 10 bits need 2 bytes, and 5 × 16 × 4 = 320 bits are 40.
    EXPECT_EQ(rawImageLayout(3, 8, 3)->bitsPerPixel, 24);
    EXPECT_EQ(rawImageLayout(3, 8, 3)->bytesPerRow, 9);
    EXPECT_EQ(rawImageLayout(10, 1, 1)->bytesPerRow, 2);
    EXPECT_EQ(rawImageLayout(5, 16, 4)->bytesPerRow, 40);
    // Absurd widths from a file overflow the row and are refused.
    EXPECT_FALSE(rawImageLayout(std::numeric_limits<qint64>::max(), 8, 3));
    // 2^60 pixels of 64 bits make 2^66 bits, more than a qint64 holds. The width alone still fits,
    // so it is the product that has to be checked.
    EXPECT_FALSE(rawImageLayout(qint64(1) << 60, 16, 4));
    EXPECT_FALSE(rawImageLayout(4, std::numeric_limits<qint64>::max(), 3));
    // Zero bits per component is refused as well, although nothing overflows.
    EXPECT_FALSE(rawImageLayout(4, 0, 3));
}

// Each row starts on a byte: the second row of a 3-pixel RGB image starts at byte 9, that
// of a 10-pixel 1-bit image at byte 2.
TEST(PDFImageExtraction, RowsStartWhereTheirLayoutSays)
{
    // The last pixel of the second row sits at byte 9 + 2 × 3 = 15, which holds 70, 80, 90.
    const QByteArray rgbSamples = bytes({255, 0, 0, 0, 255, 0, 0, 0, 255, //
                                         10, 20, 30, 40, 50, 60, 70, 80, 90});
    const ExtractedPDFImage colour = onlyImage(
        imagePDF("/Width 3 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB", rgbSamples));
    ASSERT_EQ(colour.kind, ExtractedPDFImage::Kind::image);
    ASSERT_EQ(colour.image.size(), QSize(3, 2));
    EXPECT_EQ(colour.image.pixel(2, 0), rgb(0, 0, 255));
    EXPECT_EQ(colour.image.pixel(0, 1), rgb(10, 20, 30));
    EXPECT_EQ(colour.image.pixel(2, 1), rgb(70, 80, 90));

    const ExtractedPDFImage bits
        = onlyImage(imagePDF("/Width 10 /Height 2 /BitsPerComponent 1 /ColorSpace /DeviceGray",
                             bytes({0b10000000, 0b01000000, 0b00000000, 0b11000000})));
    ASSERT_EQ(bits.image.size(), QSize(10, 2));
    EXPECT_EQ(bits.image.format(), QImage::Format_Grayscale8);
    // Bits are read from the highest down and a set bit is white. In the first row pixel 0 is the
    // top bit of byte 0 and pixel 9 the second bit of byte 1; the last six bits of byte 1 are
    // padding.
    EXPECT_EQ(qGray(bits.image.pixel(0, 0)), 255);
    EXPECT_EQ(qGray(bits.image.pixel(1, 0)), 0);
    EXPECT_EQ(qGray(bits.image.pixel(9, 0)), 255);
    EXPECT_EQ(qGray(bits.image.pixel(0, 1)), 0);
    // Pixel 8 of the second row is the top bit of byte 3. Without the padding the row would start
    // at bit 10, and this pixel would be read from bit 18, which is 0.
    EXPECT_EQ(qGray(bits.image.pixel(8, 1)), 255);
}

TEST(PDFImageExtraction, ColourSpacesOfRawSamples)
{
    const QByteArray srgbProfile = QColorSpace(QColorSpace::SRgb).iccProfile();
    // Each case is an image of two pixels in one row, with the colour expected for each. Extra
    // objects are numbered from 5, which is why the dictionaries refer to 5 0 R. An index picks a
    // whole entry of its table: with FF0000 00FF00, sample 1 gives green and sample 0 red. Where
    // an ICC-based space has no alternate, N decides the colour model, so N 1 reads as grey even
    // though the profile bytes are unreadable.
    struct Case
    {
        const char *what;
        QByteArray dictionary;
        QByteArray samples;
        QList<QByteArray> objects;
        QRgb first;
        QRgb second;
    } cases[] = {
        {"grey", "/ColorSpace /DeviceGray", bytes({0, 200}), {}, rgb(0, 0, 0), rgb(200, 200, 200)},
        {"grey with an inverting decode array",
         "/ColorSpace /DeviceGray /Decode [1 0]",
         bytes({0, 255}),
         {},
         rgb(255, 255, 255),
         rgb(0, 0, 0)},
        {"CMYK",
         "/ColorSpace /DeviceCMYK",
         bytes({255, 0, 0, 0, 0, 0, 0, 255}),
         {},
         rgb(0, 255, 255),
         rgb(0, 0, 0)},
        {"indexed with a string table",
         "/ColorSpace [/Indexed /DeviceRGB 1 <FF000000FF00>]",
         bytes({1, 0}),
         {},
         rgb(0, 255, 0),
         rgb(255, 0, 0)},
        {"indexed with a stream table",
         "/ColorSpace [/Indexed /DeviceGray 2 5 0 R]",
         bytes({2, 1}),
         {streamObject("", bytes({0, 100, 200}))},
         rgb(200, 200, 200),
         rgb(100, 100, 100)},
        {"ICC-based with an alternate",
         "/ColorSpace [/ICCBased 5 0 R]",
         bytes({1, 2, 3, 4, 5, 6}),
         {streamObject("/N 3 /Alternate /DeviceRGB", srgbProfile)},
         rgb(1, 2, 3),
         rgb(4, 5, 6)},
        {"ICC-based grey without an alternate",
         "/ColorSpace [/ICCBased 5 0 R]",
         bytes({7, 9}),
         {streamObject("/N 1", "not read as a profile")},
         rgb(7, 7, 7),
         rgb(9, 9, 9)},
        {"Lab",
         "/ColorSpace [/Lab << /WhitePoint [0.9505 1 1.089] >>]",
         bytes({255, 128, 128, 0, 128, 128}),
         {},
         rgb(255, 255, 255),
         rgb(0, 0, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Two pixels of one byte per component, so half the sample bytes is the component count.
        // It serves only the failure message.
        const int components = c.samples.size() / 2;
        const ExtractedPDFImage found = onlyImage(imagePDF(
            "/Width 2 /Height 1 /BitsPerComponent 8 " + c.dictionary, c.samples, c.objects));
        ASSERT_EQ(found.kind, ExtractedPDFImage::Kind::image);
        ASSERT_EQ(found.image.size(), QSize(2, 1));
        // Conversions may round, so each channel may be off by 2. Lab needs this: on the default
        // range of -100 to 100 the byte 128 decodes to 128 / 255 × 200 - 100, about 0.4 and not
        // exactly 0, so its white and black carry a slight tint.
        const auto near = [](QRgb a, QRgb b) {
            return std::abs(qRed(a) - qRed(b)) <= 2 && std::abs(qGreen(a) - qGreen(b)) <= 2
                && std::abs(qBlue(a) - qBlue(b)) <= 2;
        };
        EXPECT_TRUE(near(found.image.pixel(0, 0), c.first))
            << std::hex << found.image.pixel(0, 0) << " components " << components;
        EXPECT_TRUE(near(found.image.pixel(1, 0), c.second)) << std::hex << found.image.pixel(1, 0);
    }
}

TEST(PDFImageExtraction, AnICCProfileTravelsWithTheBitmap)
{
    // A profile other than sRGB is needed here: if the profile were dropped and sRGB assumed, a
    // test with an sRGB profile could not tell the difference.
    const QByteArray profile = QColorSpace(QColorSpace::AdobeRgb).iccProfile();
    const ExtractedPDFImage found
        = onlyImage(imagePDF("/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace [/ICCBased 5 0 R]",
                             bytes({1, 2, 3}), {streamObject("/N 3", profile)}));
    EXPECT_EQ(found.image.colorSpace(), QColorSpace(QColorSpace::AdobeRgb));
}

// A JPEG becomes a bitmap only when the PDF names a supported colour space whose component count
// matches the JPEG's. Otherwise its bytes are passed on as encoded data, and no error is raised.
TEST(PDFImageExtraction, JPEGStreams)
{
    QImage picture(8, 4, QImage::Format_RGB32);
    picture.fill(qRgb(200, 30, 30));
    const QByteArray rgbJPEG = *platform::encodeJPEG(picture, 0.95);
    const QByteArray cmykJPEG = fixture(QStringLiteral("cmyk.jpg"));
    const QByteArray jpeg2000 = *platform::encodeJPEG2000(picture, 0.9);
    const QByteArray size = "/Width 8 /Height 4 /BitsPerComponent 8 ";

    const ExtractedPDFImage withSpace
        = onlyImage(imagePDF(size + "/ColorSpace /DeviceRGB /Filter /DCTDecode", rgbJPEG));
    ASSERT_EQ(withSpace.kind, ExtractedPDFImage::Kind::image);
    // JPEG is lossy, so the red of 200 may come back up to 8 off.
    EXPECT_NEAR(qRed(withSpace.image.pixel(3, 2)), 200, 8);

    // Adobe's inverted CMYK: the left half cyan, the right half black.
    const ExtractedPDFImage cmyk
        = onlyImage(imagePDF(size + "/ColorSpace /DeviceCMYK /Filter /DCTDecode", cmykJPEG));
    ASSERT_EQ(cmyk.kind, ExtractedPDFImage::Kind::image);
    EXPECT_LT(qRed(cmyk.image.pixel(1, 1)), 40);
    EXPECT_GT(qBlue(cmyk.image.pixel(1, 1)), 215);
    // Pixel 6 lies in the right half. If the inversion were missed, black and cyan would come out
    // as other colours and these bounds would fail.
    EXPECT_LT(qGray(cmyk.image.pixel(6, 1)), 40);

    // A filter before the image filter is decoded; the JPEG itself stays as it is.
    const ExtractedPDFImage flated
        = onlyImage(imagePDF(size + "/Filter [/FlateDecode /DCTDecode]", pdftest::flate(rgbJPEG)));
    // The dictionary names no colour space, so the result is encoded data. Comparing it with the
    // JPEG shows that the Flate layer alone was removed.
    ASSERT_EQ(flated.kind, ExtractedPDFImage::Kind::encodedData);
    EXPECT_EQ(flated.encodedData, rgbJPEG);

    // None of these yields a bitmap, and the data must come back byte for byte. DeviceCMYK wants
    // four components where this JPEG has three. Bytes that are no JPEG are handed on too, and
    // JPEG 2000 stays encoded even with a fitting colour space.
    struct Case
    {
        const char *what;
        QByteArray dictionary;
        QByteArray data;
    } encoded[] = {
        {"no colour space", size + "/Filter /DCTDecode", rgbJPEG},
        {"a colour space of other components", size + "/ColorSpace /DeviceCMYK /Filter /DCT",
         rgbJPEG},
        {"an unsupported colour space", size + "/ColorSpace /CalRGB /Filter /DCTDecode", rgbJPEG},
        {"bytes that are no JPEG", size + "/ColorSpace /DeviceRGB /Filter /DCTDecode",
         "no JPEG at all"},
        {"JPEG 2000", size + "/ColorSpace /DeviceRGB /Filter /JPXDecode", jpeg2000},
    };
    for (const Case &c : encoded) {
        SCOPED_TRACE(c.what);
        const ExtractedPDFImage found = onlyImage(imagePDF(c.dictionary, c.data));
        EXPECT_EQ(found.kind, ExtractedPDFImage::Kind::encodedData);
        EXPECT_EQ(found.encodedData, c.data);
    }
}

TEST(PDFImageExtraction, ErrorsOfOneImage)
{
    using Code = RawDecodingError::Code;
    const QByteArray rgb8 = "/BitsPerComponent 8 /ColorSpace /DeviceRGB ";
    // Twelve bytes are exactly 2 × 2 pixels of 3 components, so in the RGB cases of that size the
    // error cannot come from missing data.
    const QByteArray samples(12, '\x7f');
    // Each case breaks one rule. An indexed table needs (hival + 1) × components bytes: hival 3
    // over RGB needs 12 and gets 3, and hival 0 still needs 1. Hival itself may not pass 255. In
    // the alternate that names itself, object 5 uses profile stream 6, whose alternate is object 5
    // again; following that must end in an error and not in endless recursion. The decode array
    // needs two numbers per component, so six for RGB.
    struct Case
    {
        const char *what;
        QByteArray dictionary;
        Code code;
        // The default lets cases without extra objects leave this member out.
        QList<QByteArray> objects = {};
    } cases[] = {
        {"a colour space name not supported",
         "/Width 2 /Height 2 /BitsPerComponent 8 "
         "/ColorSpace /CalRGB",
         Code::unknownColorSpace},
        {"a colour space family not supported",
         "/Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace [/CalRGB << /WhitePoint [1 1 1] >>]",
         Code::unknownColorSpace},
        {"a colour space array without a name",
         "/Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace [1 2]", Code::corruptColorSpace},
        {"a colour space of a number", "/Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace 3",
         Code::corruptColorSpace},
        {"hival 256",
         "/Width 2 /Height 2 /BitsPerComponent 8 "
         "/ColorSpace [/Indexed /DeviceGray 256 <00>]",
         Code::corruptColorSpace},
        {"a negative hival",
         "/Width 2 /Height 2 /BitsPerComponent 8 "
         "/ColorSpace [/Indexed /DeviceGray -1 <00>]",
         Code::corruptColorSpace},
        {"a table that is a number",
         "/Width 2 /Height 2 /BitsPerComponent 8 "
         "/ColorSpace [/Indexed /DeviceGray 1 7]",
         Code::noLookupTable},
        {"a table shorter than its colours",
         "/Width 2 /Height 2 /BitsPerComponent 8 "
         "/ColorSpace [/Indexed /DeviceRGB 3 <FF0000>]",
         Code::corruptColorSpace},
        {"an empty table",
         "/Width 2 /Height 2 /BitsPerComponent 8 "
         "/ColorSpace [/Indexed /DeviceGray 0 <>]",
         Code::corruptColorSpace},
        {"indexed over indexed",
         "/Width 2 /Height 2 /BitsPerComponent 8 "
         "/ColorSpace [/Indexed [/Indexed /DeviceGray 0 <00>] 0 <00>]",
         Code::corruptColorSpace},
        {"a Lab white point of two numbers",
         "/Width 2 /Height 2 /BitsPerComponent 8 "
         "/ColorSpace [/Lab << /WhitePoint [1 1] >>]",
         Code::corruptColorSpace},
        {"a Lab range of three numbers",
         "/Width 2 /Height 2 /BitsPerComponent 8 "
         "/ColorSpace [/Lab << /WhitePoint [1 1 1] /Range [0 1 2] >>]",
         Code::corruptColorSpace},
        {"an ICC profile with N 2",
         "/Width 2 /Height 2 /BitsPerComponent 8 "
         "/ColorSpace [/ICCBased 5 0 R]",
         Code::corruptColorSpace,
         {streamObject("/N 2", "x")}},
        {"an ICC alternate of other components",
         "/Width 2 /Height 2 /BitsPerComponent 8 "
         "/ColorSpace [/ICCBased 5 0 R]",
         Code::corruptColorSpace,
         {streamObject("/N 3 /Alternate /DeviceGray", "x")}},
        {"an ICC alternate that names itself",
         "/Width 2 /Height 2 /BitsPerComponent 8 "
         "/ColorSpace 5 0 R",
         Code::corruptColorSpace,
         {"[/ICCBased 6 0 R]", streamObject("/N 3 /Alternate 5 0 R", "x")}},
        {"no width", rgb8 + "/Height 2", Code::cannotReadSize},
        {"a width that is a real", rgb8 + "/Width 2.0 /Height 2", Code::cannotReadSize},
        {"no bits per component", "/Width 2 /Height 2 /ColorSpace /DeviceRGB",
         Code::cannotReadBitsPerComponent},
        {"7 bits per component", "/Width 2 /Height 2 /BitsPerComponent 7 /ColorSpace /DeviceRGB",
         Code::cannotConstructImage},
        {"a zero width", rgb8 + "/Width 0 /Height 2", Code::cannotConstructImage},
        {"a negative height", rgb8 + "/Width 2 /Height -2", Code::cannotConstructImage},
        {"a huge size", rgb8 + "/Width 2147483647 /Height 2147483647", Code::cannotConstructImage},
        {"an overflowing width", rgb8 + "/Width 9223372036854775807 /Height 1",
         Code::cannotConstructImage},
        {"a decode array too short", rgb8 + "/Width 2 /Height 2 /Decode [0 1 0 1 0]",
         Code::cannotConstructImage},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray pdf = imagePDF(c.dictionary, samples, c.objects);
        // The same PDF is read twice: first the image alone, to see the error code, then the whole
        // page, to see that this error costs one warning and does not escape the extraction.
        const auto error = decodingErrorOf(pdf);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), c.code) << error->message().toStdString();
        EXPECT_TRUE(skippedWithWarning(pdf).startsWith(QStringLiteral("Error ")));
    }
}

TEST(PDFImageExtraction, AnImageMaskWithoutColourSpaceIsSkippedWithItsFilters)
{
    // Flate is undone first and gives the text ff>, which as hex is one byte: a full row of eight
    // 1-bit pixels. The data is therefore complete, and the missing colour space is what stops the
    // decoding.
    const QByteArray pdf
        = imagePDF("/Width 8 /Height 1 /ImageMask true /Filter [/FlateDecode /ASCIIHexDecode]",
                   pdftest::flate("ff>"));
    const auto error = decodingErrorOf(pdf);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), RawDecodingError::Code::noColorSpace);
    // The error carries the filters in the order of the dictionary, and the warning repeats them.
    EXPECT_EQ(error->filters(),
              QStringList({QStringLiteral("FlateDecode"), QStringLiteral("ASCIIHexDecode")}));
    EXPECT_TRUE(skippedWithWarning(pdf).contains(QStringLiteral("FlateDecode")));
}

// Samples come from outside: data shorter than the rows is read as far as it goes, the rest
// is 0; more data than the rows is ignored.
TEST(PDFImageExtraction, ShortAndLongSampleData)
{
    const QByteArray dictionary = "/Width 3 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB";
    // The first row takes 9 bytes, so the tenth byte, 5, is the red of the first pixel in the
    // second row. Its green and blue and the pixels after it are filled with 0.
    const ExtractedPDFImage shortData
        = onlyImage(imagePDF(dictionary, bytes({9, 9, 9, 9, 9, 9, 9, 9, 9, 5})));
    ASSERT_EQ(shortData.image.size(), QSize(3, 2));
    EXPECT_EQ(shortData.image.pixel(0, 1), rgb(5, 0, 0));
    EXPECT_EQ(shortData.image.pixel(2, 1), rgb(0, 0, 0));

    // Two 16-bit samples need 4 bytes and only 3 are there. The half sample is not used: the
    // second pixel is 0, not the mid grey that 0x80 as its high byte would give.
    const ExtractedPDFImage sixteen
        = onlyImage(imagePDF("/Width 2 /Height 1 /BitsPerComponent 16 /ColorSpace /DeviceGray",
                             bytes({0xff, 0xff, 0x80})));
    ASSERT_EQ(sixteen.image.size(), QSize(2, 1));
    EXPECT_EQ(qGray(sixteen.image.pixel(0, 0)), 255);
    EXPECT_EQ(qGray(sixteen.image.pixel(1, 0)), 0);

    // Only 18 of the 100 bytes belong to the rows; 0x40 is 64.
    const ExtractedPDFImage longData = onlyImage(imagePDF(dictionary, QByteArray(100, '\x40')));
    EXPECT_EQ(longData.image.pixel(2, 1), rgb(64, 64, 64));
}

TEST(PDFImageExtraction, WhichXObjectsArePictures)
{
    const QByteArray grey = "/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray";
    // Objects are numbered from 4 in list order, so Form is 4 and Third is 8. Only streams with
    // the subtype Image count: the form, the stream without a subtype and the plain dictionary are
    // passed over without a warning. Forms are not searched for images of their own either. The
    // samples 2 and 3 tell the two real images apart.
    const QByteArray pdf = onePagePDF(
        {streamObject("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject "
                      "<< /Inner 7 0 R >> >>",
                      "/Inner Do"),
         streamObject("/Type /XObject " + grey, bytes({1})),
         streamObject("/Type /XObject /Subtype /Image " + grey, bytes({2})), "<< /A 1 >>",
         streamObject("/Type /XObject /Subtype /Image " + grey, bytes({3}))},
        "/XObject << /Form 4 0 R /NoSubtype 5 0 R /Second 6 0 R /Dictionary 7 0 R "
        "/Third 8 0 R >>");
    LogCapture log;
    const std::vector<Found> found = extractAll(pdf);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].name, QStringLiteral("Second"));
    EXPECT_EQ(qGray(found[0].image.image.pixel(0, 0)), 2);
    EXPECT_EQ(found[1].name, QStringLiteral("Third"));
    EXPECT_TRUE(log.messages(VqLogLevel_warning).isEmpty());
}

TEST(PDFImageExtraction, ErrorsOfThePage)
{
    const auto callsOf = [](const platform::PDFPage &page) {
        int calls = 0;
        extractImages(page, [&](const ExtractedPDFImage &, const QString &) { ++calls; });
        return calls;
    };
    // Errors of the page itself are thrown to the caller, unlike those of a single image, since
    // without resources there is nothing to go on with.
    const auto codeOf = [&](const platform::PDFPage &page) -> std::optional<PDFReadError::Code> {
        try {
            callsOf(page);
        } catch (const PDFReadError &error) {
            return error.code();
        }
        return std::nullopt;
    };
    EXPECT_EQ(codeOf(SmartPDFPage()), PDFReadError::Code::couldNotGetPageReference);
    EXPECT_EQ(codeOf(*firstPage(onePagePDF({}, QByteArray()))),
              PDFReadError::Code::couldNotReadResources);

    LogCapture log;
    // Resources without an XObject entry are no error: the page simply has no images.
    EXPECT_EQ(callsOf(*firstPage(onePagePDF({}, "/Font << >>"))), 0);
    EXPECT_TRUE(log.lines().isEmpty() || log.messages(VqLogLevel_warning).isEmpty());

    // Resources that the page inherits from its page tree node are its resources.
    const QByteArray inherited = onePagePDF(
        {streamObject("/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 "
                      "/ColorSpace /DeviceGray",
                      bytes({1}))},
        QByteArray(), "/Resources << /XObject << /Im0 4 0 R >> >>");
    EXPECT_EQ(callsOf(*firstPage(inherited)), 1);
}

TEST(PDFImageExtraction, ValuesOfDictionaries)
{
    const QByteArray pdf = imagePDF("/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace "
                                    "/DeviceGray /Decode [1 0.5 /X (s) 2] /Filter [/A 3 /B] "
                                    "/Name /One /Number 4",
                                    bytes({0}));
    const platform::PDFObject image = imageObject(pdf);
    // Entries that are no numbers are dropped and the rest keep their order. A value that is no
    // array gives nullopt, even if it is a single number such as 4.
    EXPECT_EQ(numbers("Decode", image), QList<double>({1, 0.5, 2}));
    EXPECT_EQ(numbers("Number", image), std::nullopt);
    EXPECT_EQ(numbers("Missing", image), std::nullopt);
    EXPECT_EQ(names("Filter", image), QStringList({QStringLiteral("A"), QStringLiteral("B")}));
    // Unlike numbers, names takes a single value as a list of one, because a PDF may write one
    // filter as a plain name instead of an array.
    EXPECT_EQ(names("Name", image), QStringList({QStringLiteral("One")}));
    EXPECT_EQ(names("Number", image), std::nullopt);
}

// A stream that decodes into more than the reader allows is not read to its end: a few
// compressed bytes can stand for gigabytes.
TEST(PDFImageExtraction, StreamDataStopsAtItsLimit)
{
    const QByteArray zeros(200000, '\0');
    const QByteArray pdf = imagePDF(
        "/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray /Filter /FlateDecode",
        pdftest::flate(zeros));
    const platform::PDFObject image = imageObject(pdf);
    // The limit applies to the decoded size and is inclusive: 200000 bytes pass at 200000, while
    // at 199999 the call gives nothing at all rather than a shortened copy.
    EXPECT_EQ(image.copyData(200000)->bytes, zeros);
    EXPECT_EQ(image.copyData(200000)->format, platform::PDFStreamFormat::raw);
    EXPECT_FALSE(image.copyData(199999));
    EXPECT_FALSE(image.value("Width")->copyData(100)); // no stream
}

// Raw samples are decoded only as far as the image's rows need them, so a few compressed bytes
// that claim gigabytes cost no more than the image itself.
TEST(PDFImageExtraction, RawSamplesAreDecodedOnlyAsFarAsTheRowsGo)
{
    // The first 18 bytes, 0x20 or 32 each, fill the 2 rows of 9; the 16 MiB of 0x01 behind them
    // belong to no pixel.
    const QByteArray pdf = imagePDF(
        "/Width 3 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /FlateDecode",
        pdftest::flate(QByteArray(18, '\x20') + QByteArray(1 << 24, '\x01')));
    const platform::PDFObject image = imageObject(pdf);
    EXPECT_FALSE(image.copyData(1000));
    // With true as the second argument the limit cuts the data off instead of failing, so exactly
    // 1000 bytes come back where the call above gave none.
    EXPECT_EQ(image.copyData(1000, true)->bytes.size(), 1000);
    const ExtractedPDFImage found = onlyImage(pdf);
    // The last pixel uses bytes 15 to 17, the end of what the rows need, so 32 here shows that the
    // whole image was filled despite the oversized stream.
    EXPECT_EQ(found.image.pixel(2, 1), rgb(32, 32, 32));
}
