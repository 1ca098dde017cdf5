/*
 * Reads the values of export columns from documents and reports which rows lack a currency
 * conversion. One table maps column keys to getter functions, and tax rates add further keys made
 * from the rate. valuesFor() collects the values of one document in a map, while a Reader resolves
 * its column ids once and then returns a plain list for each document. Both build a Source per
 * document, so the sign, receipt and currency rules are the same on either path.
 */
#include "Export/columns-config-export-helper.h"

#include "Database/Schema/document-schema.h"
#include "Database/Schema/settings-schema.h"
#include "Export/column-config.h"
#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/localization.h"

namespace {

// A missing amount becomes an empty text and not an invalid variant, so its key stays in the map
// and the cell is blank.
QVariant decimalValue(const std::optional<platform::Decimal> &value)
{
    if (!value)
        return QString();
    return QVariant::fromValue(*value);
}

QString text(const std::optional<QString> &value)
{
    return value.value_or(QString());
}

} // namespace

QList<platform::Decimal>
ColumnsConfigExportHelper::taxRatesOfLibraryOf(const DocumentSchema &document)
{
    // The library or its settings can be absent; either case ends in an empty list, and the
    // document then gets no rate values.
    const auto library = std::dynamic_pointer_cast<QKFolvaraLibrary>(document.vqLibrary());
    const auto shared = library ? library->settingsShare() : nullptr;
    return shared ? shared->vqTaxRatesList() : QList<platform::Decimal>();
}

QVariantMap ColumnsConfigExportHelper::valuesFor(const DocumentSchema &document, bool sign)
{
    return valuesFor(document, sign, taxRatesOfLibraryOf(document));
}

namespace {

// What a getter needs to know about one document. It holds references, so it must not outlive the
// document or the currency string it was built from.
struct Source
{
    const DocumentSchema &document;
    bool sign;
    bool receipt;
    bool foreign; // a receipt in another currency than the library's
    const QString &defaultCurrency; // the library's, read once for all documents
};

// Each key's value; an invalid QVariant leaves the key out.
using Getter = QVariant (*)(const Source &);

// The lambdas capture nothing, which lets them convert to plain function pointers. A Reader stores
// positions in this table, and the keys have to match the ids of the default columns.
const std::pair<const char *, Getter> getters[] = {
    {"type", [](const Source &) -> QVariant { return QStringLiteral("row"); }},
    {"id", [](const Source &s) -> QVariant { return text(s.document.uid()); }},
    {"reference", [](const Source &s) -> QVariant { return text(s.document.name()); }},
    {"title", [](const Source &s) -> QVariant { return text(s.document.title()); }},
    {"date",
     [](const Source &s) {
         // A date, not its text: each output writes it in its own form (a spreadsheet date cell).
         const auto date = s.document.date();
         return date ? QVariant(*date) : QVariant(QString());
     }},
    {"note", [](const Source &s) -> QVariant { return text(s.document.notes()); }},
    {"provider", [](const Source &s) -> QVariant { return text(s.document.vqContactTitle()); }},
    {"category", [](const Source &s) -> QVariant { return text(s.document.vqCategoryTitle()); }},
    {"tags", [](const Source &s) -> QVariant { return s.document.vqTagsAsCommaSeparatedString(); }},
    {"tax",
     [](const Source &s) {
         // With the sign option the document's signed amount is used, otherwise the amount as
         // read.
         return decimalValue(s.sign ? s.document.signedTax() : s.document.vqReadTax());
     }},
    {"gross",
     [](const Source &s) {
         return decimalValue(s.sign ? s.document.signedGross() : s.document.vqGross());
     }},
    {"currency", [](const Source &s) -> QVariant { return text(s.document.vqReadCurrencyCode()); }},
    {"taxNorm",
     [](const Source &s) {
         // The amount is converted first and signed afterwards; the net and total getters below
         // follow the same order.
         const auto value = s.document.taxNormalized(s.defaultCurrency);
         return decimalValue(s.sign ? s.document.vqSigned(value) : value);
     }},
    {"netNorm",
     [](const Source &s) {
         const auto value = s.document.vqNetNormalized(s.defaultCurrency);
         return decimalValue(s.sign ? s.document.vqSigned(value) : value);
     }},
    {"amount",
     [](const Source &s) {
         const auto value = s.document.amountNormalized(s.defaultCurrency);
         return decimalValue(s.sign ? s.document.vqSigned(value) : value);
     }},
    {"exchangeRate",
     [](const Source &s) -> QVariant {
         const auto rate = s.document.exchangeRate();
         // The rate is given as text, and it stays blank for plain documents and for receipts in
         // the library's own currency, even if a rate is stored.
         return s.foreign && rate ? rate->toString() : QString();
     }},
    {"exchangeRateDate",
     [](const Source &s) -> QVariant {
         const auto date = s.document.exchangeRateDate();
         if (!s.foreign || !date)
             return QString();
         // The fixed "+0000" holds only because the time is converted to UTC first: 14:30 in a
         // zone two hours ahead is written as 12:30:00 +0000.
         return date->toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
             + QStringLiteral(" +0000");
     }},
    {"paid",
     [](const Source &s) {
         const auto paid = s.document.vqPaymentDate();
         return paid ? QVariant(*paid) : QVariant(QString());
     }},
    {"filename", [](const Source &s) -> QVariant { return s.document.promisedFileName(); }},
    {"credit",
     [](const Source &s) -> QVariant {
         // The receipt test comes first, so a plain document is never labelled as credit or debit.
         const QString kind = !s.receipt ? QStringLiteral("export.doctype.document")
             : s.document.vqIsCredit()   ? QStringLiteral("export.doctype.credit")
                                         : QStringLiteral("export.doctype.debit");
         const QString localized = vqLocalized(kind);
         // An empty translation gives an invalid variant, which leaves the key out of the map.
         return localized.isEmpty() ? QVariant() : QVariant(localized);
     }},
};

Source sourceOf(const DocumentSchema &document, bool sign, const QString &defaultCurrency)
{
    const bool receipt = document.vqReadIsReceipt();
    // The currency is compared for receipts only, so a plain document never counts as foreign.
    return {document, sign, receipt, receipt && !document.vqIsDefaultCurrency(defaultCurrency),
            defaultCurrency};
}

// A per-rate value: empty for a plain document, none for a receipt without tax at that rate.
QVariant rateValue(const Source &source, const platform::Decimal &rate)
{
    if (!source.receipt)
        return QString();
    const auto tax = source.document.taxForRate(rate.toDouble(), source.sign);
    return tax ? QVariant::fromValue(*tax) : QVariant();
}

} // namespace

QVariantMap ColumnsConfigExportHelper::valuesFor(const DocumentSchema &document, bool sign,
                                                 const QList<platform::Decimal> &taxRates,
                                                 const QStringList *keys)
{
    // The source refers to this string, so it is kept in a local that lives until the values are
    // read.
    const QString defaultCurrency = document.defaultCurrencyCode();
    const Source source = sourceOf(document, sign, defaultCurrency);
    const auto insert = [](QVariantMap &values, const QString &key, const QVariant &value) {
        if (value.isValid())
            values.insert(key, value);
    };
    QVariantMap values;
    for (const auto &[key, getter] : getters) {
        const QString name = QString::fromLatin1(key);
        // No key list means every key. The test comes before the getter runs, so values that were
        // not asked for are not computed.
        if (!keys || keys->contains(name))
            insert(values, name, getter(source));
    }
    for (const platform::Decimal &taxRate : taxRates) {
        const QString key = taxRateColumnId(taxRate);
        if (!keys || keys->contains(key))
            insert(values, key, rateValue(source, taxRate));
    }
    return values;
}

ColumnsConfigExportHelper::Reader::Reader(const QStringList &ids,
                                          const QList<platform::Decimal> &taxRates,
                                          const QString &defaultCurrency)
    : m_defaultCurrency(defaultCurrency)
{
    // Each id is resolved to a table position or a tax rate once, which spares values() the text
    // comparisons for each document. With the rates 7 and 19, "tax19" matches no table key and
    // takes the rate 19, while "tax" is found in the table.
    for (const QString &id : ids) {
        Column column;
        for (int i = 0; i < int(std::size(getters)); ++i) {
            if (id == QLatin1String(getters[i].first))
                column.getter = i;
        }
        for (const platform::Decimal &rate : taxRates) {
            // A table key wins over a rate. An id that matches neither is still added, so the
            // columns keep the positions of the ids.
            if (column.getter < 0 && id == taxRateColumnId(rate))
                column.rate = rate;
        }
        m_columns.push_back(column);
    }
}

// The row has one entry per id, in the order of the ids. An invalid variant stays in its place
// here, whereas valuesFor() drops the key, because leaving it out would shift the later cells.
QVariantList ColumnsConfigExportHelper::Reader::values(const DocumentSchema &document,
                                                       bool sign) const
{
    const Source source = sourceOf(document, sign, m_defaultCurrency);
    QVariantList row;
    row.reserve(qsizetype(m_columns.size()));
    for (const Column &column : m_columns) {
        if (column.getter >= 0)
            row.append(getters[column.getter].second(source));
        else if (column.rate)
            row.append(rateValue(source, *column.rate));
        else
            row.append(QVariant());
    }
    return row;
}

int ColumnsConfigExportHelper::rowsLackingConversion(
    const std::vector<std::shared_ptr<DocumentSchema>> &documents, const QStringList &ids,
    const QString &defaultCurrency)
{
    // The total depends on its own converted amount, but net and tax depend on the exchange rate,
    // so the two needs are tested separately. Without any of these columns there is nothing to
    // report.
    const bool needsAmount = ids.contains(QLatin1String("amount"));
    const bool needsRate
        = ids.contains(QLatin1String("netNorm")) || ids.contains(QLatin1String("taxNorm"));
    if (!needsAmount && !needsRate)
        return 0;
    int lacking = 0;
    for (const auto &document : documents) {
        // Plain documents, receipts without a gross amount and receipts already in the library's
        // currency are not counted as lacking.
        if (!document || !document->vqReadIsReceipt() || !document->gross()
            || document->vqIsDefaultCurrency(defaultCurrency))
            continue;
        const std::optional<platform::Decimal> rate = document->exchangeRate();
        // A zero or negative rate counts as no rate.
        const bool noRate = !rate || !(*rate > platform::Decimal::zero());
        // A document counts once even if both tests fail for it, as the result is a number of rows
        // and not of empty cells.
        if ((needsAmount && !document->amountNormalized(defaultCurrency)) || (needsRate && noRate))
            ++lacking;
    }
    return lacking;
}

QString ColumnsConfigExportHelper::lackingConversionNote(int rows, const QString &defaultCurrency)
{
    if (rows <= 0)
        return QString();
    // Singular and plural are separate texts because the sentence changes beyond its number.
    const QString text = rows == 1
        ? vqLocalized(
            QStringLiteral("1 document has no conversion into %1: its amounts in %1 are empty."))
        : vqLocalized(QStringLiteral(
            "%2 documents have no conversion into %1: their amounts in %1 are empty."));
    // replace() fills every occurrence, so the currency appears in both places: 3 rows and EUR
    // give "3 documents have no conversion into EUR: their amounts in EUR are empty."
    return QString(text)
        .replace(QStringLiteral("%1"), defaultCurrency)
        .replace(QStringLiteral("%2"), QString::number(rows));
}
