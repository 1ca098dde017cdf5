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

// The two steps of decoding keep plain values only in their frames, as a fatal error leaves
// them by longjmp. The first reads the header and chooses the output components.
bool readHeader(jpeg_decompress_struct &info, ErrorManager &errors, const QByteArray &bytes)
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
    return true;
}

// The second reads the rows into `samples`, sized by the caller from the header.
bool readRows(jpeg_decompress_struct &info, ErrorManager &errors, int components,
              unsigned char *samples)
{
    if (setjmp(errors.jump))
        return false;
    jpeg_start_decompress(&info);
    if (info.output_components != components)
        return false;
    const size_t rowBytes = size_t(info.output_width) * size_t(components);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = samples + size_t(info.output_scanline) * rowBytes;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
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
    Decompressor decompressor;
    jpeg_decompress_struct &info = decompressor.info;
    if (!readHeader(info, decompressor.errors, bytes))
        return std::nullopt;
    const qint64 width = info.image_width;
    const qint64 height = info.image_height;
    const int components = info.out_color_space == JCS_CMYK ? 4
        : info.out_color_space == JCS_RGB                   ? 3
                                                            : 1;
    if (width <= 0 || height <= 0 || width > maxPixels / height)
        return std::nullopt;
    JPEGSamples result {int(width), int(height), components,
                        QByteArray(width * height * components, '\0')};
    if (!readRows(info, decompressor.errors, components,
                  reinterpret_cast<unsigned char *>(result.samples.data())))
        return std::nullopt;
    if (components == 4 && info.saw_Adobe_marker) {
        for (char &sample : result.samples)
            sample = char(255 - static_cast<unsigned char>(sample));
    }
    return result;
}

} // namespace platform
