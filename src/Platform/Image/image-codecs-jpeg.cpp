#include "Platform/Image/image-codecs.h"

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

namespace platform {

namespace {

// libjpeg reports a fatal error by calling error_exit, which must not return: it jumps back
// to the decoder, which then gives up. Warnings about damaged data are ignored; what can be
// decoded is kept.
struct ErrorManager
{
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

void exitWithError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager *>(info->err)->jump, 1);
}

void ignoreMessage(j_common_ptr, int) { }

// The decoding proper: plain values only in this frame, as a fatal error leaves it by
// longjmp. `samples` is sized by the caller-provided function before rows are read.
bool decode(jpeg_decompress_struct &info, ErrorManager &errors, const QByteArray &bytes,
            qint64 maxPixels, JPEGSamples &result)
{
    if (setjmp(errors.jump))
        return false;
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK)
        return false;
    if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK)
        info.out_color_space = JCS_CMYK;
    else if (info.num_components == 1)
        info.out_color_space = JCS_GRAYSCALE;
    else if (info.num_components == 3)
        info.out_color_space = JCS_RGB;
    else
        return false;
    const qint64 width = info.image_width;
    const qint64 height = info.image_height;
    if (width <= 0 || height <= 0 || width > maxPixels / height)
        return false;
    jpeg_start_decompress(&info);
    const int components = info.output_components;
    const qint64 rowBytes = width * components;
    if (result.samples.size() != height * rowBytes)
        return false; // sized by the caller from the header; see decodeJPEGSamples
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(result.samples.data())
            + qint64(info.output_scanline) * rowBytes;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    result.width = int(width);
    result.height = int(height);
    result.components = components;
    return true;
}

// Reads only the header, for the size of the samples.
bool readHeader(jpeg_decompress_struct &info, ErrorManager &errors, const QByteArray &bytes,
                qint64 &width, qint64 &height, int &components)
{
    if (setjmp(errors.jump))
        return false;
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK)
        return false;
    width = info.image_width;
    height = info.image_height;
    components = info.num_components;
    return true;
}

struct Decompressor
{
    jpeg_decompress_struct info {};
    ErrorManager errors {};
    Decompressor()
    {
        info.err = jpeg_std_error(&errors.base);
        errors.base.error_exit = exitWithError;
        errors.base.emit_message = ignoreMessage;
    }
    ~Decompressor() { jpeg_destroy_decompress(&info); }
};

} // namespace

std::optional<JPEGSamples> decodeJPEGSamples(const QByteArray &bytes, qint64 maxPixels)
{
    if (bytes.isEmpty() || maxPixels <= 0)
        return std::nullopt;
    qint64 width = 0;
    qint64 height = 0;
    int components = 0;
    {
        Decompressor header;
        if (!readHeader(header.info, header.errors, bytes, width, height, components))
            return std::nullopt;
    }
    if (width <= 0 || height <= 0 || width > maxPixels / height
        || (components != 1 && components != 3 && components != 4))
        return std::nullopt;
    JPEGSamples result;
    result.samples = QByteArray(width * height * components, '\0');
    Decompressor decompressor;
    if (!decode(decompressor.info, decompressor.errors, bytes, maxPixels, result))
        return std::nullopt;
    if (result.components == 4 && decompressor.info.saw_Adobe_marker) {
        for (char &sample : result.samples)
            sample = char(255 - static_cast<unsigned char>(sample));
    }
    return result;
}

} // namespace platform
