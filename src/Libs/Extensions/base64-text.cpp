/*
 * Writes base64 without padding and reads it back by first bringing the text into the standard,
 * padded form.
 */
#include "Libs/Extensions/base64-text.h"

QString vqBase64TextWithoutPadding(QByteArrayView bytes)
{
    return QString::fromLatin1(
        bytes.toByteArray().toBase64(QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals));
}

std::optional<QByteArray> vqBase64DecodeTolerant(QStringView text)
{
    QByteArray standard;
    standard.reserve(text.size() + 3);
    for (const QChar c : text) {
        if (c.unicode() > 0x7f)
            return std::nullopt;
        const char ascii = char(c.unicode());
        standard.push_back(ascii == '-' ? '+' : ascii == '_' ? '/' : ascii);
    }
    // Fills up to a multiple of four: 6 characters get two "=", 8 get none. 5 would get three,
    // which the strict decoder refuses.
    standard.append((4 - standard.size() % 4) % 4, '=');
    const auto decoded
        = QByteArray::fromBase64Encoding(standard, QByteArray::AbortOnBase64DecodingErrors);
    if (decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok)
        return std::nullopt;
    return decoded.decoded;
}
