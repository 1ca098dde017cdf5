// The money, currency, kind and tax-detail behaviour of documents.
#include "Database/CoreData/app-workspace.h"
#include "Database/Schema/document-schema.h"
#include "Database/Schema/document-type-schema.h"
#include "Database/Schema/exchange-rate-updater.h"
#include "Database/Schema/settings-schema.h"
#include "Database/Schema/settings-value.h"
#include "Database/Schema/vq-rate-formatter.h"
#include "Libs/Extensions/json-decode.h"
#include "Libs/Extensions/json-value.h"
#include "Libs/Extensions/json-writer.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/QebKit/qeb-dates.h"
#include "Platform/QebKit/qeb-numbers.h"

#include <QLocale>
#include <QRegularExpression>
#include <QVariantMap>
#include <algorithm>

using platform::Decimal;

namespace {

// The alias must be in lower case, because setVqCurrencyCode lowers its input before the look-up;
// the code is stored exactly as written here.
struct CurrencyAlias
{
    QStringView alias;
    QStringView code;
};

constexpr CurrencyAlias currencyAliases[] = {
    {u"euro", u"EUR"}, {u"euros", u"EUR"}, {u"€", u"EUR"},   {u"$", u"USD"},
    {u"us$", u"USD"},  {u"sfr", u"CHF"},   {u"£", u"GBP"},   {u"¥", u"JPY"},
    {u"$a", u"AUD"},   {u"a$", u"AUD"},    {u"au$", u"AUD"}, {u"dm", u"DEM"},
};

// Gives nothing for ordinary codes such as "eur", which the caller then only turns to upper case.
// The returned view points into a string literal, so it outlives the call.
std::optional<QStringView> currencyForAlias(const QString &alias)
{
    for (const CurrencyAlias &entry : currencyAliases) {
        if (entry.alias == alias)
            return entry.code;
    }
    return std::nullopt;
}

// Zero in single precision, as amounts typed into a field are compared. Only a value below the
// smallest float (about 1.4e-45) needs the conversion, which goes through the value's text: every
// amount of a list is asked for.
bool isZeroAsFloat(const Decimal &value)
{
    if (value.isNaN())
        return false;
    if (value.isZero())
        return true;
    // A non-zero value with such an exponent lies far above the smallest float, so 0.01 is
    // answered here without the costly conversion.
    if (value.exponent() >= -40)
        return false;
    // A value such as 1e-50 is not zero as a decimal but becomes 0 as a float, and so counts as
    // zero.
    return static_cast<float>(value.toDouble()) == 0.0f;
}

// The warning names the reader that was asked, at `at`.
QMap<QString, Decimal> decodedTaxDetails(const std::optional<QString> &json,
                                         std::source_location at = std::source_location::current())
{
    if (!json)
        return {};
    try {
        return vqJSONDecodeObjectOf<Decimal>(json->toUtf8(), vqJSONDecimalValue);
    } catch (const std::exception &error) {
        vqLog().warning(QStringLiteral("Error decoding tax details: ")
                            + QString::fromUtf8(error.what()),
                        {}, at);
        // Details that can't be read count as no details, so callers get an empty map and no
        // exception.
        return {};
    }
}

} // namespace

// The default belongs to the workspace of the document's context. A document without a context, or
// a context without a workspace, falls back to USD.
QString DocumentSchema::defaultCurrencyCode() const
{
    platform::ManagedObjectContext *moc = managedObjectContext();
    if (!moc)
        return QStringLiteral("USD");
    const std::shared_ptr<AppWorkspace> workspace = vqWorkspace(*moc);
    return workspace ? workspace->defaultCurrency() : QStringLiteral("USD");
}

// An empty stored code counts as missing, just like no code at all.
QString DocumentSchema::vqCurrencyCodeOrDefault() const
{
    const std::optional<QString> own = currencyCode();
    return own && !own->isEmpty() ? *own : defaultCurrencyCode();
}

bool DocumentSchema::vqIsDefaultCurrency() const
{
    return vqIsDefaultCurrency(defaultCurrencyCode());
}

// Exact comparison, case included. A document without a code is not in the default currency here,
// although vqCurrencyCodeOrDefault reports the default for it. Passing the default in lets a
// caller look it up once for many documents.
bool DocumentSchema::vqIsDefaultCurrency(const QString &defaultCurrency) const
{
    const std::optional<QString> code = currencyCode();
    return code && *code == defaultCurrency;
}

// Turns typed text into a stored code: " Euro " is trimmed and lowered to "euro", found as an
// alias and stored as "EUR", while "chf" is no alias and becomes "CHF". Empty input or none
// selects the default currency.
void DocumentSchema::setVqCurrencyCode(const std::optional<QString> &input)
{
    QString text = input.value_or(QString()).trimmed().toLower();
    // Lowered so that the default takes the same path as typed text; it comes out in upper case
    // again below.
    if (text.isEmpty())
        text = defaultCurrencyCode().toLower();
    QString code;
    if (const std::optional<QStringView> alias = currencyForAlias(text)) {
        code = alias->toString();
        vqLog().userWarn(QStringLiteral("Using fallback for currency code. Input: ")
                         + input.value_or(QString()) + QStringLiteral(" -> ") + code);
    } else {
        code = text.toUpper();
    }
    // An unchanged code leaves before the setter, so the document isn't marked as changed and no
    // rate is asked for.
    if (currencyCode() == code)
        return;
    setCurrencyCode(code);
    refreshExchangeRate();
}

bool DocumentSchema::vqNeedsExchangeRateRefresh() const
{
    // Only a stored document that the user changed: a busy one is still being filled by an
    // import.
    if (!managedObjectContext() || isInserted() || !isUpdated() || busy())
        return false;
    // Only a foreign currency needs a rate; a document without a code asks for none.
    const std::optional<QString> code = currencyCode();
    return code && *code != defaultCurrencyCode();
}

// Call it after the new value is set, because the check looks at the document's changed state and
// its current currency code. Without an installed updater nothing happens.
void DocumentSchema::refreshExchangeRate()
{
    if (!vqNeedsExchangeRateRefresh())
        return;
    if (const std::shared_ptr<ExchangeRateUpdater> updater = exchangeRateUpdater().get())
        updater->asyncUpdateExchangeRateForDocument(*this);
}

// A stored doctype wins over the credit flag; the flag decides only when there is none.
QString DocumentSchema::vqDocType() const
{
    if (const std::optional<QString> type = doctype())
        return *type;
    return (credit() ? creditDoctype : debitDoctype).toString();
}

// The inverse of vqDocType. Credit and debit are never stored as a doctype here: they clear it and
// set the flag, from which vqDocType derives the same text again. Another type is stored as it is
// and leaves the credit flag untouched.
void DocumentSchema::setVqDocType(const QString &type)
{
    if (type == creditDoctype || type == debitDoctype) {
        setDoctype(std::nullopt);
        setCredit(type == creditDoctype);
        return;
    }
    setDoctype(type);
}

// False clears the doctype, so that vqDocType falls back to the credit flag. True stores the uid
// of the default document type, and changes nothing when the document has no context or no such
// type is found.
void DocumentSchema::setVqIsDocument(bool isDocument)
{
    if (!isDocument) {
        setDoctype(std::nullopt);
        return;
    }
    platform::ManagedObjectContext *moc = managedObjectContext();
    if (!moc)
        return;
    if (const auto type = DocumentTypeSchema::vqDefaultDocumentType(*moc))
        setDoctype(type->uid());
}

// Three answers: credit, not credit, or nothing when the document is no receipt and the flag has
// no meaning.
std::optional<bool> DocumentSchema::vqReadIsCredit() const
{
    return vqReadIsReceipt() ? std::optional<bool>(credit()) : std::nullopt;
}

void DocumentSchema::setVqIsCredit(bool isCredit)
{
    // A doctype left in place would hide the flag, since vqDocType reads the doctype first.
    setDoctype(std::nullopt);
    setCredit(isCredit);
}

std::optional<QString> DocumentSchema::vqReadCurrencyCode() const
{
    return vqReadIsReceipt() ? currencyCode() : std::nullopt;
}

std::optional<QDateTime> DocumentSchema::vqPaymentDate() const
{
    return vqReadIsReceipt() ? paymentDate() : std::nullopt;
}

// For a document that is no receipt the call is ignored, and a date stored earlier stays.
void DocumentSchema::setVqPaymentDate(const std::optional<QDateTime> &value)
{
    if (vqReadIsReceipt())
        setPaymentDate(value);
}

std::optional<Decimal> DocumentSchema::vqGross() const
{
    return vqReadIsReceipt() ? gross() : std::nullopt;
}

// Ignored for a document that is no receipt, in line with vqGross, which gives nothing for one.
// The refresh follows the setter, as refreshExchangeRate needs the document already changed.
void DocumentSchema::setVqGross(const std::optional<Decimal> &value)
{
    if (!vqReadIsReceipt())
        return;
    setGross(value);
    refreshExchangeRate();
}

std::optional<Decimal> DocumentSchema::vqReadNet() const
{
    return vqReadIsReceipt() ? vqNet() : std::nullopt;
}

std::optional<Decimal> DocumentSchema::vqReadTax() const
{
    return vqReadIsReceipt() ? tax() : std::nullopt;
}

// Gives the bare amount, never the map with a currency that setGrossMagic also takes.
QVariant DocumentSchema::grossMagic() const
{
    const std::optional<Decimal> value = gross();
    return value ? QVariant::fromValue(*value) : QVariant();
}

// Takes either a bare Decimal or a map such as {"value": 12.50, "currencyCode": "EUR"}, which sets
// amount and currency together. A bare value leaves the currency alone. Unlike setVqGross it
// doesn't ask whether the document is a receipt.
void DocumentSchema::setGrossMagic(const QVariant &value)
{
    // Only a variant that holds exactly a Decimal counts. Anything else, a double or a text
    // included, becomes nothing and so clears the gross.
    const auto decimalOf = [](const QVariant &variant) -> std::optional<Decimal> {
        if (variant.typeId() == qMetaTypeId<Decimal>())
            return variant.value<Decimal>();
        return std::nullopt;
    };
    if (value.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = value.toMap();
        setGross(decimalOf(map.value(QStringLiteral("value"))));
        const QVariant code = map.value(QStringLiteral("currencyCode"));
        // A map without a text under "currencyCode" clears the currency. The code is stored as
        // given, without the alias look-up of setVqCurrencyCode.
        setCurrencyCode(code.typeId() == QMetaType::QString ? std::optional(code.toString())
                                                            : std::nullopt);
    } else {
        setGross(decimalOf(value));
    }
    // Asked for once, after both amount and currency are in place, so that the check sees the new
    // currency.
    refreshExchangeRate();
}

// No value clears the date. The refresh comes after the setter because it needs the document
// already changed.
void DocumentSchema::setDayDate(const std::optional<QDateTime> &value)
{
    setDate(value ? platform::dayFolvara(*value) : std::nullopt);
    refreshExchangeRate();
}

// Without a creation date the current time stands in, so the answer for such a document moves on
// with the calendar.
int DocumentSchema::year() const
{
    return platform::yearOfCommonEra(dateCreated().value_or(QDateTime::currentDateTime()));
}

// True only for a debit document with an amount: a missing gross, a gross of 0.00 or a credit
// gives false.
bool DocumentSchema::hasBankPaymentData() const
{
    const std::optional<Decimal> value = gross();
    return !credit() && value && value->toDouble() != 0;
}

// The setting chooses the starting kind: credit sets the flag, the default doctype uid is stored
// as doctype, and any other value or a setting that isn't text gives a debit document without a
// doctype. The record is inserted but not saved here.
std::shared_ptr<DocumentSchema> DocumentSchema::vqNewDocument(platform::ManagedObjectContext &moc)
{
    const QVariant setting = vqSettingsValue(moc, u"sDefaultDoctype");
    const QString kind = setting.typeId() == QMetaType::QString ? setting.toString() : QString();
    const auto document = vqInsertRecord<DocumentSchema>(moc);
    // Works only after the insert, because the default currency is looked up through the
    // document's own context.
    document->setCurrencyCode(document->defaultCurrencyCode());
    document->setBusy(false);
    document->setArchived(false);
    document->setStar(false);
    document->setCredit(kind == creditDoctype);
    document->setDoctype(kind == defaultDoctypeUid ? std::optional(kind) : std::nullopt);
    document->setConfirmed(false);
    document->setOcr(false);
    return document;
}

// Gross less tax, so 119 with a tax of 19 gives 100. Without a gross, or with one of zero, there
// is no net; without a tax, or with one of zero, the net is the whole gross.
std::optional<Decimal> DocumentSchema::vqNet() const
{
    const std::optional<Decimal> grossValue = gross();
    if (!grossValue || isZeroAsFloat(*grossValue))
        return std::nullopt;
    const std::optional<Decimal> taxValue = tax();
    if (!taxValue || isZeroAsFloat(*taxValue))
        return grossValue;
    return *grossValue - *taxValue;
}

std::optional<Decimal> DocumentSchema::amountNormalized() const
{
    return amountNormalized(defaultCurrencyCode());
}

// In the default currency the gross needs no conversion; otherwise the stored amount is taken,
// which is not computed from the exchange rate here.
std::optional<Decimal> DocumentSchema::amountNormalized(const QString &defaultCurrency) const
{
    if (!vqReadIsReceipt())
        return std::nullopt;
    return vqIsDefaultCurrency(defaultCurrency) ? gross() : amount();
}

std::optional<Decimal> DocumentSchema::vqNetNormalized() const
{
    return vqNetNormalized(defaultCurrencyCode());
}

// The net in the default currency: a net of 100 at a rate of 0.9137 gives 91.37.
std::optional<Decimal> DocumentSchema::vqNetNormalized(const QString &defaultCurrency) const
{
    if (!vqReadIsReceipt())
        return std::nullopt;
    const std::optional<Decimal> net = vqNet();
    if (!net || vqIsDefaultCurrency(defaultCurrency))
        return net;
    const std::optional<Decimal> rate = exchangeRate();
    // A missing, zero or negative rate gives nothing, so that a foreign net is never passed off as
    // one in the default currency.
    if (rate && rate->toDouble() > 0)
        return platform::twoDigits(*net * *rate);
    return std::nullopt;
}

std::optional<Decimal> DocumentSchema::taxNormalized() const
{
    return taxNormalized(defaultCurrencyCode());
}

// For a foreign currency the tax is what remains of the stored amount after the converted net, not
// the tax times the rate, so that net and tax add up to the amount exactly. With a gross of 119, a
// tax of 19, a rate of 0.9137 and an amount of 108.73, the net is 91.37 and the tax 17.36.
std::optional<Decimal> DocumentSchema::taxNormalized(const QString &defaultCurrency) const
{
    if (!vqReadIsReceipt())
        return std::nullopt;
    if (vqIsDefaultCurrency(defaultCurrency))
        return tax();
    const std::optional<Decimal> net = vqNetNormalized(defaultCurrency);
    const std::optional<Decimal> amountValue = amount();
    if (!net || !amountValue)
        return std::nullopt;
    const Decimal difference = *amountValue - *net;
    // No difference means that the net took up the whole amount, as for a document without tax;
    // this reads as no tax, not as 0.
    if (difference.isZero())
        return std::nullopt;
    return difference;
}

// Credits keep their sign and debits are negated, so 50 on a debit document gives -50. NaN counts
// as no value.
std::optional<Decimal> DocumentSchema::vqSigned(const std::optional<Decimal> &value) const
{
    if (!value || value->isNaN())
        return std::nullopt;
    return credit() ? *value : -*value;
}

// Takes the last run of digits in the name, without its leading zeros: "RE-2024-0042a" gives 42. A
// result of 0 also stands for a document without a name or a name without digits.
qint64 DocumentSchema::referenceNumber() const
{
    const std::optional<QString> text = name();
    if (!text)
        return 0;
    // The last group admits no digits, which forces the match onto the last run. Zeros go to the
    // second group, but one digit must remain for the third, so "000" still matches and gives 0.
    // The option lets the text before the number contain line breaks.
    static const QRegularExpression pattern(QStringLiteral("^(.*?)(0*)(\\d+)([^\\d]*)$"),
                                            QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = pattern.match(text->trimmed());
    if (!match.hasMatch())
        return 0;
    bool ok = false;
    const qint64 number = match.captured(3).toLongLong(&ok, 10);
    // A run of digits too large for 64 bits counts as no number.
    return ok ? number : 0;
}

std::optional<QDateTime> DocumentSchema::significantDate() const
{
    platform::ManagedObjectContext *moc = managedObjectContext();
    if (!moc)
        return date();
    // Looked up, not made: a getter must not insert the settings record.
    const std::shared_ptr<SettingsSchema> settings
        = vqGetRecordIncludingDeleted<SettingsSchema>(moc, SettingsSchema::singletonUid.toString());
    // With the setting on, a document without a payment date still falls back to its own date.
    if (settings && settings->sPaymentDateSignificant() && paymentDate())
        return paymentDate();
    return date();
}

QMap<QString, Decimal> DocumentSchema::vqTaxDetailsObject() const
{
    return decodedTaxDetails(taxDetailsJson());
}

QMap<QString, Decimal> DocumentSchema::vqTaxDetailsTypescript() const
{
    return decodedTaxDetails(taxDetailsJson());
}

// Replaces the whole stored text. The values go in as Decimal variants, so they aren't turned into
// doubles on the way to the writer. The tax attribute is not touched; vqTaxUpdateSum does that.
void DocumentSchema::setVqTaxDetailsObject(const QMap<QString, Decimal> &details)
{
    QVariantMap object;
    for (auto it = details.cbegin(); it != details.cend(); ++it)
        object.insert(it.key(), QVariant::fromValue(it.value()));
    setTaxDetailsJson(vqJSONString(object));
}

// Reads all details, changes one entry and writes all of them back; no value removes the entry.
// The key must come from vqPercentText, as taxForRate looks it up by the same text. Call
// vqTaxUpdateSum afterwards to bring the tax attribute in line.
void DocumentSchema::vqSetTaxDetailWithPercent(double percent, const std::optional<Decimal> &value)
{
    const QString key = vqPercentText(percent);
    QMap<QString, Decimal> details = vqTaxDetailsObject();
    if (value)
        details.insert(key, *value);
    else
        details.remove(key);
    setVqTaxDetailsObject(details);
}

std::vector<TaxDetail> DocumentSchema::vqTaxDetailsList() const
{
    std::vector<TaxDetail> list;
    const QMap<QString, Decimal> details = vqTaxDetailsObject();
    for (auto it = details.cbegin(); it != details.cend(); ++it) {
        const QString &key = it.key();
        // QLocale ignores spaces around a number, so keys with them are refused here first. The
        // test for an empty key must lead, since front() and back() need a character. The C locale
        // reads "7.5" with a point whatever the user's language.
        bool ok = !key.isEmpty() && !key.front().isSpace() && !key.back().isSpace();
        double percent = ok ? QLocale::c().toDouble(key, &ok) : 0;
        // An entry whose key is no number is kept at 0 percent, so its amount still counts in
        // vqTaxUpdateSum.
        list.push_back({ok ? percent : 0, platform::twoDigits(it.value())});
    }
    // The map is ordered by text, which puts "19" before "7"; this orders by number. Entries with
    // equal percents keep their text order.
    std::stable_sort(list.begin(), list.end(),
                     [](const TaxDetail &a, const TaxDetail &b) { return a.percent < b.percent; });
    return list;
}

// Adds up the two-digit amounts of the list rather than the stored values, so the tax matches the
// list: 3.50 at 7 percent and 19.00 at 19 percent give 22.50.
void DocumentSchema::vqTaxUpdateSum()
{
    Decimal sum;
    for (const TaxDetail &detail : vqTaxDetailsList())
        sum += detail.amount;
    setTax(sum);
}

// Empties the details only; the tax attribute keeps its old sum until vqTaxUpdateSum runs.
void DocumentSchema::removeAllTaxValues()
{
    setVqTaxDetailsObject({});
}

// Makes this rate the only one. The old entries must go first, or they would be counted in the sum
// taken at the end.
void DocumentSchema::setTaxForRate(const Decimal &taxValue, double rate)
{
    removeAllTaxValues();
    vqSetTaxDetailWithPercent(rate, taxValue);
    vqTaxUpdateSum();
}

std::optional<Decimal> DocumentSchema::taxForRate(double rate, bool isSigned) const
{
    // The same rate text as the settings keys, so that 7.123456 finds its 7.1235 entry.
    const QMap<QString, Decimal> details = vqTaxDetailsObject();
    const auto it = details.constFind(vqPercentText(rate));
    if (it == details.cend())
        return std::nullopt;
    // Signed, a tax of 19.00 on a debit document gives -19.00.
    return isSigned ? vqSigned(*it) : *it;
}
