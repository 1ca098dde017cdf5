#pragma once

#include <QImage>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <optional>

class DocumentSchema;

// The SEPA QR code of a document: the payment object below, handed as a value to the
// generator function of the script resource "qrcode.js", which answers the image as a data:
// URL. A fresh script context serves each code.
namespace sepaqr {

// currency, amount (the gross in cents; empty without gross or at 0.00, so that the payer
// types it), recipient ("NOTPROVIDED" without contact, at most 70 characters), bic (always
// empty), iban (compact, upper case), and reason (filtered, at most 69 characters, empty when
// nothing).
QVariantMap paymentObject(const DocumentSchema &document, const QString &iban,
                          const std::optional<QString> &reason);

// Why the document gets no payment code, for the user; nothing when it gets one. The code
// moves euro from the payer: a credit note (money to receive), a document in another currency
// or an amount beyond the code's range has none.
std::optional<QString> refusal(const DocumentSchema &document);

// The generator's answer for the payment, or nothing when the script is missing, fails or
// answers no text.
std::optional<QString> generatedImageUrl(const QVariantMap &payment);

// The image of a "data:image/…" URL; a null image for any other URL (the code's image is never
// fetched from a file or the network) or undecodable data.
QImage imageFromDataUrl(const QString &url);

} // namespace sepaqr
