#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <array>
#include <memory>

namespace platform::crypto {

// A 256-bit key for AES-256. Copies share one buffer, which is overwritten with zeros when the
// last copy goes. The bytes have no text form and no comparison, so that a key cannot end up
// in a log line or a message by accident.
class SymmetricKey
{
public:
    static constexpr qsizetype size = 32;

    // Takes the key bytes; throws CryptoError::invalidKeySize unless there are exactly 32. The
    // caller wipes its own copy when it has no further use for it.
    explicit SymmetricKey(QByteArrayView bytes);

    const unsigned char *data() const { return m_bytes->data(); }

private:
    struct Bytes : std::array<unsigned char, size>
    {
        ~Bytes();
    };
    std::shared_ptr<const Bytes> m_bytes;
};

} // namespace platform::crypto
