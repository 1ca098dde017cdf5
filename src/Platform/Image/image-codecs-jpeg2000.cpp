#include "Platform/Image/image-codecs.h"

#include <QPainter>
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
    opjImage->x0 = opjImage->y0 = 0;
    opjImage->x1 = width;
    opjImage->y1 = height;
    for (OPJ_UINT32 y = 0; y < height; ++y) {
        const uchar *row = flat.constScanLine(int(y));
        for (OPJ_UINT32 x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c)
                opjImage->comps[c].data[y * width + x] = row[x * 3 + OPJ_UINT32(c)];
        }
    }

    opj_cparameters_t parameters;
    opj_set_default_encoder_parameters(&parameters);
    parameters.tcp_numlayers = 1;
    parameters.cp_disto_alloc = 1;
    // A compression ratio from the quality: 1 is lossless, lower fractions shrink harder.
    const double q = std::isfinite(quality) ? std::clamp(quality, 0.01, 1.0) : 1.0;
    parameters.irreversible = q < 1 ? 1 : 0;
    parameters.tcp_rates[0] = q < 1 ? float(1.0 / (q * q) * 4) : 0.0f;
    parameters.numresolution = std::max(1, std::min(6, int(std::log2(std::min(width, height)))));

    std::unique_ptr<opj_codec_t, decltype(&opj_destroy_codec)> codec(
        opj_create_compress(OPJ_CODEC_JP2), opj_destroy_codec);
    if (!codec || !opj_setup_encoder(codec.get(), &parameters, opjImage.get()))
        return std::nullopt;

    Sink sink;
    std::unique_ptr<opj_stream_t, decltype(&opj_stream_destroy)> stream(
        opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE), opj_stream_destroy);
    if (!stream)
        return std::nullopt;
    opj_stream_set_user_data(stream.get(), &sink, nullptr);
    opj_stream_set_write_function(stream.get(), writeToSink);
    opj_stream_set_seek_function(stream.get(), seekSink);
    opj_stream_set_skip_function(stream.get(), skipSink);

    if (!opj_start_compress(codec.get(), opjImage.get(), stream.get())
        || !opj_encode(codec.get(), stream.get()) || !opj_end_compress(codec.get(), stream.get())
        || sink.bytes.isEmpty())
        return std::nullopt;
    return sink.bytes;
}

} // namespace platform
