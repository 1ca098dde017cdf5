#pragma once

#include <QString>

namespace platform::predicate_syntax {

// Words of the predicate format that are no key path segments unless written with "#".
bool isReservedWord(QStringView word);

// A text in double quotes with backslash escapes, as the parser reads it.
QString quotedString(QStringView text);

// CAST(seconds, "NSDate") counts seconds from 2001-01-01 00:00:00 UTC, the platform's reference
// date; this is that moment in milliseconds since 1970.
constexpr qint64 referenceDateMSecsSinceEpoch = 978307200000;

// CAST(…, type) forms that the format writes and reads: a date from seconds, bytes from hex
// text, a floating-point number from text (for inf and nan) and an exact decimal from text.
inline constexpr QStringView dateCastType = u"NSDate";
inline constexpr QStringView dataCastType = u"NSData";
inline constexpr QStringView numberCastType = u"NSNumber";
inline constexpr QStringView decimalCastType = u"NSDecimalNumber";

} // namespace platform::predicate_syntax
