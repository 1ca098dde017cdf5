#pragma once

#include <QStringView>
#include <unicode/umachine.h>

namespace platform {

// The UTF-16 units of a text for ICU. A null QString has no buffer, and ICU takes a null
// pointer for an invalid argument (u_strCompare then answers "equal"), so an empty buffer
// stands in for it.
inline const UChar *icuUnits(QStringView text)
{
    static constexpr UChar empty[] = {0};
    return text.utf16() ? reinterpret_cast<const UChar *>(text.utf16()) : empty;
}

} // namespace platform
