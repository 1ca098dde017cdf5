/*
 * Works out which tax rates get a row, how tall the field is, and how amounts travel to and from
 * the tax details of the document. Rates are matched by taxRateKey(), so a map filled by
 * storedAmounts() can be edited and handed back to writeAmounts(). Both writing functions refuse a
 * locked document before they change anything.
 */
#include "SidebarRight/Props/tax-values-rules.h"

#include "Database/Schema/document-schema.h"
#include "Database/Schema/tax-detail.h"
#include "Database/Schema/vq-rate-formatter.h"
#include "Platform/QebKit/qeb-numbers.h"

#include <algorithm>

namespace taxfield {

QString rateTitle(const platform::Decimal &rate)
{
    return rate.toString() + QChar(0x2009) + QLatin1Char('%');
}

QList<platform::Decimal> shownRates(const QList<platform::Decimal> &configured,
                                    const DocumentSchema &document)
{
    QList<platform::Decimal> rates = configured;
    // The list is captured by reference, so a rate appended in the loop below is already known to
    // the next detail: two details of 7 % add one row, not two.
    const auto known = [&rates](double percent) {
        return std::any_of(rates.cbegin(), rates.cend(), [percent](const platform::Decimal &rate) {
            return taxRateKey(rate.toDouble()) == taxRateKey(percent);
        });
    };
    bool added = false;
    for (const TaxDetail &detail : document.vqTaxDetailsList()) {
        if (known(detail.percent))
            continue;
        rates.append(platform::Decimal::fromDouble(detail.percent));
        added = true;
    }
    // Without an added rate the configured order is returned as it was handed in.
    if (added)
        std::stable_sort(rates.begin(), rates.end());
    return rates;
}

qsizetype rowCount(qsizetype rateCount)
{
    return std::clamp<qsizetype>(rateCount, 0, maxRows);
}

// Three rates with rows of 30 give 30 × 3 + 63 = 153. With 120 rates only 100 rows count, which
// gives 3063.
int fieldHeight(int rowHeight, qsizetype rateCount)
{
    // The rows that are built, so that the field ends where its last row does.
    return rowHeight * int(rowCount(rateCount)) + baseHeight;
}

QMap<QString, platform::Decimal> storedAmounts(const DocumentSchema &document,
                                               const QList<platform::Decimal> &rates)
{
    QMap<QString, platform::Decimal> amounts;
    for (const platform::Decimal &rate : rates) {
        if (const std::optional<platform::Decimal> amount = document.taxForRate(rate.toDouble()))
            amounts.insert(taxRateKey(rate.toDouble()), *amount);
    }
    return amounts;
}

bool writeAmounts(DocumentSchema &document, const QList<platform::Decimal> &rates,
                  const QMap<QString, platform::Decimal> &amounts)
{
    if (document.vqIsLocked() || rates.isEmpty())
        return false;
    // A rate missing from the map is passed on as no amount rather than skipped, which is how an
    // emptied row reaches the document. The sum follows the loop so that it sees the details of
    // all the rates.
    for (const platform::Decimal &rate : rates) {
        const auto found = amounts.constFind(taxRateKey(rate.toDouble()));
        document.vqSetTaxDetailWithPercent(
            rate.toDouble(),
            found == amounts.constEnd() ? std::nullopt : std::optional<platform::Decimal>(*found));
    }
    document.vqTaxUpdateSum();
    return true;
}

bool quickSet(DocumentSchema &document, const QList<platform::Decimal> &rates, qsizetype index)
{
    if (document.vqIsLocked() || index < 0 || index >= rates.size())
        return false;
    const std::optional<platform::Decimal> gross = document.gross();
    if (!gross)
        return false;
    // The calculation can come back without a result; the document is then left untouched.
    const std::optional<platform::Decimal> share
        = platform::taxFromGrossWithRate(*gross, rates[index]);
    if (!share)
        return false;
    document.setTaxForRate(platform::twoDigits(*share), rates[index].toDouble());
    return true;
}

} // namespace taxfield
