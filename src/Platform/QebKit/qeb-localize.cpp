/*
 * Hands key lookups to the application's main strings object and keeps no state.
 */
#include "Platform/QebKit/qeb-localize.h"

#include "Platform/Foundation/localized-strings.h"

namespace platform {

QString lc(const QString &key)
{
    return LocalizedStrings::main().localizedString(key);
}

} // namespace platform
