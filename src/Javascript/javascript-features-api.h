#pragma once

#include "Javascript/javascript-api.h"
#include "Libs/PDF/smart-found.h"

#include <QVariantMap>
#include <optional>

class QKScriptLibrary;
namespace platform {
class PDFPage;
}

// The native side of the feature script ("dump02"): turns a PDF, a found document or one page
// into the found document and configuration of the script's two entry functions, calls them
// and shapes their results. Nothing throws; failures give none with a log line. Each use makes a
// new object (a fresh script context) on the thread that uses it.
class JavascriptFeaturesAPI : public JavascriptApi
{
public:
    JavascriptFeaturesAPI();

    const QString methodName = QStringLiteral("hostParseFeatures");
    const QString methodName2 = QStringLiteral("hostParseFound");

    // The script's answer to hostParseFeatures, unchecked: with the library's configuration,
    // or with one already read.
    std::optional<QVariantMap> parseFeatures(const SmartFoundDocument &info,
                                             const QKScriptLibrary *library);
    std::optional<QVariantMap> parseFeatures(const SmartFoundDocument &info,
                                             const QVariantMap &configuration);
    // The "info" of a successful recognition of the first feature pages of the PDF, with the
    // PDF's text under "text". Any thread; the PDF is read on the calling thread.
    std::optional<QVariantMap> parseFeaturesForImport(const QByteArray &data,
                                                      const QKScriptLibrary *library);
    // The script's answer to hostParseFound, unchecked.
    std::optional<QVariantMap> parseFound(const SmartFoundDocument &info,
                                          const QKScriptLibrary *library);
    // hostParseFound of a found document of this one page, when its "success" is true.
    std::optional<QVariantMap> parseFeaturesFromPdfPage(const platform::PDFPage *page,
                                                        const QKScriptLibrary *library);

    // The two configurations handed to the script.
    static QVariantMap featureConfiguration(const QKScriptLibrary *library);
    static QVariantMap foundConfiguration(const QKScriptLibrary *library);

    // The found document of the PDF bytes (the words of the library's feature pages, the text
    // of all pages); none when the bytes are no PDF. Any thread.
    static std::optional<SmartFoundDocument> foundDocumentForPDF(const QByteArray &data,
                                                                 const QKScriptLibrary *library);
};
