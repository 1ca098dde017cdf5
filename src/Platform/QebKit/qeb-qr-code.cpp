/*
 * Encodes bytes as a QR code with libqrencode and paints the module matrix into a greyscale image.
 * qrCodePngDataUrl builds on qrCodeImage, compresses its image to PNG in memory and wraps the
 * result as Base64 text. Both report failure by an empty result.
 */
#include "Platform/QebKit/qeb-qr-code.h"

#include <QBuffer>
#include <memory>
#include <qrencode.h>

namespace platform {

namespace {

struct QrCodeFree
{
    // The library allocates the code itself, so its own function has to release it.
    void operator()(QRcode *code) const { QRcode_free(code); }
};

constexpr int quietZoneModules = 4;

} // namespace

std::optional<QImage> qrCodeImage(const QByteArray &data, int moduleSize)
{
    if (data.isEmpty() || moduleSize < 1)
        return std::nullopt;
    const std::unique_ptr<QRcode, QrCodeFree> code(QRcode_encodeData(
        int(data.size()), reinterpret_cast<const unsigned char *>(data.constData()), 0,
        QR_ECLEVEL_M));
    if (!code)
        return std::nullopt;
    // The quiet zone counts on both sides: a code of 21 modules becomes 29, which at 4 pixels a
    // module is 116 pixels a side.
    const int modules = code->width + 2 * quietZoneModules;
    QImage image(modules * moduleSize, modules * moduleSize, QImage::Format_Grayscale8);
    // White everywhere first, which also makes the quiet zone; the loops then paint the black
    // modules alone.
    image.fill(255);
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            // The lowest bit of each module byte is its colour (1 black).
            if ((code->data[y * code->width + x] & 1) == 0)
                continue;
            const int left = (x + quietZoneModules) * moduleSize;
            const int top = (y + quietZoneModules) * moduleSize;
            for (int dy = 0; dy < moduleSize; ++dy) {
                // Fetched for each pixel row, because QImage pads its rows to a multiple of four
                // bytes and they do not simply follow one another at the image's width.
                uchar *line = image.scanLine(top + dy);
                std::fill(line + left, line + left + moduleSize, uchar(0));
            }
        }
    }
    return image;
}

QString qrCodePngDataUrl(const QString &text, int moduleSize)
{
    const std::optional<QImage> image = qrCodeImage(text.toUtf8(), moduleSize);
    if (!image)
        return {};
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image->save(&buffer, "PNG"))
        return {};
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

} // namespace platform
