/*
 * Has the script make PDFs from e-invoice XML or JSON and read invoice data out of PDFs, and fills
 * a document from the result. Binary input is put into the data registry under a fresh identifier,
 * passed to the script as a data object, and removed again after the blocking call. Each call
 * waits for the script, so it gives nothing on the main thread. The two methods that take binary
 * input also record whether the last result was a credit.
 */
#include "Javascript/javascript-einvoice-api.h"

#include "Import/Analyze/populate-doc.h"
#include "Javascript/data-registry.h"
#include "Javascript/javascript-native-functions.h"
#include "Libs/Extensions/json-writer.h"
#include "Libs/Extensions/uid.h"
#include "Libs/LoggingCommon/logger.h"

#include <QLocale>

namespace {
// The PDF of a result's "pdfData"; none when it is missing, no text or no valid base64.
std::optional<QByteArray> pdfOf(const std::optional<QVariantMap> &result)
{
    if (!result)
        return std::nullopt;
    const QVariant value = result->value(QStringLiteral("pdfData"));
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    // Without the abort option Qt skips invalid characters and would give damaged bytes instead of
    // a failure. An empty text is valid and decodes to an empty array.
    const auto decoded = QByteArray::fromBase64Encoding(value.toString().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

bool hasPdfText(const std::optional<QVariantMap> &result)
{
    // Tests only that the text is there, not that it decodes; pdfFromXmlBin() uses it to decide
    // whether to fill the document.
    return result && result->value(QStringLiteral("pdfData")).typeId() == QMetaType::QString;
}
} // namespace

JavascriptEInvoiceAPI::JavascriptEInvoiceAPI()
    : JavascriptApi(QStringLiteral("dump01"), QStringLiteral("js-einvoice"))
{
    // The base constructor has already evaluated the script, so these functions are there for
    // later calls but not for the script's top-level code.
    for (const auto &[name, function] : eInvoiceFunctions())
        setNativeFunction(name, function);
}

QString JavascriptEInvoiceAPI::languageCode()
{
    // A locale name such as "de_DE" gives "de"; the "C" locale, which names no language, gives
    // "en".
    const QString name = QLocale().name();
    const QString language = name.section(QLatin1Char('_'), 0, 0);
    return language.isEmpty() || language == QLatin1String("C") ? QStringLiteral("en") : language;
}

void JavascriptEInvoiceAPI::populateDoc(const QVariantMap &info, DocumentSchema *doc,
                                        bool skipValues)
{
    // A null document is allowed and skips the filling. The leading :: selects the free function
    // instead of this method.
    if (doc)
        ::populateDoc(info, *doc, skipValues, PopulateSource::eInvoice);
}

void JavascriptEInvoiceAPI::fill(const QVariantMap &info, DocumentSchema *doc, bool skipValues)
{
    // The credit flag is set even without a document, but stays false when values are skipped.
    m_lastWasCredit = !skipValues && info.value(QStringLiteral("credit")).toBool();
    populateDoc(info, doc, skipValues);
}

std::optional<QByteArray> JavascriptEInvoiceAPI::pdfFromXmlBin(const QByteArray &data,
                                                               DocumentSchema *doc, bool skipValues)
{
    // Reset before the early returns, so that a failed call does not leave the flag of the
    // previous one.
    m_lastWasCredit = false;
    vqLog().info(
        QStringLiteral("#js Generating PDF from XML of size %1 characters").arg(data.size()));
    if (data.isEmpty()) {
        vqLog().warning(QStringLiteral("#js Empty XML data provided"));
        return std::nullopt;
    }
    const QString language = languageCode();
    // A new identifier for each call keeps calls from different objects apart in the shared
    // registry.
    const QString identifier = vqUUID();
    const platform::JSValue object = createNativeDataObject(data, identifier);
    if (!object.isValid()) {
        // The bytes are stored before the object is made, so they must be removed on this path
        // too.
        DataRegistry::shared().remove(identifier);
        vqLog().warning(QStringLiteral("#js Failed to create native XML object"));
        return std::nullopt;
    }
    const std::optional<QVariantMap> result = callBlockingReturningObject(
        QStringLiteral("hostAsyncPdfFromXmlBin"), {QVariant::fromValue(object), language});
    // Removed whatever the outcome, also after a timeout; otherwise the bytes would stay in the
    // process-wide registry.
    DataRegistry::shared().remove(identifier);
    if (!hasPdfText(result))
        return std::nullopt;
    // The document is filled before the PDF text is decoded, so it can be filled even when the
    // answer is none.
    fill(*result, doc, skipValues);
    return pdfOf(result);
}

std::optional<QByteArray> JavascriptEInvoiceAPI::pdfFromJson(const QVariantMap &json)
{
    vqLog().info(QStringLiteral("#js Generating PDF from JSON with keys: ")
                 + json.keys().join(QStringLiteral(", ")));
    if (json.isEmpty()) {
        vqLog().warning(QStringLiteral("#js Empty JSON provided for PDF generation"));
        return std::nullopt;
    }
    // This way fills no document and leaves the credit flag as it was.
    return pdfOf(callBlockingReturningObject(QStringLiteral("hostAsyncPdfFromJson"),
                                             {json, languageCode()}));
}

bool JavascriptEInvoiceAPI::parseEInvoiceBin(const QByteArray &data, DocumentSchema *doc,
                                             bool skipValues)
{
    m_lastWasCredit = false;
    vqLog().info(
        QStringLiteral("#js Parsing e-invoice binary data of size %1 bytes").arg(data.size()));
    if (data.isEmpty()) {
        vqLog().warning(QStringLiteral("#js Empty data provided for e-invoice parsing"));
        return false;
    }
    const QString identifier = vqUUID();
    const platform::JSValue object = createNativeDataObject(data, identifier);
    if (!object.isValid()) {
        DataRegistry::shared().remove(identifier);
        vqLog().warning(QStringLiteral("#js Failed to create native data object"));
        return false;
    }
    const std::optional<QVariantMap> result = callBlockingReturningObject(
        QStringLiteral("hostAsyncParseZugferdPdfBin"), {QVariant::fromValue(object)});
    DataRegistry::shared().remove(identifier);
    if (!result) {
        vqLog().warning(QStringLiteral("#js Parsing e-invoice binary data failed"));
        return false;
    }
    // A PDF without invoice data is an ordinary answer, so it is logged as information and not as
    // a warning. A missing "none" entry reads as false.
    if (result->value(QStringLiteral("none")).toBool()) {
        vqLog().info(QStringLiteral("#js The PDF carries no e-invoice XML"));
        return false;
    }
    vqLog().info(QStringLiteral("#js Successfully parsed e-invoice binary data. result=")
                 + vqJSONString(*result));
    fill(*result, doc, skipValues);
    return true;
}
