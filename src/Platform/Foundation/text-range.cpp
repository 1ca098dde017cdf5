/*
 * Writes a range in braces: location 3, length 5 gives "{3, 5}".
 */
#include "Platform/Foundation/text-range.h"

namespace platform {

QString textRangeString(TextRange range)
{
    return QStringLiteral("{%1, %2}").arg(range.location).arg(range.length);
}

} // namespace platform
