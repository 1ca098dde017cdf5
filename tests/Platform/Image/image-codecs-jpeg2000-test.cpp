/*
 * Checks JPEG 2000 decoding against files made on the spot with OpenJPEG. A Components spec goes
 * through openJPEGBytes, which encodes it into memory by way of the three stream callbacks and
 * their shared Output; asCMYK and withPalette then patch the finished JP2 bytes where a layout
 * needs boxes the library does not write. The tests decode the result and compare one pixel, the
 * size and the format, or expect a refusal. As each component is constant and coded losslessly,
 * any pixel can stand for the whole picture.
 */
#include "Platform/Image/image-codecs.h"
#include "jp2-test-boxes.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <openjpeg.h>
#include <vector>

namespace {

// Constant components written losslessly by OpenJPEG itself, for the layouts that our own
// encoder never writes.
struct Components
{
    std::vector<int> values; // one per component
    OPJ_COLOR_SPACE space = OPJ_CLRSPC_UNSPECIFIED;
    // Bits per sample: values run from 0 to 2^precision - 1, or from -2^(precision - 1) to
    // 2^(precision - 1) - 1 when isSigned is set.
    int precision = 8;
    bool isSigned = false;
    int chromaStep = 1; // sampling step of every component after the first
};

// The JP2 writer goes back to fill in the codestream box's length.
struct Output
{
    QByteArray bytes;
    // Where the next write lands. After a seek back it lies before the end of bytes, so that write
    // replaces bytes instead of appending.
    qint64 position = 0;
};

OPJ_SIZE_T writeOutput(void *buffer, OPJ_SIZE_T count, void *userData)
{
    auto *output = static_cast<Output *>(userData);
    // Grow only when the write passes the end; resizing to the write's end in every case would cut
    // off the data behind a patched length.
    if (output->position + qint64(count) > output->bytes.size())
        output->bytes.resize(output->position + qint64(count));
    std::memcpy(output->bytes.data() + output->position, buffer, count);
    output->position += qint64(count);
    return count;
}

OPJ_BOOL seekOutput(OPJ_OFF_T offset, void *userData)
{
    static_cast<Output *>(userData)->position = offset;
    return OPJ_TRUE;
}

OPJ_OFF_T skipOutput(OPJ_OFF_T count, void *userData)
{
    // Stores nothing: the buffer grows when a later write reaches past its end.
    static_cast<Output *>(userData)->position += count;
    return count;
}

// Encodes an image of `width` x `height` whose component c holds spec.values[c] throughout.
// Returns empty bytes when the library fails at any step, so callers must check for that before
// they draw conclusions from a failed decode.
QByteArray openJPEGBytes(const Components &spec, OPJ_CODEC_FORMAT format, int width = 8,
                         int height = 6)
{
    std::vector<opj_image_cmptparm_t> parameters(spec.values.size());
    for (size_t c = 0; c < parameters.size(); ++c) {
        opj_image_cmptparm_t &component = parameters[c];
        std::memset(&component, 0, sizeof component);
        const int step = c == 0 ? 1 : spec.chromaStep;
        component.dx = component.dy = OPJ_UINT32(step);
        // Rounded up, so that a partly covered last column or row still gets a sample: step 2
        // turns 8 x 6 into 4 x 3, and a width of 7 into 4 as well.
        component.w = OPJ_UINT32((width + step - 1) / step);
        component.h = OPJ_UINT32((height + step - 1) / step);
        component.prec = OPJ_UINT32(spec.precision);
        component.sgnd = spec.isSigned ? 1 : 0;
    }
    std::unique_ptr<opj_image_t, decltype(&opj_image_destroy)> image(
        opj_image_create(OPJ_UINT32(parameters.size()), parameters.data(), spec.space),
        opj_image_destroy);
    if (!image)
        return {};
    // opj_image_create takes the component sizes only; the image area has to be set by hand, or it
    // would stay empty.
    image->x1 = OPJ_UINT32(width);
    image->y1 = OPJ_UINT32(height);
    for (size_t c = 0; c < parameters.size(); ++c) {
        for (OPJ_UINT32 i = 0; i < image->comps[c].w * image->comps[c].h; ++i)
            image->comps[c].data[i] = spec.values[c];
    }
    opj_cparameters_t encoding;
    opj_set_default_encoder_parameters(&encoding);
    encoding.tcp_numlayers = 1;
    // With a single layer, rate 0 means no compression target, which keeps the coding lossless.
    encoding.tcp_rates[0] = 0;
    encoding.cp_disto_alloc = 1;
    // One resolution means no wavelet decomposition, which suits components of a few pixels a
    // side.
    encoding.numresolution = 1;
    encoding.tcp_mct = 0; // the samples stay as given, sYCC included
    std::unique_ptr<opj_codec_t, decltype(&opj_destroy_codec)> codec(opj_create_compress(format),
                                                                     opj_destroy_codec);
    // Declared before the stream, which holds a pointer to it, so that it is destroyed after the
    // stream. The null free function below leaves ownership here.
    Output output;
    std::unique_ptr<opj_stream_t, decltype(&opj_stream_destroy)> stream(
        opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE), opj_stream_destroy);
    opj_stream_set_user_data(stream.get(), &output, nullptr);
    opj_stream_set_write_function(stream.get(), writeOutput);
    opj_stream_set_seek_function(stream.get(), seekOutput);
    opj_stream_set_skip_function(stream.get(), skipOutput);
    // The calls must run in this order, and the short circuit stops at the first failure. The
    // bytes are complete only after opj_end_compress.
    if (!opj_setup_encoder(codec.get(), &encoding, image.get())
        || !opj_start_compress(codec.get(), image.get(), stream.get())
        || !opj_encode(codec.get(), stream.get()) || !opj_end_compress(codec.get(), stream.get()))
        return {};
    return output.bytes;
}

// OpenJPEG writes no colour space for CMYK: the JP2 file's colour box is given one here
// (enumerated colour space 12).
QByteArray asCMYK(QByteArray jp2)
{
    const qsizetype colour = jp2.indexOf("colr");
    // The byte after the type is the box's method; 1 means an enumerated colour space, the form
    // whose number can be replaced.
    if (colour < 0 || jp2[colour + 4] != 1)
        return {};
    const char cmyk[] = {0, 0, 0, 12};
    // Method, precedence and approximation take one byte each, so the number starts 7 bytes after
    // the start of the type. Four bytes replace four, which keeps the box lengths right.
    jp2.replace(colour + 7, 4, cmyk, 4);
    return jp2;
}

// The JP2 file of one 8-bit component with a palette of `columns` 8-bit components: entry 0
// all zero, entry 1 holding 10, 20, 30, ...
QByteArray withPalette(const QByteArray &jp2, int columns)
{
    QByteArray palette;
    palette.append('\0').append('\2').append(char(columns));
    // Depths are stored as bits minus one, so 7 stands for 8 bits.
    palette.append(QByteArray(columns, '\7'));
    palette.append(QByteArray(columns, '\0'));
    QByteArray mapping;
    for (int c = 0; c < columns; ++c) {
        palette.append(char(10 * (c + 1)));
        // One mapping per channel: component 0 (two bytes), type 1 for a palette lookup, then the
        // palette column.
        mapping.append('\0').append('\0').append('\1').append(char(c));
    }
    return jp2test::withHeaderBoxes(
        jp2, jp2test::makeBox("pclr", palette) + jp2test::makeBox("cmap", mapping));
}

// 67,108,864 pixels, far above the 48 of the test images, so that this limit is not what refuses
// them.
constexpr qint64 manyPixels = qint64(1) << 26;

} // namespace

TEST(JPEG2000Decoding, LayoutsAndPrecisions)
{
    struct Case
    {
        const char *what;
        // Signed samples are shifted up by half the range, so -28 gives -28 + 128 = 100. Other
        // depths are scaled to 8 bits: 2048 of 4095 comes to 128, and a one-bit 1 to 255.
        Components components;
        OPJ_CODEC_FORMAT format;
        // For sYCC, red is 100 + 1.402 * (200 - 128) = 201 and blue 100 + 1.772 * (90 - 128) = 33.
        // For CMYK, full cyan leaves no red, and black at 128 leaves 127 of green and blue.
        QRgb expected;
        QImage::Format bitmapFormat;
    } cases[] = {
        {"grey", {{77}}, OPJ_CODEC_J2K, qRgb(77, 77, 77), QImage::Format_Grayscale8},
        {"grey in a JP2 file",
         {{77}, OPJ_CLRSPC_GRAY},
         OPJ_CODEC_JP2,
         qRgb(77, 77, 77),
         QImage::Format_Grayscale8},
        {"signed grey",
         {{-28}, OPJ_CLRSPC_GRAY, 8, true},
         OPJ_CODEC_JP2,
         qRgb(100, 100, 100),
         QImage::Format_Grayscale8},
        {"one bit",
         {{1}, OPJ_CLRSPC_GRAY, 1},
         OPJ_CODEC_JP2,
         qRgb(255, 255, 255),
         QImage::Format_Grayscale8},
        {"twelve bits",
         {{2048}, OPJ_CLRSPC_GRAY, 12},
         OPJ_CODEC_JP2,
         qRgb(128, 128, 128),
         QImage::Format_Grayscale8},
        {"sixteen bits signed",
         {{-32768, 32767, 0}, OPJ_CLRSPC_SRGB, 16, true},
         OPJ_CODEC_JP2,
         qRgb(0, 255, 128),
         QImage::Format_RGB32},
        {"RGB",
         {{10, 200, 30}, OPJ_CLRSPC_SRGB},
         OPJ_CODEC_JP2,
         qRgb(10, 200, 30),
         QImage::Format_RGB32},
        {"RGB of a bare codestream",
         {{10, 200, 30}},
         OPJ_CODEC_J2K,
         qRgb(10, 200, 30),
         QImage::Format_RGB32},
        // Y 100, Cb 90, Cr 200.
        {"sYCC",
         {{100, 90, 200}, OPJ_CLRSPC_SYCC},
         OPJ_CODEC_JP2,
         qRgb(201, 62, 33),
         QImage::Format_RGB32},
        {"CMYK",
         {{255, 0, 0, 128}, OPJ_CLRSPC_CMYK},
         OPJ_CODEC_JP2,
         qRgb(0, 127, 127),
         QImage::Format_RGB32},
        {"RGB and alpha",
         {{10, 20, 30, 128}},
         OPJ_CODEC_J2K,
         qRgba(10, 20, 30, 128),
         QImage::Format_ARGB32},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray bytes = openJPEGBytes(c.components, c.format);
        if (c.components.space == OPJ_CLRSPC_CMYK)
            bytes = asCMYK(bytes);
        ASSERT_FALSE(bytes.isEmpty());
        EXPECT_TRUE(platform::hasJPEG2000Signature(bytes));
        const std::optional<QImage> bitmap = platform::decodeJPEG2000(bytes, manyPixels);
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(bitmap->size(), QSize(8, 6));
        EXPECT_EQ(bitmap->format(), c.bitmapFormat);
        const QRgb found = bitmap->pixel(5, 3);
        // One step of tolerance allows for rounding in scaling and colour conversion; alpha must
        // match exactly.
        EXPECT_NEAR(qRed(found), qRed(c.expected), 1);
        EXPECT_NEAR(qGreen(found), qGreen(c.expected), 1);
        EXPECT_NEAR(qBlue(found), qBlue(c.expected), 1);
        EXPECT_EQ(qAlpha(found), qAlpha(c.expected));
    }
}

TEST(JPEG2000Decoding, RefusedLayouts)
{
    struct Case
    {
        const char *what;
        Components components;
    } cases[] = {
        {"two components", {{1, 2}}},
        {"five components", {{1, 2, 3, 4, 5}}},
        {"subsampled chroma", {{100, 90, 200}, OPJ_CLRSPC_SYCC, 8, false, 2}},
        {"more than sixteen bits", {{5}, OPJ_CLRSPC_GRAY, 20}},
        {"three components of CMYK", {{1, 2, 3}, OPJ_CLRSPC_CMYK}},
    };
    // The emptiness check in the loop makes sure that the file was written, so a refusal comes
    // from the decoder and not from a failed encoder. The chroma case has the sample values that
    // decode in the test above; its 4 x 3 chroma planes make the difference.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray bytes = openJPEGBytes(c.components, OPJ_CODEC_JP2);
        if (c.components.space == OPJ_CLRSPC_CMYK)
            bytes = asCMYK(bytes);
        ASSERT_FALSE(bytes.isEmpty());
        EXPECT_FALSE(platform::decodeJPEG2000(bytes, manyPixels));
    }
}

TEST(JPEG2000Decoding, Palettes)
{
    // The single component holds index 1 but is declared sRGB, because the colour space describes
    // the channels after the palette lookup.
    const QByteArray indices = openJPEGBytes({{1}, OPJ_CLRSPC_SRGB}, OPJ_CODEC_JP2);
    const std::optional<QImage> bitmap
        = platform::decodeJPEG2000(withPalette(indices, 3), manyPixels);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->pixel(2, 2), qRgb(10, 20, 30));
    // A palette of more components than a pixel can have is refused.
    EXPECT_FALSE(platform::decodeJPEG2000(withPalette(indices, 5), manyPixels));
}

TEST(JPEG2000Decoding, PixelLimitAndOtherBytes)
{
    const QByteArray bytes = openJPEGBytes({{1, 2, 3}}, OPJ_CODEC_J2K, 8, 6);
    // The limit is inclusive: 8 x 6 is 48 pixels. A limit of 0 allows nothing and does not mean
    // unlimited.
    EXPECT_TRUE(platform::decodeJPEG2000(bytes, 48));
    EXPECT_FALSE(platform::decodeJPEG2000(bytes, 47));
    EXPECT_FALSE(platform::decodeJPEG2000(bytes, 0));

    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QByteArray jpeg = *platform::encodeJPEG(picture, 0.9);
    EXPECT_FALSE(platform::hasJPEG2000Signature(jpeg));
    EXPECT_FALSE(platform::decodeJPEG2000(jpeg, manyPixels));
    EXPECT_FALSE(platform::decodeJPEG2000(QByteArray(), manyPixels));
}
