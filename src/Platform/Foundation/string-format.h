#pragma once

#include <QLocale>
#include <QString>
#include <QVariantList>

namespace platform {

// Fills a format pattern of the platform's kind with values, numbers written for `locale`
// (its decimal separator always; its group separator only with the "'" flag, as printf does).
//
// Specifiers: %@ and %s (the value's text; "(null)" for an invalid value), %d %i %u (integers;
// a floating-point value is truncated), %x %X %o, %c, %f %F %e %E %g %G (default precision 6),
// and %%. Flags - + space 0 # ', a width and a precision are honoured; length modifiers
// (h hh l ll q L z t j) are accepted and ignored. "%2$@" picks a value by position; otherwise
// values are taken in order. A specifier without a value, or one that is not understood, is
// copied as it stands.
QString formatString(QStringView pattern, const QVariantList &arguments, const QLocale &locale);

} // namespace platform
