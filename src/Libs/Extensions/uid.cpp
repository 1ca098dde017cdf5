/*
 * Makes random names by passing a UUID's 16 bytes through a base 32 encoder, and checks outside
 * text against the same alphabet.
 */
#include "Libs/Extensions/uid.h"

#include <cstdint>
#include <string_view>

namespace {
constexpr char base32Alphabet[] = "0123456789abcdefghjkmnpqrtuvwxyz";
// 32 symbols and the terminating zero, so every 5-bit index finds a symbol.
static_assert(sizeof base32Alphabet == 33);
} // namespace

QString vqUUID()
{
    return vqBase32Encode(vqUUIDData(QUuid::createUuid()));
}

QByteArray vqUUIDData(const QUuid &uuid)
{
    return uuid.toRfc4122();
}

QString vqBase32Encode(const QByteArray &bytes)
{
    QString text;
    // Rounds up: 16 bytes give (128 + 4) / 5 = 26 characters.
    text.reserve((bytes.size() * 8 + 4) / 5);
    // At most 12 bits are ever pending (4 left over plus a new byte), so losing the high bits
    // of the buffer is harmless.
    std::uint32_t buffer = 0;
    int pending = 0;
    for (const char c : bytes) {
        buffer = ((buffer << 8) | std::uint8_t(c)) & 0xfff;
        pending += 8;
        while (pending >= 5) {
            text.append(QLatin1Char(base32Alphabet[(buffer >> (pending - 5)) & 31]));
            pending -= 5;
        }
    }
    // After 16 bytes, 3 bits are left and move up by 2 to fill the group.
    if (pending > 0)
        text.append(QLatin1Char(base32Alphabet[(buffer << (5 - pending)) & 31]));
    return text;
}

bool vqIsUid(QStringView text)
{
    if (text.size() != 26)
        return false;
    const std::string_view alphabet(base32Alphabet, sizeof base32Alphabet - 1);
    for (const QChar c : text) {
        // The range test comes first, since the cast to char would turn U+0161 into "a".
        if (c.unicode() > 0x7f || alphabet.find(char(c.unicode())) == std::string_view::npos)
            return false;
    }
    return true;
}
