#pragma once

#include "Platform/Foundation/decimal.h"

#include <QString>
#include <optional>

class DocumentSchema;

// What the EPC rules for a SEPA credit transfer allow, shared by the transfer file and the
// payment code, so that both write the same account and the same amount for a document.
namespace sepa {

// An IBAN as typed or printed ("de89 3704 0044 …") in its electronic form: white space
// removed, letters upper case. Whether it is a valid IBAN is `isIban`'s question.
QString compactIban(const QString &iban);

// Whether `iban` (compact) has an IBAN's form: country letters, check digits and up to 30
// letters or digits.
bool isIban(const QString &iban);

// A BIC typed with blanks or in lower case in its compact upper-case form.
QString compactBic(const QString &bic);
bool isBic(const QString &bic);

// Why a document's amount cannot be transferred.
enum class AmountProblem {
    none,
    notPositive, // no gross, zero after rounding to cents, or a credit note's negative gross
    tooLarge, // above 999,999,999.99
    notEuro, // the SEPA scheme moves euro only
};

// The gross in cents (rounded as every amount that leaves the program), or nothing.
std::optional<platform::Decimal> roundedGross(const DocumentSchema &document);

// Whether the document's gross can be sent as a SEPA credit transfer.
AmountProblem amountProblem(const DocumentSchema &document);

// `text` as an ISO 20022 text field holds it: characters XML cannot carry dropped, line breaks
// and tabs as blanks, runs of blanks as one, at most `limit` characters (counted as the schema
// counts them: code points, never half a pair).
QString fieldText(const QString &text, qsizetype limit);

// The EPC limit of a name (creditor, debitor) and of an unstructured reason.
inline constexpr qsizetype nameLength = 70;
inline constexpr qsizetype reasonLength = 140;

} // namespace sepa
