/*
 * Condenses a set of documents into the figures of a VAT advance return and writes them as a file
 * another application can import. Each document is first copied into a plain value, the copies are
 * summed into a year, a period and code texts, and writing turns that result into a property list,
 * then XML bytes, then a file. Summing can end without a result, so a caller has to test for one
 * before writing. The rest works on user defaults: two settings with built-in fallbacks, and the
 * stored answer to a disclaimer.
 */
#include "Web/Vue/Dashboard/tax-hand-off.h"

#include "Database/Schema/document-schema.h"
#include "Libs/Extensions/dates.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Archive/property-list.h"
#include "Platform/Files/atomic-write.h"
#include "Platform/Foundation/user-defaults.h"
#include "Platform/QebKit/qeb-file-manager.h"
#include "Platform/QebKit/qeb-numbers.h"

#include <QUrlQuery>
#include <algorithm>
#include <exception>

using platform::Decimal;

namespace {

Decimal roundedDown(const Decimal &value)
{
    return value.rounded(0, Decimal::RoundingMode::down);
}

QString commaText(const Decimal &value)
{
    return platform::stringValueWithComma(value).value_or(QStringLiteral("0,00"));
}

// The net that carries the rate's tax sum, rounded down; zero when there is no such tax.
std::optional<Decimal> roundedNetAtRate(const Decimal &taxSum, int rate)
{
    // An empty result, unlike a zero, lets figures() leave the rate's code out altogether.
    if (taxSum.isZero())
        return std::nullopt;
    // The net is derived from the summed tax and rounded once: 20.00 of tax at 19 % is a net of
    // 105.26, which gives 105.
    const std::optional<Decimal> net = platform::netFromTaxWithRate(taxSum, Decimal(rate));
    return net ? std::optional(roundedDown(*net)) : std::nullopt;
}

// Both days are numbers in the form yyyymmdd, so 20260215 / 10000 is 2026, and 20260215 / 100 %
// 100 is 2.
QString periodCode(int earliestDay, int latestDay)
{
    const int firstYear = earliestDay / 10000, lastYear = latestDay / 10000;
    const int firstMonth = earliestDay / 100 % 100, lastMonth = latestDay / 100 % 100;
    if (firstYear != lastYear)
        return {};
    if (firstMonth == lastMonth)
        return QString::number(lastMonth);
    // Months 1 to 3 share the quotient 0, and so on up to 3 for months 10 to 12. January to March
    // thus gives 41 + 0 = "41", October to December "44".
    if ((firstMonth - 1) / 3 == (lastMonth - 1) / 3)
        return QString::number(41 + (lastMonth - 1) / 3);
    return {};
}

} // namespace

TaxHandOffDocument TaxHandOffDocument::of(const DocumentSchema &document)
{
    // The values follow the field order of the struct. Tax and net have the same type there, so
    // swapping them would still compile and falsify the sums.
    return {document.significantDate(), document.credit(), document.tax(), document.vqNet(),
            document.vqTaxDetailsObject()};
}

// Runs over the documents twice, first for the range of days, then for the sums. A document
// without a usable date has no influence on the range, but its amounts still count in the second
// pass.
std::optional<TaxReturnFigures> TaxHandOff::figures(const QList<TaxHandOffDocument> &documents)
{
    if (documents.isEmpty())
        return std::nullopt;
    std::optional<int> earliest, latest;
    for (const TaxHandOffDocument &document : documents) {
        if (!document.significantDate)
            continue;
        const int day = vqDayNumber(*document.significantDate);
        // A day of 0 would become the earliest and leave the period empty.
        if (day == 0)
            continue;
        // The first usable day stands in for the missing value, so it becomes both ends of the
        // range.
        earliest = std::min(earliest.value_or(day), day);
        latest = std::max(latest.value_or(day), day);
    }
    if (!earliest || !latest)
        return std::nullopt;

    TaxReturnFigures figures;
    figures.year = QString::number(*latest / 10000);
    figures.period = periodCode(*earliest, *latest);

    Decimal tax19, tax7, totalNet, totalTax, inputTax;
    bool anyIncome = false;
    for (const TaxHandOffDocument &document : documents) {
        if (!document.credit) {
            // An expense adds nothing but its tax; a missing amount counts as zero.
            inputTax = inputTax + document.tax.value_or(Decimal());
            continue;
        }
        anyIncome = true;
        // Tax under a key other than "19" or "7" is not picked out here. It stays in the totals
        // and so ends up in the remainder codes "35" and "36".
        if (const auto it = document.taxDetails.constFind(QStringLiteral("19"));
            it != document.taxDetails.cend())
            tax19 = tax19 + *it;
        if (const auto it = document.taxDetails.constFind(QStringLiteral("7"));
            it != document.taxDetails.cend())
            tax7 = tax7 + *it;
        totalNet = totalNet + document.net.value_or(Decimal());
        totalTax = totalTax + document.tax.value_or(Decimal());
    }
    if (anyIncome) {
        const std::optional<Decimal> net19 = roundedNetAtRate(tax19, 19);
        const std::optional<Decimal> net7 = roundedNetAtRate(tax7, 7);
        if (net19)
            figures.codes.insert(QStringLiteral("81"), net19->toString());
        if (net7)
            figures.codes.insert(QStringLiteral("86"), net7->toString());
        // Other rates get what remains of the net. With a total of 1000, 95 of tax at 19 % (net
        // 500) and 14 at 7 % (net 200), that is 300. The two nets are already rounded, so their
        // cut-off fractions fall into this remainder before it is rounded itself.
        if (!totalNet.isZero())
            figures.codes.insert(
                QStringLiteral("35"),
                roundedDown(totalNet - net7.value_or(Decimal()) - net19.value_or(Decimal()))
                    .toString());
        if (!totalTax.isZero())
            figures.codes.insert(QStringLiteral("36"), commaText(totalTax - tax7 - tax19));
    }
    // Stands outside the income branch, so a return with expenses alone, or with no input tax, has
    // this code too.
    figures.codes.insert(QStringLiteral("66"), commaText(inputTax));
    return figures;
}

QVariantMap TaxHandOff::propertyList(const TaxReturnFigures &figures)
{
    QVariantMap codes;
    for (auto it = figures.codes.cbegin(); it != figures.codes.cend(); ++it)
        codes.insert(it.key(), it.value());
    const QVariantMap ustva {{QStringLiteral("Berichtigung"), false},
                             {QStringLiteral("Kennziffern"), codes},
                             {QStringLiteral("Veranlagungsjahr"), figures.year},
                             {QStringLiteral("Voranmeldungszeitraum"), figures.period}};
    return {{QStringLiteral("Ersteller"), QStringLiteral("Folvara")},
            {QStringLiteral("UStVA"), ustva}};
}

QByteArray TaxHandOff::propertyListData(const TaxReturnFigures &figures)
{
    return platform::dataFromPropertyList(propertyList(figures), platform::PropertyListFormat::xml);
}

QUrl TaxHandOff::writeFile(const TaxReturnFigures &figures)
{
    const std::optional<QUrl> url
        = platform::QebFileManager::defaultManager().qkPrivateTempFolderFileNameWithSuffix(
            QStringLiteral("steuerimport"));
    if (!url)
        throw TaxHandOffError(QStringLiteral("No temporary folder for the tax file"));
    // Covers building the bytes as well as writing them, so a standard exception from either step
    // reaches the caller as a TaxHandOffError.
    try {
        platform::writeFileAtomically(url->toLocalFile(), propertyListData(figures));
    } catch (const std::exception &error) {
        throw TaxHandOffError(QString::fromUtf8(error.what()));
    }
    vqLog().debug(QStringLiteral("#tax Wrote ") + url->toString());
    return *url;
}

QString TaxHandOff::desktopId()
{
    const std::optional<QString> id = platform::UserDefaults::standard().string(desktopIdKey);
    // An empty setting counts as unset.
    return id && !id->isEmpty() ? *id : defaultDesktopId;
}

QUrl TaxHandOff::homepage()
{
    const std::optional<QString> text = platform::UserDefaults::standard().string(homepageKey);
    QUrl url(text && !text->isEmpty() ? *text : defaultHomepage);
    QUrlQuery query(url);
    // Drops a "ref" the configured address may already have, so that exactly one remains; other
    // query items are kept.
    query.removeAllQueryItems(QStringLiteral("ref"));
    query.addQueryItem(QStringLiteral("ref"), QStringLiteral("folvara"));
    url.setQuery(query);
    return url;
}

bool TaxHandOff::disclaimerAccepted()
{
    return platform::UserDefaults::standard().boolValue(acceptedKey);
}

void TaxHandOff::acceptDisclaimer(const QString &shownTerm, const QDateTime &now)
{
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    // After a refusal the flag is false, so the next acceptance passes this check and replaces the
    // earlier date and term.
    if (defaults.boolValue(acceptedKey))
        return;
    defaults.set(acceptedKey, true);
    defaults.set(acceptedDateKey, now);
    defaults.set(acceptedTermKey, shownTerm);
    defaults.synchronize();
}

void TaxHandOff::declineDisclaimer()
{
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    defaults.set(acceptedKey, false);
    defaults.synchronize();
}
