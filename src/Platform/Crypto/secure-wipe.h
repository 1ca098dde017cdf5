#pragma once

#include <QByteArray>
#include <QString>

namespace platform::crypto {

// Overwrites a secret (a password, key material) with zeros in place, in a way the compiler
// cannot drop; the variable then holds as many zeros. Only a buffer that this variable alone
// holds can be overwritten: a shared copy (implicit sharing) is merely released and the variable
// left empty, because overwriting it would first copy it. Callers that want the secret gone pass
// the only copy (std::move it in).
void wipe(QByteArray &secret);
void wipe(QString &secret);

} // namespace platform::crypto
