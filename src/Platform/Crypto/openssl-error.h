#pragma once

#include <QString>

namespace platform::crypto {

// The text of the oldest error on this thread's OpenSSL error queue, which is then emptied,
// so that a later failure is not described by an earlier one.
QString takeOpenSslError();

} // namespace platform::crypto
