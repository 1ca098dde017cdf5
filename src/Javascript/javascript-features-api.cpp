#include "Javascript/javascript-features-api.h"

#include "Database/Schema/settings-schema.h"
#include "Javascript/javascript-native-functions.h"
#include "Javascript/qk-script-library.h"
#include "Libs/Extensions/json-writer.h"
#include "Libs/Extensions/locale-currency.h"
#include "Libs/LoggingCommon/logger.h"
#include "Libs/PDF/smart-found-extraction.h"
#include "Libs/PDF/smart-pdf-document.h"
#include "Platform/PDF/pdf-engine-isolation.h"
#include "Platform/PDF/pdf-page.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace {
// The number of feature pages without a library's settings.
constexpr int defaultFeaturePages = 3;

// A readable dump of a found document for the log, which works where its JSON form does not.
QString describe(const SmartFoundDocument &document)
{
    QStringList parts;
    parts << QStringLiteral("author=") + document.author.value_or(QStringLiteral("-"))
          << QStringLiteral("creator=") + document.creator.value_or(QStringLiteral("-"))
          << QStringLiteral("source=") + document.source.value_or(QStringLiteral("-"))
          << QStringLiteral("text=%1 characters").arg(document.text ? document.text->size() : 0)
          << QStringLiteral("pages=%1").arg(document.pages ? document.pages->size() : 0);
    return QStringLiteral("SmartFoundDocument(") + parts.join(QStringLiteral(", "))
        + QLatin1Char(')');
}

// Whether every number of the value tree is finite: the script gets the document only then,
// as it would through JSON, which has no form for the others.
bool isFiniteTree(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
        return std::isfinite(value.toDouble());
    case QMetaType::QVariantMap: {
        const QVariantMap &map = *static_cast<const QVariantMap *>(value.constData());
        return std::all_of(map.cbegin(), map.cend(), isFiniteTree);
    }
    case QMetaType::QVariantList: {
        const QVariantList &list = *static_cast<const QVariantList *>(value.constData());
        return std::all_of(list.cbegin(), list.cend(), isFiniteTree);
    }
    default:
        return true;
    }
}

// The document as the script reads it: its value tree, which crosses into the engine directly
// (parsing its JSON text there cost several times as much); none (logged under `function`)
// when it has no JSON form.
std::optional<QVariant> documentTree(const SmartFoundDocument &info, const char *function,
                                     const char *separator)
{
    QVariant tree = info.encode();
    if (!isFiniteTree(tree)) {
        vqLog().warning(QStringLiteral("#js %1: JSON encoding failed%2")
                            .arg(QLatin1String(function), QLatin1String(separator))
                        + describe(info));
        return std::nullopt;
    }
    return tree;
}

// The settings the scripts are configured with, read on the settings record's queue; none
// without a library or while it is not ready.
struct FeatureSettings
{
    QList<platform::Decimal> taxRates;
    bool preferMDY = false;
    int featurePages = defaultFeaturePages;
};

std::optional<FeatureSettings> featureSettings(const QKScriptLibrary *library)
{
    const std::shared_ptr<SettingsSchema> settings
        = library ? library->safeSettingsShare() : nullptr;
    if (!settings)
        return std::nullopt;
    FeatureSettings values;
    const auto read = [&] {
        values.taxRates = settings->vqTaxRatesList();
        values.preferMDY = settings->sFeatureDateFormatMDY();
        values.featurePages = settings->vqFeaturePages();
    };
    if (platform::ManagedObjectContext *context = settings->managedObjectContext())
        context->performAndWait(read);
    else
        read();
    return values;
}

bool isTrue(const QVariant &value)
{
    return value.typeId() == QMetaType::Bool && value.toBool();
}

QVariantMap featureConfigurationOf(const QKScriptLibrary *library,
                                   const std::optional<FeatureSettings> &settings)
{
    const QString currency = library ? library->currency() : vqLocaleCurrencyCode();
    QVariantList rates;
    if (settings) {
        for (const platform::Decimal &rate : settings->taxRates)
            rates.append(QVariant::fromValue(rate));
    }
    return {
        {QStringLiteral("taxRates"), rates},
        {QStringLiteral("currency"), currency},
        {QStringLiteral("preferMDY"), settings && settings->preferMDY},
        {QStringLiteral("maxPages"),
         settings ? QVariant(settings->featurePages) : QVariant::fromValue(nullptr)},
        {QStringLiteral("debug"), vqDebugEnabled()},
    };
}

std::optional<SmartFoundDocument>
foundDocumentOfPages(const QByteArray &data, const std::optional<FeatureSettings> &settings)
{
    const int pages = settings ? settings->featurePages : defaultFeaturePages;
    // The document lives and dies here, so it is read on this thread's engine alone: import
    // threads reading side by side would otherwise wait for each other's every allocation.
    const platform::PDFEngineIsolation isolation;
    const std::unique_ptr<SmartPDFDocument> document = SmartPDFDocument::fromData(data);
    if (!document)
        return std::nullopt;
    return extractFoundDocument(*document, pages);
}
} // namespace

JavascriptFeaturesAPI::JavascriptFeaturesAPI()
    : JavascriptApi(QStringLiteral("dump02"), QStringLiteral("js-features"))
{
    for (const auto &[name, function] : recogniserFunctions())
        setNativeFunction(name, function);
}

QVariantMap JavascriptFeaturesAPI::featureConfiguration(const QKScriptLibrary *library)
{
    return featureConfigurationOf(library, featureSettings(library));
}

QVariantMap JavascriptFeaturesAPI::foundConfiguration(const QKScriptLibrary *library)
{
    const std::optional<FeatureSettings> settings = featureSettings(library);
    return {
        {QStringLiteral("preferMDY"), settings && settings->preferMDY},
        {QStringLiteral("debug"), vqDebugEnabled()},
    };
}

std::optional<QVariantMap> JavascriptFeaturesAPI::parseFeatures(const SmartFoundDocument &info,
                                                                const QKScriptLibrary *library)
{
    return parseFeatures(info, featureConfiguration(library));
}

std::optional<QVariantMap> JavascriptFeaturesAPI::parseFeatures(const SmartFoundDocument &info,
                                                                const QVariantMap &configuration)
{
    const std::optional<QVariant> document = documentTree(info, "parseFeatures", ". ");
    if (!document)
        return std::nullopt;
    if (vqDebugEnabled()) {
        vqLog().debug(QStringLiteral("#js parseFeatures Config: ") + vqJSONString(configuration));
        vqLog().debug(QStringLiteral("#js parseFeatures JSON SmartFoundDocument: ")
                      + vqJSONString(*document));
    }
    const std::optional<QVariantMap> result = call(methodName, {*document, configuration});
    vqLog().info(QStringLiteral("#js parseFeatures JSON result: ")
                 + (result ? vqJSONString(*result) : QStringLiteral("null")));
    return result;
}

std::optional<SmartFoundDocument>
JavascriptFeaturesAPI::foundDocumentForPDF(const QByteArray &data, const QKScriptLibrary *library)
{
    return foundDocumentOfPages(data, featureSettings(library));
}

std::optional<QVariantMap>
JavascriptFeaturesAPI::parseFeaturesForImport(const QByteArray &data,
                                              const QKScriptLibrary *library)
{
    if (data.isEmpty()) {
        vqLog().warning(QStringLiteral("#js parseFeaturesForImport: Input data is empty"));
        return std::nullopt;
    }
    std::optional<SmartFoundDocument> document;
    QVariantMap configuration;
    try {
        // The settings are read once for the pages and the script. Only that read waits for
        // the settings record's queue (the main thread, busy with the batch's saves); the PDF
        // is read here, each thread with a MuPDF context of its own.
        const std::optional<FeatureSettings> settings = featureSettings(library);
        configuration = featureConfigurationOf(library, settings);
        document = foundDocumentOfPages(data, settings);
    } catch (const std::exception &error) {
        vqLog().warning(QStringLiteral("#js parseFeaturesForImport: ")
                        + QString::fromUtf8(error.what()));
    }
    if (!document) {
        vqLog().warning(QStringLiteral(
            "#js parseFeaturesForImport: Failed to extract SmartFoundDocument from PDF data"));
        return std::nullopt;
    }
    if (document->text && document->text->trimmed().isEmpty()) {
        vqLog().info(
            QStringLiteral("#js parseFeaturesForImport: PDF text is empty after trimming"));
        return std::nullopt;
    }
    const std::optional<QVariantMap> result = parseFeatures(*document, configuration);
    const QVariant info = result ? result->value(QStringLiteral("info")) : QVariant();
    if (!result || !isTrue(result->value(QStringLiteral("success")))
        || info.typeId() != QMetaType::QVariantMap) {
        vqLog().warning(QStringLiteral(
            "#js parseFeaturesForImport: parseFeatures returned nil or success is false"));
        return std::nullopt;
    }
    QVariantMap features = info.toMap();
    features.insert(QStringLiteral("text"), document->text.value_or(QString()));
    return features;
}

std::optional<QVariantMap> JavascriptFeaturesAPI::parseFound(const SmartFoundDocument &info,
                                                             const QKScriptLibrary *library)
{
    const std::optional<QVariant> document = documentTree(info, "parseFound", " ");
    if (!document)
        return std::nullopt;
    return call(methodName2, {*document, foundConfiguration(library)});
}

std::optional<QVariantMap>
JavascriptFeaturesAPI::parseFeaturesFromPdfPage(const platform::PDFPage *page,
                                                const QKScriptLibrary *library)
{
    if (!page)
        return std::nullopt;
    SmartFoundDocument document;
    document.pages = QList<SmartFoundPage> {extractFoundWords(*page)};
    std::optional<QVariantMap> result = parseFound(document, library);
    if (!result || !isTrue(result->value(QStringLiteral("success"))))
        return std::nullopt;
    return result;
}
