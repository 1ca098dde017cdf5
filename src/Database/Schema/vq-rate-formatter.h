#pragma once

#include <QString>
#include <optional>

// The number formatter of tax rates. Rate texts key a library's tax-rate list and a
// document's tax details, part of the records' stored form, so every writer of such a key goes
// through vqPercentFormatter.

class VqRateFormatter
{
public:
    enum class Kind {
        // en_US, 0 to 4 fraction digits, no grouping: 19 → "19", 7.25 → "7.25".
        percentText,
    };
    explicit VqRateFormatter(Kind kind) : kind(kind) { }

    // Nothing for a value that is not finite.
    std::optional<QString> stringFromNumber(double value) const;

private:
    Kind kind;
};

// Shared instances, made at first use.
const VqRateFormatter &vqPercentFormatter();

// The percent text that keys a rate in a library's tax-rate list and a document's tax details:
// vqPercentFormatter's text, the rate's own description where it gives none.
QString vqPercentText(double rate);

// The key under which a document stores its tax amount for the rate: the rate in 32-bit
// arithmetic times 10000, rounded half away from zero (19 → "190000", 9.975 → "99750"), in
// ASCII digits in every locale. A rate that is not finite gives the rate's own description.
QString taxRateKey(double rate);

// The description of a 64-bit number the formatters fall back to ("19.0", "nan", "inf").
QString vqNumberDescription(double value);
