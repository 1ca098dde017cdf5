#pragma once

#include "Platform/Foundation/decimal.h"

#include <QVariant>
#include <gtest/gtest.h>
#include <string_view>

namespace testsupport {

// The decimal of a literal the test writes ("12.30"); text that is no number fails the running
// test and gives not-a-number.
inline platform::Decimal dec(std::string_view text)
{
    const std::optional<platform::Decimal> value = platform::Decimal::fromString(text);
    if (!value) {
        ADD_FAILURE() << "not a decimal: " << text;
        return platform::Decimal::notANumber();
    }
    return *value;
}

// The same decimal as a value-tree node, as the store and key access hold it.
inline QVariant decimalValue(std::string_view text)
{
    return QVariant::fromValue(dec(text));
}

} // namespace testsupport
