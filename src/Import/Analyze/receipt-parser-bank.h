#pragma once

#include "Platform/Foundation/text-range.h"

#include <QList>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

// Finds IBANs in a text and checks IBAN texts (ISO 13616 formats by country, ISO 7064 MOD 97-10
// check digits). Stateless; the country table and the expression are shared read-only.
class QKReceiptParserBank
{
public:
    // Called for every candidate, valid or not; the last three are always empty.
    using Block = std::function<void(const QString &text, platform::TextRange range,
                                     const QString &iban, const std::optional<QString> &bic,
                                     const QString &account, const QString &bnc)>;

    // Whether the text is a valid IBAN. Every character other than ASCII letters and digits is
    // ignored and letters count as upper case; then the country code must be known, and
    // length, BBAN structure and check digits must fit.
    static bool validateIBAN(const QString &text);

    // One dictionary per valid IBAN in text order: "iban" (the match without its white space,
    // case kept), "account" and "bnc" (empty texts), "valid" (1) and "range" ("{location,
    // length}" of the match). White space, line breaks included, may stand between any two
    // characters of an IBAN; nothing needs to separate it from its neighbours.
    static QList<QVariantMap> findBankInfoInText(const QString &text, const Block &block = {});
};
