#pragma once

#include <QString>

namespace platform {

// The localised text of a key from the application's strings tables; the key itself when
// there is no translation.
QString lc(const QString &key);

} // namespace platform
