#pragma once

#include "Settings/Library/Token/qk-token.h"

// The token classes beyond the plain one. Each renders its value by its option (see the
// option lists of each class); a value that is absent renders as nothing, except through the
// amount transformer and for tags, which give the empty text.

// A date: "iso" (and no or an unknown option) "yyyy-MM-dd"; "short" the locale's short date;
// "relative" a medium date with day names; "year", "month", "day", "week", "weekday" and
// "quarter" the patterns "yyyy", "MM", "dd", "ww", "EEEE" and "qq".
class QKTokenDate : public QKToken
{
public:
    using QKToken::QKToken;
    Kind kind() const override { return Kind::date; }
    std::optional<QString> stringForValue(const QVariant &value,
                                          const std::optional<QString> &option) const override;
    QList<QKTokenOption> options() const override;
    QVariant sampleValue() const override;
};

// A currency code: written as it is, or by option as the current locale's name or symbol of
// the currency. The option texts are the platform's locale keys, which archives store.
class QKTokenCurrency : public QKToken
{
public:
    static constexpr QStringView nameOption = u"currency";
    static constexpr QStringView symbolOption = u"kCFLocaleCurrencySymbolKey";

    using QKToken::QKToken;
    Kind kind() const override { return Kind::currency; }
    std::optional<QString> stringForValue(const QVariant &value,
                                          const std::optional<QString> &option) const override;
    QList<QKTokenOption> options() const override;
    QVariant sampleValue() const override;
};

// An amount of the document: it reads its own two amounts from the object (so its key is not
// read): "original" the document's amount and "normalized" (the default) the amount in the
// library's currency, through the amount transformer; "originalFloor" and "normalizedFloor"
// rounded down to a whole number, as plain number text.
class QKTokenAmount : public QKToken
{
public:
    using QKToken::QKToken;
    Kind kind() const override { return Kind::amount; }
    // `value` is the object itself.
    std::optional<QString> stringForValue(const QVariant &value,
                                          const std::optional<QString> &option) const override;
    QList<QKTokenOption> options() const override;
    QVariant sampleValue() const override;

protected:
    QVariant valueForObject(const QVariant &object) const override { return object; }
    // The key paths of the amount in the document's currency and in the library's.
    virtual QString originalKey() const { return QStringLiteral("vqGross"); }
    virtual QString normalizedKey() const { return QStringLiteral("amountNormalized"); }
    QVariant sampleAmounts(const char *amount) const;
};

// The net amount: as the amount token with the read net and the normalized net.
class QKTokenNet : public QKTokenAmount
{
public:
    using QKTokenAmount::QKTokenAmount;
    Kind kind() const override { return Kind::net; }
    QVariant sampleValue() const override;

protected:
    QString originalKey() const override { return QStringLiteral("vqReadNet"); }
    QString normalizedKey() const override { return QStringLiteral("vqNetNormalized"); }
};

// The tax amount: as the amount token with the read tax and the normalized tax.
class QKTokenTax : public QKTokenAmount
{
public:
    using QKTokenAmount::QKTokenAmount;
    Kind kind() const override { return Kind::tax; }
    QVariant sampleValue() const override;

protected:
    QString originalKey() const override { return QStringLiteral("vqReadTax"); }
    QString normalizedKey() const override { return QStringLiteral("taxNormalized"); }
};

// A uid: "short" its last six characters, otherwise the whole uid.
class QKTokenUID : public QKToken
{
public:
    using QKToken::QKToken;
    Kind kind() const override { return Kind::uid; }
    std::optional<QString> stringForValue(const QVariant &value,
                                          const std::optional<QString> &option) const override;
    QList<QKTokenOption> options() const override;
    QVariant sampleValue() const override;
};

// A counter: with option n from 2 to 10 at least n digits, padded with "0" in front (7 with
// "4" → "0007"; a longer number is not cut); otherwise the plain number.
class QKTokenCounter : public QKToken
{
public:
    using QKToken::QKToken;
    Kind kind() const override { return Kind::counter; }
    std::optional<QString> stringForValue(const QVariant &value,
                                          const std::optional<QString> &option) const override;
    QList<QKTokenOption> options() const override;
    QVariant sampleValue() const override;
};

// Tags: the titles of the tags in the value, sorted for the user ignoring case, joined with
// one blank.
class QKTokenTags : public QKToken
{
public:
    using QKToken::QKToken;
    Kind kind() const override { return Kind::tags; }
    std::optional<QString> stringForValue(const QVariant &value,
                                          const std::optional<QString> &option) const override;
    QVariant sampleValue() const override;
};
