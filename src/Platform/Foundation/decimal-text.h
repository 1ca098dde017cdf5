#pragma once

#include "Platform/Foundation/decimal.h"

#include <string>

namespace platform {

// Decimal::toString's text (ASCII) appended to `out`, without a QString between: for writers
// of long texts such as an export.
void appendDecimalText(std::string &out, const Decimal &value);

} // namespace platform
