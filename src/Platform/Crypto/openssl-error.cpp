/*
 * Turns the oldest queued OpenSSL error into text and drops the rest, with a fixed text for an
 * empty queue.
 */
#include "Platform/Crypto/openssl-error.h"

#include <openssl/err.h>

namespace platform::crypto {

QString takeOpenSslError()
{
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        return QStringLiteral("unknown error");
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return QString::fromUtf8(text);
}

} // namespace platform::crypto
