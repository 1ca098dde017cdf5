#pragma once

#include "Javascript/javascript-api.h"

#include <QByteArray>
#include <QVariantMap>
#include <optional>

class DocumentSchema;

// The native side of the e-invoice script ("dump01"): renders e-invoice XML and invoice JSON
// as PDF and reads the invoice embedded in an e-invoice PDF or XML file. The three calls block
// up to 10 seconds, so they are refused on the main thread. Nothing throws.
class JavascriptEInvoiceAPI : public JavascriptApi
{
public:
    JavascriptEInvoiceAPI();

    // The PDF rendering of the e-invoice XML; the document is filled from the invoice's values
    // first.
    std::optional<QByteArray> pdfFromXmlBin(const QByteArray &data, DocumentSchema *doc,
                                            bool skipValues);
    // The PDF rendering of an invoice given as JSON.
    std::optional<QByteArray> pdfFromJson(const QVariantMap &json);
    // Whether the script read the e-invoice (PDF or XML) and the document was filled.
    bool parseEInvoiceBin(const QByteArray &data, DocumentSchema *doc, bool skipValues);

    // Whether the last invoice read was one by which its receiver gets money (a credit note),
    // so that the document's kind follows the invoice rather than its contact.
    bool lastWasCredit() const { return m_lastWasCredit; }

    // The language code of the user's locale ("de"), "en" when it has none.
    static QString languageCode();

protected:
    // Writes the invoice's values into the document (populateDoc); nothing without one.
    virtual void populateDoc(const QVariantMap &info, DocumentSchema *doc, bool skipValues);

private:
    void fill(const QVariantMap &info, DocumentSchema *doc, bool skipValues);

    bool m_lastWasCredit = false;
};
