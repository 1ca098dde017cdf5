#include "Export/columns-config-export-helper.h"

#include "Database/Schema/document-schema.h"
#include "Database/Schema/settings-schema.h"
#include "Export/column-config.h"
#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/localization.h"

namespace {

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

QList<platform::Decimal> ratesOfLibraryOf(const DocumentSchema &document)
{
    const auto library = std::dynamic_pointer_cast<QKFolvaraLibrary>(document.vqLibrary());
    if (!library)
        return {};
    const auto shared = library->settingsShare();
    return shared ? shared->vqTaxRatesList() : QList<platform::Decimal>();
}

} // namespace

QVariantMap ColumnsConfigExportHelper::valuesFor(const DocumentSchema &document, bool sign)
{
    return valuesFor(document, sign, ratesOfLibraryOf(document));
}

QVariantMap ColumnsConfigExportHelper::valuesFor(const DocumentSchema &document, bool sign,
                                                 const QList<platform::Decimal> &taxRates)
{
    const bool receipt = document.vqReadIsReceipt();
    const bool foreign = receipt && !document.vqIsDefaultCurrency();
    QVariantMap values {
        {QStringLiteral("type"), QStringLiteral("row")},
        {QStringLiteral("id"), text(document.uid())},
        {QStringLiteral("reference"), text(document.name())},
        {QStringLiteral("title"), text(document.title())},
        {QStringLiteral("date"), text(document.dateString())},
        {QStringLiteral("note"), text(document.notes())},
        {QStringLiteral("provider"), text(document.vqContactTitle())},
        {QStringLiteral("category"), text(document.vqCategoryTitle())},
        {QStringLiteral("tags"), document.vqTagsAsCommaSeparatedString()},
        {QStringLiteral("tax"), decimalValue(sign ? document.signedTax() : document.vqReadTax())},
        {QStringLiteral("gross"), decimalValue(sign ? document.signedGross() : document.vqGross())},
        {QStringLiteral("currency"), text(document.vqReadCurrencyCode())},
        {QStringLiteral("taxNorm"),
         decimalValue(sign ? document.signedTaxNormalized() : document.taxNormalized())},
        {QStringLiteral("netNorm"),
         decimalValue(sign ? document.signedNetNormalized() : document.vqNetNormalized())},
        {QStringLiteral("amount"),
         decimalValue(sign ? document.signedAmountNormalized() : document.amountNormalized())},
        {QStringLiteral("filename"), document.promisedFileName()},
    };
    const auto rate = document.exchangeRate();
    values.insert(QStringLiteral("exchangeRate"), foreign && rate ? rate->toString() : QString());
    const auto rateDate = document.exchangeRateDate();
    values.insert(QStringLiteral("exchangeRateDate"),
                  foreign && rateDate
                      ? rateDate->toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                          + QStringLiteral(" +0000")
                      : QString());
    const auto paid = document.vqPaymentDate();
    values.insert(QStringLiteral("paid"), paid ? QVariant(*paid) : QVariant(QString()));

    const QString kind = !receipt ? QStringLiteral("export.doctype.document")
        : document.vqIsCredit()   ? QStringLiteral("export.doctype.credit")
                                  : QStringLiteral("export.doctype.debit");
    const QString kindText = vqLocalized(kind);
    if (!kindText.isEmpty())
        values.insert(QStringLiteral("credit"), kindText);

    for (const platform::Decimal &taxRate : taxRates) {
        const QString key = taxRateColumnId(taxRate);
        if (!receipt) {
            values.insert(key, QString());
            continue;
        }
        if (const auto tax = document.taxForRate(taxRate.toDouble(), sign))
            values.insert(key, QVariant::fromValue(*tax));
    }
    return values;
}
