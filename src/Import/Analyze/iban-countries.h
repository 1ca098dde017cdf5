#pragma once

#include <QStringView>
#include <span>

// The IBAN formats by country (ISO 13616): total length and the structure of the BBAN, the
// part after country code and check digits. A structure is a sequence of groups of a letter
// and a two-digit count: F that many digits, U upper-case letters, A letters or digits.
struct IbanCountry
{
    const char16_t *code;
    int length;
    const char16_t *structure;
};

// The 84 countries, in the order of the table.
std::span<const IbanCountry> ibanCountries();
// The country of a two-letter code; null when there is none.
const IbanCountry *ibanCountry(QStringView code);
