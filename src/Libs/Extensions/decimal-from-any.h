#pragma once

#include "Platform/Foundation/decimal.h"

#include <QVariant>
#include <optional>

// The decimal of a loosely typed amount (from a document's JSON form, a script, a property
// list): nothing when absent; a decimal unchanged; a text by its leading number with "." as
// separator whatever the user's locale (text that does not start with a number gives
// not-a-number); an integer exactly; a Boolean as 1 or 0; a floating-point value by its
// shortest text. Any other type logs a warning and gives nothing.
std::optional<platform::Decimal> vqDecimalNumberFromAny(const QVariant &value);
