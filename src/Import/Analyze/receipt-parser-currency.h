#pragma once

#include "Platform/Foundation/text-range.h"

#include <QList>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

// Finds currency symbols and words ("€", "eur", "sfr", "us$", ...) in a text and maps each to
// its ISO 4217 code. "$" and "¥" stand for the default currency when that is one of the
// dollar or yen currencies. An object is used by one thread at a time; the tables and the
// expression are shared and read-only.
class QKReceiptParserCurrency
{
public:
    using Block = std::function<void(const QString &text, platform::TextRange range,
                                     const std::optional<QString> &currencyCode)>;

    // One dictionary {"currencyCode": code, or the null object} per occurrence, in text order;
    // `block`, when given, sees each occurrence with its range. Sets currencyCode() to the
    // code found most often (on a tie, the one that got there first). `ocr` changes nothing.
    QList<QVariantMap> findInText(const QString &text, bool ocr,
                                  const std::optional<QString> &defaultCurrency,
                                  const Block &block = {});

    // The code found most often by the last search; none when it found none.
    const std::optional<QString> &currencyCode() const { return m_currencyCode; }
    void setCurrencyCode(const std::optional<QString> &code) { m_currencyCode = code; }

private:
    std::optional<QString> m_currencyCode;
};
