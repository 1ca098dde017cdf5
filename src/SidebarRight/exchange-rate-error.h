#pragma once

#include "Platform/Foundation/error.h"

#include <QString>

// Why the exchange-rate service gave no rate. message() is the localised description that the
// conversion writes into its log line.
class ExchangeRateError : public platform::Error
{
public:
    enum class Code {
        networkError, // the server answered, but not with status 200
        transportFailure, // no answer: no connection, a time-out, a cancelled request
        invalidCurrencyCode, // a source or target code is empty
        parsingError, // the answer is not UTF-8 text or holds no rate line
        noDataAvailable, // the answer is empty
        sameCurrency, // source and target are the same currency
        missingCurrency, // the day's table has no rate for a currency
        serviceNotConfigured, // no usable service address or access token in the settings
    };

    explicit ExchangeRateError(Code code);
    // The server's answer had the wrong status; `underlying` describes it.
    static ExchangeRateError networkError(const QString &underlying);
    // The request failed before an answer arrived; `description` says how.
    static ExchangeRateError transportFailure(const QString &description);
    static ExchangeRateError missingCurrency(const QString &currencyCode, const QString &dayText);

    Code code() const { return m_code; }

private:
    ExchangeRateError(Code code, const QString &message);

    Code m_code;
};
