/*
 * Answers the transformers' questions about a text by asking the document recognisers and reducing
 * their result lists to the first hit. An empty list becomes no value, so callers can tell
 * "nothing found" from a result. No state is kept between calls.
 */
#include "Import/Analyze/recognising-transformer-services.h"

#include "Import/Analyze/receipt-parser-bank.h"
#include "Import/Analyze/receipt-parser-currency.h"
#include "Import/Analyze/receipt-parser-date.h"

std::optional<QDateTime> RecognisingTransformerServices::firstDateInText(const QString &text,
                                                                         bool monthFirst) const
{
    const QList<QDateTime> dates = QKReceiptParserDate::findDatesInText(text, monthFirst);
    if (dates.isEmpty())
        return std::nullopt;
    return dates.first();
}

std::optional<QString>
RecognisingTransformerServices::firstCurrencyCode(const QString &text,
                                                  const QString &defaultCurrency) const
{
    QKReceiptParserCurrency parser;
    const QList<QVariantMap> found = parser.findInText(text, false, defaultCurrency);
    if (found.isEmpty())
        return std::nullopt;
    // A finding without a code is the null object.
    const QVariant code = found.first().value(QStringLiteral("currencyCode"));
    // A missing key gives an invalid QVariant, which toString() would turn into an empty string;
    // the type test returns none instead.
    if (code.typeId() != QMetaType::QString)
        return std::nullopt;
    return code.toString();
}

bool RecognisingTransformerServices::validateIBAN(const QString &text) const
{
    return QKReceiptParserBank::validateIBAN(text);
}
