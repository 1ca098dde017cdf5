#pragma once

#include "Platform/Foundation/decimal.h"
#include "Platform/Foundation/value-transformer.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <optional>

// The value transformers of bindings and one-off conversions: dates, decimals, amounts,
// exchange rates, percentages, IBANs, texts, integers and Booleans. The reverse directions
// read what a person typed ("3.4.", "1'234,50", "12,50 EUR"). Text that reads as nothing
// gives no value, which a binding takes as "keep what is stored" (binding-adaptor.h); only
// the empty text clears. The recognisers come through transformerServices(). Formats follow
// the user's current locale. Stateless; one thread at a time per object.

// The forward transformation of a fresh T, for one-off conversions.
template<class T>
QVariant vqTransformedValue(const QVariant &value)
{
    return T().transformedValue(value);
}

// Medium date style, days near today by name ("Today", "Yesterday").
class QKRelativeDateTransformer : public platform::ValueTransformer
{
public:
    QVariant transformedValue(const QVariant &value) const override;
};

// Short date style ("3/1/24"); typed text back to the start of a day.
class QKShortDateTransformer : public platform::ValueTransformer
{
public:
    QVariant transformedValue(const QVariant &value) const override;
    // The typed date read against today, day and month in the order the field shows them.
    QVariant reverseTransformedValue(const QVariant &value) const override;
    bool allowsReverseTransformation() const override { return true; }

    // "" for no date.
    static QString stringFromDate(const std::optional<QDateTime> &date);
    // A typed date read against `now`: a named day ("today"), up to three numbers (day,
    // month, year; month first with `monthFirst`), a missing year being this year unless
    // that lies more than seven days ahead, two-digit years within twenty years ahead of
    // `now`; else the date recogniser. A day or month out of range never rolls over into
    // another month: the recogniser decides such text. The start of the day, or none.
    static std::optional<QDateTime> dateFromText(const QString &text, const QDateTime &now,
                                                 bool monthFirst);

    // Whether the shown form puts the month before the day; none when it shows no numeric
    // day and month (month names, other digits).
    std::optional<bool> shownMonthFirst() const;

protected:
    virtual QString format(const QDateTime &date) const;
};

// Full date and long time style; reads back as the short form does.
class QKLongDateTransformer : public QKShortDateTransformer
{
protected:
    QString format(const QDateTime &date) const override;
};

// Decimals as "#,##0.00"; typed text back to a decimal: the first number in it, every "," or
// "." but the last one a grouping mark, apostrophes dropped ("1.234,56", "1'234", "12,50 EUR").
class QKDecimalTransformer : public platform::ValueTransformer
{
public:
    QVariant transformedValue(const QVariant &value) const override;
    QVariant reverseTransformedValue(const QVariant &value) const override;
    bool allowsReverseTransformation() const override { return true; }

    static std::optional<platform::Decimal> decimalFromText(const QString &text);

protected:
    virtual QString myFormatString() const { return QStringLiteral("#,##0.00"); }
    virtual QString formatNumber(const platform::Decimal &number) const;
    // "" for no value; a value that is not a decimal is reported and written as it converts.
    QString formatted(const QVariant &value) const;
};

// Exchange rates with five fraction digits.
class QKExchangeTransformer : public QKDecimalTransformer
{
protected:
    QString myFormatString() const override { return QStringLiteral("#,##0.00000"); }
};

// Amounts ("1,234.50" in English, "1.234,50" in German).
class QKAmountTransformer : public QKDecimalTransformer
{
public:
    // "" for no value and for not-a-number.
    static QString stringFromAmount(const std::optional<platform::Decimal> &amount);
};

// An amount that may carry its currency: a map {"value", "currencyCode"} shows its value; typed
// text with a recognised currency gives such a map, else the decimal alone.
class QKAmountMagicTransformer : public QKAmountTransformer
{
public:
    QVariant transformedValue(const QVariant &value) const override;
    QVariant reverseTransformedValue(const QVariant &value) const override;
};

// "EUR 1,234.50": the amount with the current library's currency code, as vqMoneyText places
// it.
class QKAmountDefaultCurrencyTransformer : public QKAmountTransformer
{
public:
    QVariant transformedValue(const QVariant &value) const override;
};

// 0.19 shows as "19.00%"; typing 19 stores 0.19.
class QKPercentTransformer : public QKDecimalTransformer
{
public:
    QVariant reverseTransformedValue(const QVariant &value) const override;

protected:
    QString formatNumber(const platform::Decimal &number) const override;
};

// Upper case without blanks; back only when the IBAN check passes, else the empty text.
class QKIBANTransformer : public platform::ValueTransformer
{
public:
    QVariant transformedValue(const QVariant &value) const override;
    QVariant reverseTransformedValue(const QVariant &value) const override;
    bool allowsReverseTransformation() const override { return true; }
};

class QKUppercaseTransformer : public platform::ValueTransformer
{
public:
    QVariant transformedValue(const QVariant &value) const override;
};

class QKStringTransformer : public platform::ValueTransformer
{
public:
    QVariant transformedValue(const QVariant &value) const override;
};

// Integers as text and back (the leading integer, 0 when there is none).
class QKIntegerNumberTransformer : public platform::ValueTransformer
{
public:
    QVariant transformedValue(const QVariant &value) const override;
    QVariant reverseTransformedValue(const QVariant &value) const override;
    bool allowsReverseTransformation() const override { return true; }
};

// A value's truth, no value being false.
class QKYESTransformer : public platform::ValueTransformer
{
public:
    QVariant transformedValue(const QVariant &value) const override;
};

// The negated truth, no value being true.
class QKNOTransformer : public platform::ValueTransformer
{
public:
    QVariant transformedValue(const QVariant &value) const override;
};
