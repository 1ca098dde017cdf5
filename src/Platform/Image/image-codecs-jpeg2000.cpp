/*
 * Writes bitmaps as JPEG 2000 files and reads such files back, with OpenJPEG doing the coding and
 * byte buffers in memory standing in for files. Encoding lays the bitmap over white, splits it
 * into three planes and collects the output in a Sink. Decoding goes from the cheap checks to the
 * costly ones: signature, header, size and component limits, and only then the samples, which
 * become 8-bit pixels in a QImage. The library does not report resolution or palette width here,
 * so small box readers take them from the same bytes. Each failure ends in an empty optional.
 */
#include "Platform/Foundation/qeb-log.h"
#include "Platform/Image/image-codecs.h"

#include <QPainter>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <openjpeg.h>

namespace platform {

namespace {

// The encoder goes back to fill in box lengths, so the sink is a seekable byte buffer.
struct Sink
{
    QByteArray bytes;
    qint64 position = 0;
};

// Writes at the current position, which may lie inside earlier output after a seek: those bytes
// are overwritten, and the buffer grows only when the write ends beyond it.
OPJ_SIZE_T writeToSink(void *buffer, OPJ_SIZE_T count, void *userData)
{
    auto *sink = static_cast<Sink *>(userData);
    const qint64 end = sink->position + qint64(count);
    if (end > sink->bytes.size())
        sink->bytes.resize(end);
    std::memcpy(sink->bytes.data() + sink->position, buffer, count);
    sink->position = end;
    return count;
}

OPJ_BOOL seekSink(OPJ_OFF_T offset, void *userData)
{
    auto *sink = static_cast<Sink *>(userData);
    if (offset < 0)
        return OPJ_FALSE;
    // A position past the end is accepted here; the buffer grows at the next write, not at the
    // seek.
    sink->position = offset;
    return OPJ_TRUE;
}

OPJ_OFF_T skipSink(OPJ_OFF_T count, void *userData)
{
    auto *sink = static_cast<Sink *>(userData);
    if (sink->position + count < 0)
        return -1;
    sink->position += count;
    return count;
}

} // namespace

std::optional<QByteArray> encodeJPEG2000(const QImage &image, double quality)
{
    if (image.isNull())
        return std::nullopt;
    QImage flat(image.size(), QImage::Format_RGB888);
    flat.fill(Qt::white);
    {
        // The inner scope ends the painter before the pixels are read. Transparent parts let the
        // white fill through, as the format painted on has no alpha.
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
    }
    const auto width = OPJ_UINT32(flat.width());
    const auto height = OPJ_UINT32(flat.height());

    opj_image_cmptparm_t components[3];
    std::memset(components, 0, sizeof components);
    for (auto &component : components) {
        component.dx = component.dy = 1;
        component.w = width;
        component.h = height;
        component.prec = 8;
        component.sgnd = 0;
    }
    std::unique_ptr<opj_image_t, decltype(&opj_image_destroy)> opjImage(
        opj_image_create(3, components, OPJ_CLRSPC_SRGB), opj_image_destroy);
    if (!opjImage)
        return std::nullopt;
    // With the origin at 0 and a sample step of 1, the far corner equals the width and height,
    // matching the component sizes given above.
    opjImage->x0 = opjImage->y0 = 0;
    opjImage->x1 = width;
    opjImage->y1 = height;
    // The library keeps one plane per component, while the bitmap interleaves them. In a bitmap 10
    // pixels wide, pixel x = 2, y = 1 comes from bytes 6 to 8 of its row and goes to index 12 of
    // each plane.
    for (OPJ_UINT32 y = 0; y < height; ++y) {
        const uchar *row = flat.constScanLine(int(y));
        for (OPJ_UINT32 x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c)
                opjImage->comps[c].data[y * width + x] = row[x * 3 + OPJ_UINT32(c)];
        }
    }

    opj_cparameters_t parameters;
    opj_set_default_encoder_parameters(&parameters);
    // One quality layer, with its size governed by the rate in tcp_rates.
    parameters.tcp_numlayers = 1;
    parameters.cp_disto_alloc = 1;
    // A compression ratio from the quality: 1 is lossless, lower fractions shrink harder.
    const double q = std::isfinite(quality) ? std::clamp(quality, 0.01, 1.0) : 1.0;
    // Lossless output needs the reversible wavelet, so the irreversible one is chosen only below
    // quality 1.
    parameters.irreversible = q < 1 ? 1 : 0;
    // The rate is a ratio, original size to compressed size: quality 0.5 gives 4 / 0.25 = 16, and
    // the lowest, 0.01, gives 40000. A rate of 0 sets no limit, which together with the reversible
    // wavelet keeps every bit.
    parameters.tcp_rates[0] = q < 1 ? float(1.0 / (q * q) * 4) : 0.0f;
    // Each further resolution level halves the picture, so the shorter side limits their number:
    // 40 pixels give 5, 1000 pixels would give 9 and are held to 6, and a side of 1 pixel gives 0,
    // raised to 1.
    parameters.numresolution = std::max(1, std::min(6, int(std::log2(std::min(width, height)))));

    std::unique_ptr<opj_codec_t, decltype(&opj_destroy_codec)> codec(
        opj_create_compress(OPJ_CODEC_JP2), opj_destroy_codec);
    if (!codec || !opj_setup_encoder(codec.get(), &parameters, opjImage.get()))
        return std::nullopt;

    // Declared before the stream, so that it is destroyed after it; the stream holds a plain
    // pointer to it.
    Sink sink;
    std::unique_ptr<opj_stream_t, decltype(&opj_stream_destroy)> stream(
        opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE), opj_stream_destroy);
    if (!stream)
        return std::nullopt;
    // The null argument is the function that would free the user data: the sink belongs to this
    // frame, not to the stream.
    opj_stream_set_user_data(stream.get(), &sink, nullptr);
    opj_stream_set_write_function(stream.get(), writeToSink);
    opj_stream_set_seek_function(stream.get(), seekSink);
    opj_stream_set_skip_function(stream.get(), skipSink);

    // The three calls must run in this order, and the first to fail stops the rest. The bytes are
    // complete only after the last one.
    if (!opj_start_compress(codec.get(), opjImage.get(), stream.get())
        || !opj_encode(codec.get(), stream.get()) || !opj_end_compress(codec.get(), stream.get())
        || sink.bytes.isEmpty())
        return std::nullopt;
    return sink.bytes;
}

namespace {

// The length is given because the text starts with zero bytes, at which a plain C string would
// end.
const QByteArray jp2Signature("\0\0\0\x0cjP  \r\n\x87\n", 12);
const QByteArray j2kSignature("\xff\x4f\xff\x51", 4);

// The decoder reads the untrusted bytes through this cursor, which never leaves them.
struct Source
{
    // A reference, not a copy: the bytes must outlive the cursor and the stream that reads through
    // it.
    const QByteArray &bytes;
    qint64 position = 0;
};

// Gives fewer bytes than asked near the end, and the library's end-of-stream value, -1 as
// unsigned, once nothing is left. With 10 bytes left, a request for 64 returns 10 and the next
// returns -1.
OPJ_SIZE_T readFromSource(void *buffer, OPJ_SIZE_T count, void *userData)
{
    auto *source = static_cast<Source *>(userData);
    const qint64 left = source->bytes.size() - source->position;
    if (left <= 0)
        return OPJ_SIZE_T(-1);
    const qint64 taken = count < OPJ_SIZE_T(left) ? qint64(count) : left;
    std::memcpy(buffer, source->bytes.constData() + source->position, size_t(taken));
    source->position += taken;
    return OPJ_SIZE_T(taken);
}

OPJ_OFF_T skipInSource(OPJ_OFF_T count, void *userData)
{
    auto *source = static_cast<Source *>(userData);
    const qint64 target = source->position + count;
    // Landing exactly on the end is allowed. A skip outside the bytes fails and leaves the
    // position as it was.
    if (target < 0 || target > source->bytes.size())
        return -1;
    source->position = target;
    return count;
}

OPJ_BOOL seekInSource(OPJ_OFF_T offset, void *userData)
{
    auto *source = static_cast<Source *>(userData);
    if (offset < 0 || offset > source->bytes.size())
        return OPJ_FALSE;
    source->position = offset;
    return OPJ_TRUE;
}

// Damaged files from outside are common: the decoder's complaints are for debugging only.
void logDecoderMessage(const char *message, void *)
{
    QebLog::sharedObject().logLevel(127, __FILE__, "decodeJPEG2000", __LINE__, std::nullopt,
                                    QStringLiteral("JPEG 2000: ")
                                        + QString::fromUtf8(message).trimmed());
}

void ignoreDecoderMessage(const char *, void *) { }

// A box of the JP2 format: its type and the range of its content.
struct Box
{
    quint32 type = 0;
    // Both offsets count from the start of the file; `end` is one past the last byte of the box.
    qint64 content = 0;
    qint64 end = 0;
};

// Packs four characters in the order that a big-endian read of the file yields, so "jp2h" becomes
// 0x6a703268. The array size in the parameter makes a name of another length fail to compile.
constexpr quint32 boxType(const char (&name)[5])
{
    return quint32(uchar(name[0])) << 24 | quint32(uchar(name[1])) << 16
        | quint32(uchar(name[2])) << 8 | quint32(uchar(name[3]));
}

// The first box of `type` among the boxes that fill [from, to) of `bytes`.
std::optional<Box> findBox(const QByteArray &bytes, qint64 from, qint64 to, quint32 type)
{
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    for (qint64 at = from; to - at >= 8;) {
        const quint64 length = qFromBigEndian<quint32>(data + at);
        // The end of the range is the default because a length of 0 means that the box runs to
        // there; such a box is the last one looked at.
        Box box {qFromBigEndian<quint32>(data + at + 4), at + 8, to};
        // A length of 1 says that the real length follows as 64 bits, which makes the header 16
        // bytes instead of 8.
        if (length == 1) {
            if (to - at < 16)
                return std::nullopt;
            const quint64 longLength = qFromBigEndian<quint64>(data + at + 8);
            if (longLength < 16 || longLength > quint64(to - at))
                return std::nullopt;
            box.content = at + 16;
            box.end = at + qint64(longLength);
        } else if (length != 0) {
            // The length includes the 8-byte header, so a smaller one is malformed. The upper
            // bound keeps the box within its parent, and the lower one makes the loop advance. A
            // box at 12 with length 20 has its content at 20 and ends at 32, where the next
            // begins.
            if (length < 8 || length > quint64(to - at))
                return std::nullopt;
            box.end = at + qint64(length);
        }
        if (box.type == type)
            return box;
        at = box.end;
    }
    return std::nullopt;
}

// The dots per metre (horizontal, vertical) of a JP2 file's resolution box; display
// resolution is what the file asks to be shown at, so it goes before capture resolution.
std::optional<std::pair<int, int>> jp2Resolution(const QByteArray &bytes)
{
    const auto header = findBox(bytes, 0, bytes.size(), boxType("jp2h"));
    const auto resolution
        = header ? findBox(bytes, header->content, header->end, boxType("res ")) : std::nullopt;
    if (!resolution)
        return std::nullopt;
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    // A resolution is stored as a fraction of two 16-bit numbers times a power of ten: 2835 / 100
    // with exponent 2 gives 2835 dots per metre. A zero denominator or a result outside 1 to 1e8
    // gives 0, which the caller takes as unusable.
    const auto value = [&](qint64 at, int exponent) -> int {
        const int numerator = qFromBigEndian<quint16>(data + at);
        const int denominator = qFromBigEndian<quint16>(data + at + 2);
        const double dotsPerMeter
            = denominator > 0 ? double(numerator) / denominator * std::pow(10.0, exponent) : 0.0;
        return dotsPerMeter >= 1 && dotsPerMeter <= 1e8 ? int(std::lround(dotsPerMeter)) : 0;
    };
    for (const quint32 type : {boxType("resd"), boxType("resc")}) {
        const auto box = findBox(bytes, resolution->content, resolution->end, type);
        // The content is two 4-byte fractions followed by two exponent bytes. A box that is too
        // short, or has an unusable value, gives way to the next type.
        if (!box || box->end - box->content < 10)
            continue;
        // The file stores the vertical value first, the reverse of the returned pair. The
        // exponents are signed bytes.
        const int vertical = value(box->content, qint8(data[box->content + 8]));
        const int horizontal = value(box->content + 4, qint8(data[box->content + 9]));
        if (vertical > 0 && horizontal > 0)
            return std::pair {horizontal, vertical};
    }
    return std::nullopt;
}

// The number of components a JP2 file's palette expands into, 0 without one. The decoder
// allocates them all before we see the result, so a palette of hundreds is refused early.
int paletteColumns(const QByteArray &bytes)
{
    const auto header = findBox(bytes, 0, bytes.size(), boxType("jp2h"));
    const auto palette
        = header ? findBox(bytes, header->content, header->end, boxType("pclr")) : std::nullopt;
    if (!palette || palette->end - palette->content < 3)
        return 0;
    // The column count follows the 16-bit number of palette entries, hence offset 2.
    return uchar(bytes[palette->content + 2]);
}

// How the decoded components make up a pixel.
enum class Layout { grey, rgb, sycc, rgba, cmyk };

std::optional<Layout> layoutOf(const opj_image_t &image)
{
    const OPJ_COLOR_SPACE space = image.color_space;
    switch (image.numcomps) {
    case 1:
        return Layout::grey;
    case 3:
        if (space == OPJ_CLRSPC_SYCC)
            return Layout::sycc;
        // Three components cannot carry these four-part colour spaces. Unknown or unspecified
        // spaces fall through and are read as RGB.
        if (space == OPJ_CLRSPC_CMYK || space == OPJ_CLRSPC_EYCC)
            return std::nullopt;
        return Layout::rgb;
    case 4:
        if (space == OPJ_CLRSPC_CMYK)
            return Layout::cmyk;
        if (space == OPJ_CLRSPC_SYCC || space == OPJ_CLRSPC_EYCC)
            return std::nullopt;
        return Layout::rgba;
    default:
        return std::nullopt;
    }
}

// A component's sample at its precision, signed ones moved up by half the range, as 8 bits.
uchar eightBits(OPJ_INT32 sample, const opj_image_comp_t &component)
{
    // The precision must be 1 to 16, as bitmapOf checks first; 0 would make the divisor below
    // zero. A 12-bit sample of 2048 gives (2048 * 255 + 2047) / 4095 = 128, and a signed 8-bit 0
    // moves up to 128.
    const qint64 largest = (qint64(1) << component.prec) - 1;
    const qint64 offset = component.sgnd ? qint64(1) << (component.prec - 1) : 0;
    const qint64 value = std::clamp(qint64(sample) + offset, qint64(0), largest);
    return uchar((value * 255 + largest / 2) / largest);
}

uchar clampedByte(double value)
{
    return uchar(std::clamp(std::lround(value), 0L, 255L));
}

QRgb pixel(Layout layout, const uchar s[4])
{
    switch (layout) {
    case Layout::grey:
        return qRgb(s[0], s[0], s[0]);
    case Layout::rgb:
        return qRgb(s[0], s[1], s[2]);
    case Layout::sycc: {
        // Chroma is stored around 128, so neutral samples become 0 and leave grey. Luma 100 with
        // cb 128 and cr 228 gives red 240, green 29, blue 100.
        const double cb = s[1] - 128.0;
        const double cr = s[2] - 128.0;
        return qRgb(clampedByte(s[0] + 1.402 * cr),
                    clampedByte(s[0] - 0.344136 * cb - 0.714136 * cr),
                    clampedByte(s[0] + 1.772 * cb));
    }
    case Layout::rgba:
        return qRgba(s[0], s[1], s[2], s[3]);
    case Layout::cmyk: {
        // Ink samples run from 0, none, to 255, full; black scales down what the other inks leave.
        // Cyan 55 with black 155 gives red 200 * 100 / 255 = 78.
        const int white = 255 - s[3];
        return qRgb((255 - s[0]) * white / 255, (255 - s[1]) * white / 255,
                    (255 - s[2]) * white / 255);
    }
    }
    return 0;
}

using ImagePointer = std::unique_ptr<opj_image_t, decltype(&opj_image_destroy)>;

// The bitmap of a fully decoded image, none when its components do not fit one layout.
std::optional<QImage> bitmapOf(const opj_image_t &image)
{
    const std::optional<Layout> layout = layoutOf(image);
    if (!layout)
        return std::nullopt;
    const OPJ_UINT32 width = image.x1 - image.x0;
    const OPJ_UINT32 height = image.y1 - image.y0;
    for (OPJ_UINT32 c = 0; c < image.numcomps; ++c) {
        const opj_image_comp_t &component = image.comps[c];
        // Every plane must have the full picture size, since one index is used for all of them
        // below.
        if (component.w != width || component.h != height || component.dx != 1 || component.dy != 1
            || !component.data || component.prec < 1 || component.prec > 16)
            return std::nullopt;
    }
    // An alpha value of 2 marks colours already multiplied by their opacity. Choosing the matching
    // format lets the samples be stored unchanged.
    const QImage::Format format = *layout == Layout::grey ? QImage::Format_Grayscale8
        : *layout != Layout::rgba                         ? QImage::Format_RGB32
        : image.comps[3].alpha == 2                       ? QImage::Format_ARGB32_Premultiplied
                                                          : QImage::Format_ARGB32;
    QImage bitmap(int(width), int(height), format);
    if (bitmap.isNull())
        return std::nullopt;
    uchar samples[4] = {};
    for (OPJ_UINT32 y = 0; y < height; ++y) {
        uchar *row = bitmap.scanLine(int(y));
        for (OPJ_UINT32 x = 0; x < width; ++x) {
            const size_t index = size_t(y) * width + x;
            for (OPJ_UINT32 c = 0; c < image.numcomps; ++c)
                samples[c] = eightBits(image.comps[c].data[index], image.comps[c]);
            if (*layout == Layout::grey)
                row[x] = samples[0];
            else
                reinterpret_cast<QRgb *>(row)[x] = pixel(*layout, samples);
        }
    }
    return bitmap;
}

} // namespace

bool hasJPEG2000Signature(const QByteArray &bytes)
{
    return bytes.startsWith(jp2Signature) || bytes.startsWith(j2kSignature);
}

std::optional<QImage> decodeJPEG2000(const QByteArray &bytes, qint64 maxPixels)
{
    if (!hasJPEG2000Signature(bytes) || maxPixels <= 0)
        return std::nullopt;
    const bool jp2 = bytes.startsWith(jp2Signature);
    std::unique_ptr<opj_codec_t, decltype(&opj_destroy_codec)> codec(
        opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K), opj_destroy_codec);
    if (!codec)
        return std::nullopt;
    opj_set_info_handler(codec.get(), ignoreDecoderMessage, nullptr);
    opj_set_warning_handler(codec.get(), logDecoderMessage, nullptr);
    opj_set_error_handler(codec.get(), logDecoderMessage, nullptr);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    // Strict: a truncated codestream fails instead of giving a partly grey picture.
    if (!opj_setup_decoder(codec.get(), &parameters)
        || !opj_decoder_set_strict_mode(codec.get(), OPJ_TRUE))
        return std::nullopt;

    Source source {bytes};
    std::unique_ptr<opj_stream_t, decltype(&opj_stream_destroy)> stream(
        opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE), opj_stream_destroy);
    if (!stream)
        return std::nullopt;
    opj_stream_set_user_data(stream.get(), &source, nullptr);
    // Lets the library compare lengths claimed in the file with the bytes that are really left.
    opj_stream_set_user_data_length(stream.get(), OPJ_UINT64(bytes.size()));
    opj_stream_set_read_function(stream.get(), readFromSource);
    opj_stream_set_skip_function(stream.get(), skipInSource);
    opj_stream_set_seek_function(stream.get(), seekInSource);

    opj_image_t *header = nullptr;
    const bool headerRead = opj_read_header(stream.get(), codec.get(), &header);
    // Ownership is taken before the result is tested, so a header allocated by a failed read is
    // freed too.
    ImagePointer image(header, opj_image_destroy);
    if (!headerRead || !image)
        return std::nullopt;
    // The header alone decides whether decoding may take the memory it would need.
    const qint64 width = qint64(image->x1) - qint64(image->x0);
    const qint64 height = qint64(image->y1) - qint64(image->y0);
    // Dividing the limit avoids a product that could overflow. With a limit of 10000000, a height
    // of 3000 allows a width of 3333, so 4000 × 3000 is refused.
    if (width <= 0 || height <= 0 || width > maxPixels / height || image->numcomps < 1
        || image->numcomps > 4 || (jp2 && paletteColumns(bytes) > 4))
        return std::nullopt;
    for (OPJ_UINT32 c = 0; c < image->numcomps; ++c) {
        if (image->comps[c].dx != 1 || image->comps[c].dy != 1)
            return std::nullopt;
    }
    if (!opj_decode(codec.get(), stream.get(), image.get())
        || !opj_end_decompress(codec.get(), stream.get()))
        return std::nullopt;

    // Decoding has expanded any palette by now, so the component count can differ from the
    // header's; bitmapOf therefore checks the components afresh.
    std::optional<QImage> bitmap = bitmapOf(*image);
    if (!bitmap)
        return std::nullopt;
    // 2835 dots per metre is 72 dpi, taken when the file declares no resolution.
    const auto [horizontal, vertical]
        = (jp2 ? jp2Resolution(bytes) : std::nullopt).value_or(std::pair {2835, 2835});
    // A bare codestream has no boxes to search, so it takes the default too.
    bitmap->setDotsPerMeterX(horizontal);
    bitmap->setDotsPerMeterY(vertical);
    return bitmap;
}

} // namespace platform
