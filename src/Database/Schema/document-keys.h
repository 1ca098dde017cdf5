#pragma once

#include <QStringView>
#include <QVariant>
#include <optional>

class DocumentSchema;

// The computed properties of documents by key, as bindings, observers and exports read and
// write them ("vqNet", "grossString", "vqContactTitle", "setVqDocType" as key "vqDocType"):
// values are a Decimal, a text, a date, a Boolean or an integer, nothing as an invalid
// QVariant. Nothing for a key that is not one of them; writing a read-only key is refused.
std::optional<QVariant> vqDocumentComputedValue(const DocumentSchema &document, QStringView key);
// True when the key is a writable computed property; the value was then written.
bool vqSetDocumentComputedValue(DocumentSchema &document, QStringView key, const QVariant &value);
bool vqIsDocumentComputedKey(QStringView key);
