/*
 * Builds the errors that a rate lookup throws, pairing a code that callers can test with a
 * finished message. Cases without details take their text from a fixed table, while the static
 * factories compose theirs from what the caller passes in. Both routes end in the private
 * two-argument constructor, which hands the message to the base class and keeps the code.
 */
#include "SidebarRight/exchange-rate-error.h"

namespace {

struct CaseText
{
    ExchangeRateError::Code code;
    const char *text;
};

// The texts of the cases that carry nothing further.
constexpr CaseText caseTexts[] = {
    {ExchangeRateError::Code::invalidCurrencyCode, "Invalid currency code provided"},
    {ExchangeRateError::Code::parsingError, "Failed to parse exchange rate data"},
    {ExchangeRateError::Code::noDataAvailable, "No exchange rate data available"},
    {ExchangeRateError::Code::sameCurrency, "Source and target currencies are the same"},
    {ExchangeRateError::Code::serviceNotConfigured,
     "The exchange-rate service address or access token is not set or not valid"},
};

// Searches the table row by row. A code without a row, for example networkError given to the
// public constructor, gets the general text at the end.
QString caseText(ExchangeRateError::Code code)
{
    for (const CaseText &entry : caseTexts) {
        if (entry.code == code)
            return QString::fromUtf8(entry.text);
    }
    return QStringLiteral("Exchange rate error");
}

} // namespace

ExchangeRateError::ExchangeRateError(Code code) : ExchangeRateError(code, caseText(code)) { }

ExchangeRateError::ExchangeRateError(Code code, const QString &message)
    : platform::Error(message), m_code(code)
{ }

ExchangeRateError ExchangeRateError::networkError(const QString &underlying)
{
    return ExchangeRateError(Code::networkError, QStringLiteral("Network error: ") + underlying);
}

ExchangeRateError ExchangeRateError::transportFailure(const QString &description)
{
    return ExchangeRateError(Code::transportFailure, description);
}

ExchangeRateError ExchangeRateError::missingCurrency(const QString &currencyCode,
                                                     const QString &dayText)
{
    // The two-argument arg() fills both places in one pass, so a "%2" inside currencyCode would
    // stay as it is.
    return ExchangeRateError(
        Code::missingCurrency,
        QStringLiteral("No exchange rate for %1 in the rates of %2").arg(currencyCode, dayText));
}
