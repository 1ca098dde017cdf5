#include "SidebarRight/rate-table.h"

#include <QRegularExpression>

using platform::Decimal;

RateTable RateTable::parse(const QString &text)
{
    // Every newline character of the platform's text model separates lines.
    static const QRegularExpression newlines(
        QStringLiteral("[\\n\\r\\x{000B}\\x{000C}\\x{0085}\\x{2028}\\x{2029}]"));
    RateTable table;
    for (const QString &line : text.split(newlines, Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() < 2)
            continue;
        const std::optional<Decimal> value = Decimal::fromString(QStringView(fields[1]).trimmed());
        // A value that is not a positive number would make a rate of nonsense or a division
        // by zero; the currency then counts as not listed.
        if (!value || value->isNaN() || value->isNegative() || value->isZero())
            continue;
        table.m_values.insert(fields[0], *value);
    }
    return table;
}

std::optional<Decimal> RateTable::value(const QString &code, const QString &baseCurrency) const
{
    const auto found = m_values.constFind(code);
    if (found != m_values.cend())
        return *found;
    if (!code.isEmpty() && code == baseCurrency)
        return Decimal::one();
    return std::nullopt;
}

std::optional<Decimal> RateTable::crossRate(const QString &from, const QString &to,
                                            const QString &baseCurrency) const
{
    const std::optional<Decimal> fromValue = value(from, baseCurrency);
    const std::optional<Decimal> toValue = value(to, baseCurrency);
    if (!fromValue || !toValue)
        return std::nullopt;
    return (Decimal::one() / *fromValue) * *toValue;
}
