#pragma once

#include "Platform/Foundation/decimal.h"

#include <QString>
#include <optional>

namespace platform {

// Decimal numbers written with Unicode number-format patterns ("#,##0.00", "#,##0.00000"), by
// ICU, in an ICU locale ("en_US", "de_DE"): the locale gives the separators, the pattern the
// grouping and the fraction digits. The exact decimal is formatted, never a double; surplus
// fraction digits round half to even, as the platform's number formatter does.

// `value` in `pattern`; with no locale, the program's current locale. Not-a-number, or a
// pattern ICU cannot read, gives the empty text.
QString formatDecimal(const Decimal &value, const QString &pattern,
                      const std::optional<QString> &localeName = std::nullopt);

// The marks with which formatDecimal writes numbers in a locale.
struct NumberMarks
{
    QString decimal;
    QString grouping;
    QString minus;
};
NumberMarks numberMarks(const std::optional<QString> &localeName = std::nullopt);

} // namespace platform
