/*
 * Copies a loosely typed result map into a document, field by field. Each value first passes a
 * converter that yields nothing for a wrong type, and for most keys nothing means that the
 * document's field stays as it is. The recognition flag and, once the values are reached, the
 * currency are written in every case. Text, fingerprint and flag come first because they need no
 * settings; the values follow only when they are wanted and the document has a context to look the
 * settings up in.
 */
#include "Import/Analyze/populate-doc.h"

#include "Cocoa/qk-classifier.h"
#include "Database/Schema/document-schema.h"
#include "Database/Schema/settings-schema.h"
#include "Libs/Extensions/json-value.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Foundation/decimal.h"
#include "Platform/QebKit/qeb-dates.h"
#include "Platform/QebKit/qeb-numbers.h"

#include <QStringList>
#include <cmath>
#include <limits>
#include <optional>

using platform::Decimal;

namespace {

// The type must be exactly a string, since toString() alone would also turn numbers into text. An
// empty string counts as found and is passed on.
std::optional<QString> textOf(const QVariant &value)
{
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

// Script numbers arrive as doubles or integers, native ones as decimals; a Boolean or a
// numeric text is no number.
std::optional<Decimal> numberOf(const QVariant &value)
{
    switch (vqJSONKindOf(value)) {
    case VqJSONKind::integer:
    case VqJSONKind::unsignedInteger:
        return Decimal(std::int64_t(value.toLongLong()));
    case VqJSONKind::floating:
        return Decimal::fromDoubleInRange(value.toDouble());
    case VqJSONKind::decimal: {
        const Decimal number = value.value<Decimal>();
        // A decimal that is not a number counts as missing, so callers can compare and round what
        // they get without testing for it.
        return number.isNaN() ? std::nullopt : std::optional(number);
    }
    default:
        return std::nullopt;
    }
}

// Accepts a floating value only if it has no fraction: 45000.0 gives 45000, 45000.5 gives nothing.
std::optional<int> wholeNumberOf(const QVariant &value)
{
    if (!vqJSONIsNumber(value))
        return std::nullopt;
    const double number = value.toDouble();
    // These tests must precede the cast, because converting a NaN, an infinity or a value beyond
    // int is undefined. The bound is symmetrical, so -2147483648 is refused too.
    if (!std::isfinite(number) || number != std::trunc(number)
        || std::abs(number) > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(number);
}

// The result as the log shows it: the document's text by its length, as it can be pages long.
QString description(const QVariantMap &info)
{
    QStringList parts;
    for (auto it = info.cbegin(); it != info.cend(); ++it) {
        const QString value = it.key() == QLatin1String("text")
            ? QStringLiteral("<%1 characters>").arg(it->toString().size())
            : it->toString();
        parts << it.key() + QStringLiteral(" = ") + value;
    }
    return QStringLiteral("{") + parts.join(QStringLiteral(", ")) + QStringLiteral("}");
}

// Chooses between two sources. A numeric "taxRate" takes the whole tax under that one rate and the
// list is not looked at; otherwise each usable pair in "taxes" becomes its own detail. With tax
// 3.80 and rate 19 there is one detail, 19 % with 3.80.
void addTaxDetails(DocumentSchema &doc, const QVariantMap &info, const Decimal &tax)
{
    if (const auto rate = numberOf(info.value(QStringLiteral("taxRate")))) {
        doc.vqSetTaxDetailWithPercent(rate->toDouble(), tax);
        return;
    }
    const QVariant taxes = info.value(QStringLiteral("taxes"));
    if (taxes.typeId() != QMetaType::QVariantList)
        return;
    for (const QVariant &entry : taxes.toList()) {
        if (entry.typeId() != QMetaType::QVariantList)
            continue;
        const QVariantList pair = entry.toList();
        // Keeps at(1) within the list; a malformed entry is skipped without giving up the others.
        if (pair.size() < 2)
            continue;
        const auto percent = numberOf(pair.at(0));
        const auto amount = numberOf(pair.at(1));
        // The percentage must be above zero, but the amount only has to differ from zero, so
        // negative amounts are kept.
        if (!percent || !amount || !(*percent > Decimal()) || amount->isZero())
            continue;
        doc.vqSetTaxDetailWithPercent(percent->toDouble(), *amount);
    }
}

} // namespace

void populateDoc(const QVariantMap &info, DocumentSchema &doc, bool skipValues,
                 PopulateSource source)
{
    vqLog().info(QStringLiteral("Populate doc: ") + description(info));
    if (const auto text = textOf(info.value(QStringLiteral("text")))) {
        doc.setContent(*text);
        // Must follow setContent(), as the classifier is handed the document itself and not the
        // new text.
        doc.setMetaData(QKClassifier::metaData(doc));
    }
    const QVariant ocr = info.value(QStringLiteral("ocr"));
    // A missing or non-Boolean value writes false, so a flag from an earlier run does not survive.
    doc.setOcr(ocr.typeId() == QMetaType::Bool && ocr.toBool());
    if (skipValues)
        return;

    platform::ManagedObjectContext *moc = doc.managedObjectContext();
    if (!moc) {
        vqLog().warning(QStringLiteral("No settings found in import populateDoc"));
        return;
    }
    // Looked up, not made: filling one document must not insert the settings record.
    const auto settings
        = vqGetRecordIncludingDeleted<SettingsSchema>(moc, SettingsSchema::singletonUid.toString());
    // Without a settings record both switches are off: the title is ignored, and a recognised
    // currency gives way to the default.
    const bool takeTitle = settings && settings->sFeatureIdentifier();
    const bool takeCurrency = settings && settings->sFeatureCurrency();

    if (const auto title = textOf(info.value(QStringLiteral("title"))); title && takeTitle)
        doc.setTitle(*title);
    // Two filters apply: the value must be a whole number, and dateFromDays() must accept it. If
    // either fails, the document keeps its date.
    if (const auto day = wholeNumberOf(info.value(QStringLiteral("date")))) {
        if (const auto date = platform::dateFromDays(*day))
            doc.setDate(*date);
    }
    if (const auto gross = numberOf(info.value(QStringLiteral("gross"))))
        doc.setGross(platform::twoDigits(*gross));
    if (const auto tax = numberOf(info.value(QStringLiteral("tax")))) {
        const Decimal rounded = platform::twoDigits(*tax);
        // The test looks at the value after twoDigits(), so a tax that becomes zero there sets
        // neither the tax nor its details. A gross of zero, in contrast, is written.
        if (!rounded.isZero()) {
            doc.setTax(rounded);
            addTaxDetails(doc, info, rounded);
        }
    }
    // Only an invoice that says so turns the document into money received; any other keeps
    // the kind the library gave it.
    if (const QVariant credit = info.value(QStringLiteral("credit"));
        credit.typeId() == QMetaType::Bool && credit.toBool())
        doc.setVqIsCredit(true);
    if (const auto iban = textOf(info.value(QStringLiteral("iban"))))
        doc.setIban(*iban);
    const auto currency = textOf(info.value(QStringLiteral("currency")));
    // An empty currency does not count as stated. With the currency setting off, "USD" from an
    // e-invoice is kept, "USD" from recognition gives way to the default, and so does an empty
    // text from an e-invoice.
    const bool stated = source == PopulateSource::eInvoice && currency && !currency->isEmpty();
    doc.setCurrencyCode((takeCurrency || stated) && currency ? *currency
                                                             : doc.defaultCurrencyCode());
}
