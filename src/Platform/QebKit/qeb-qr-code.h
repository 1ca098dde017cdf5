#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <optional>

namespace platform {

// QR codes of payment texts, made by libqrencode: byte mode, error correction level M (what
// the SEPA payment code asks for), the smallest version that holds the data.

// The code of `data` as a black-on-white image of `moduleSize` pixels a module with a quiet
// zone of four modules; nothing when the data is empty or too long for a QR code.
std::optional<QImage> qrCodeImage(const QByteArray &data, int moduleSize = 4);

// The same as a "data:image/png;base64," URL text of the UTF-8 bytes of `text`; empty when
// no code can be made.
QString qrCodePngDataUrl(const QString &text, int moduleSize = 4);

} // namespace platform
