#pragma once

#include "Platform/Foundation/decimal.h"

#include <QHash>
#include <QString>
#include <optional>

// One day's rate table as the service sends it: one line per currency, the code and its value
// separated by a tab, where the value is the amount of that currency that equals one unit of
// the service's base currency. Further fields are ignored, and so are lines with fewer than
// two fields or a value that is no positive decimal number; of repeated codes the last line
// wins. Codes are compared exactly.
class RateTable
{
public:
    static RateTable parse(const QString &text);

    // No usable line at all.
    bool isEmpty() const { return m_values.isEmpty(); }
    // The code's value; 1 for the base currency when the table has no line for it.
    std::optional<platform::Decimal> value(const QString &code, const QString &baseCurrency) const;
    // The rate that converts an amount in `from` into `to`: (1 ÷ value of from) × value of to.
    // Nothing when either currency has no value: a missing currency is no rate of 1.
    std::optional<platform::Decimal> crossRate(const QString &from, const QString &to,
                                               const QString &baseCurrency) const;

private:
    QHash<QString, platform::Decimal> m_values;
};
