// The texts and images with which lists, the info panel and exports show a document.
#include "Database/Schema/document-display-formats.h"
#include "Database/Schema/document-schema.h"
#include "Libs/Extensions/locale-currency.h"

namespace {

// The formats write "" for no value; this turns it into nothing.
std::optional<QString> textOrNothing(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional(text);
}

// Without installed formats the text is empty, the same as for a missing amount. The shared
// pointer keeps the formats alive during the call.
QString amountText(const std::optional<platform::Decimal> &value)
{
    const std::shared_ptr<DocumentDisplayFormats> formats = documentDisplayFormats().get();
    return formats ? formats->amountText(value) : QString();
}

QString shortDateText(const std::optional<QDateTime> &date)
{
    const std::shared_ptr<DocumentDisplayFormats> formats = documentDisplayFormats().get();
    return formats ? formats->shortDateText(date) : QString();
}

} // namespace

std::optional<QString> DocumentSchema::currencyString() const
{
    if (!vqReadIsReceipt())
        return std::nullopt;
    const std::optional<QString> code = currencyCode();
    return code && !code->isEmpty() ? *code : QStringLiteral("???");
}

std::optional<QString> DocumentSchema::taxString() const
{
    return vqReadIsReceipt() ? textOrNothing(amountText(tax())) : std::nullopt;
}

std::optional<QString> DocumentSchema::grossString() const
{
    return vqReadIsReceipt() ? textOrNothing(amountText(gross())) : std::nullopt;
}

// Needs no receipt check of its own, since amountNormalized gives nothing for other documents.
std::optional<QString> DocumentSchema::amountString() const
{
    return textOrNothing(amountText(amountNormalized()));
}

// Two kinds of empty: nothing for a document that is no receipt, "" for a receipt whose gross has
// no text.
std::optional<QString> DocumentSchema::grossWithCurrencyString() const
{
    if (!vqReadIsReceipt())
        return std::nullopt;
    const std::optional<QString> text = grossString();
    if (!text)
        return QString();
    // currencyString has a value here, because the receipt check above has passed.
    return vqMoneyText(*text, *currencyString());
}

std::optional<QString> DocumentSchema::amountWithCurrencyString() const
{
    if (!vqReadIsReceipt())
        return std::nullopt;
    const QString text = amountText(amountNormalized());
    if (text.isEmpty())
        return QString();
    // The normalized amount is in the default currency, so it carries that code and not the
    // document's own.
    return vqMoneyText(text, defaultCurrencyCode());
}

// Not limited to receipts, unlike the money texts.
std::optional<QString> DocumentSchema::dateString() const
{
    return textOrNothing(shortDateText(date()));
}

std::optional<QString> DocumentSchema::flagImage() const
{
    return star() ? std::optional(QStringLiteral("ListStar")) : std::nullopt;
}

// A document that is no receipt gets its own image, whatever its credit flag says.
QString DocumentSchema::creditImage() const
{
    if (!vqReadIsReceipt())
        return QStringLiteral("ListDocument");
    return credit() ? QStringLiteral("ListCredit") : QStringLiteral("ListDebit");
}
