#pragma once

#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

class DocumentSchema;

// The payment data of a document as the payment methods hand it on, and the hand-off to a
// banking application by URL. Main thread (documents of the main context).

// The IBAN to pay to: the document's own when not empty, else its contact's (which may be
// empty); nothing without document or contact.
std::optional<QString> paymentIban(const std::shared_ptr<DocumentSchema> &document);

// "bank://singlepayment" with name, iban, amount (the formatted gross, "0" for a document with
// a document type) and reason1 to reason4 (reasonLines of the filtered reason).
QString singlePaymentUrl(const DocumentSchema &document, const std::optional<QString> &iban,
                         const std::optional<QString> &filteredReason);

// `baseUrl` with creditorname, iban, amount (plain decimal gross) and, when there is one,
// remittancetext (the reason with line breaks as blanks).
QString transferUrl(const QString &baseUrl, const DocumentSchema &document,
                    const std::optional<QString> &iban,
                    const std::optional<QString> &filteredReason);

// The URL as the log may show it: without its query and fragment, which carry the IBAN, the
// name, the amount and the reason.
QString urlForLog(const QUrl &url);

// Opens `urlText` with the installed application `applicationId`. Answers false, and does
// nothing, when the text is no valid URL or no such application is installed; the started
// application's answer is not awaited.
bool openPaymentUrl(const QString &urlText, const QString &applicationId);
