/*
 * Holds the static IBAN format table and its two read accessors, one handing out the whole table
 * and one looking up a single row. The data is constexpr with static storage, so the returned span
 * and pointers stay valid for the whole run, and concurrent readers need no lock. In every row the
 * length is 4 (country code and check digits) plus the sum of the group counts, and both parts
 * must change together: AD has F04F04A12, so 4 + 4 + 4 + 12 = 24.
 */
#include "Import/Analyze/iban-countries.h"

#include <array>

namespace {
// The size must equal the number of rows. A surplus row does not compile, while a missing one
// leaves a zeroed entry whose null code pointer a walk over the table would meet. The rows are not
// sorted throughout (AO follows XK), so a binary search would miss entries.
constexpr std::array<IbanCountry, 84> countries {{
    {u"AD", 24, u"F04F04A12"},
    {u"AE", 23, u"F03F16"},
    {u"AL", 28, u"F08A16"},
    {u"AT", 20, u"F05F11"},
    {u"AZ", 28, u"U04A20"},
    {u"BA", 20, u"F03F03F08F02"},
    {u"BE", 16, u"F03F07F02"},
    {u"BG", 22, u"U04F04F02A08"},
    {u"BH", 22, u"U04A14"},
    {u"BR", 29, u"F08F05F10U01A01"},
    {u"CH", 21, u"F05A12"},
    {u"CR", 21, u"F03F14"},
    {u"CY", 28, u"F03F05A16"},
    {u"CZ", 24, u"F04F06F10"},
    {u"DE", 22, u"F08F10"},
    {u"DK", 18, u"F04F09F01"},
    {u"DO", 28, u"U04F20"},
    {u"EE", 20, u"F02F02F11F01"},
    {u"ES", 24, u"F04F04F01F01F10"},
    {u"FI", 18, u"F06F07F01"},
    {u"FO", 18, u"F04F09F01"},
    {u"FR", 27, u"F05F05A11F02"},
    {u"GB", 22, u"U04F06F08"},
    {u"GE", 22, u"U02F16"},
    {u"GI", 23, u"U04A15"},
    {u"GL", 18, u"F04F09F01"},
    {u"GR", 27, u"F03F04A16"},
    {u"GT", 28, u"A04A20"},
    {u"HR", 21, u"F07F10"},
    {u"HU", 28, u"F03F04F01F15F01"},
    {u"IE", 22, u"U04F06F08"},
    {u"IL", 23, u"F03F03F13"},
    {u"IS", 26, u"F04F02F06F10"},
    {u"IT", 27, u"U01F05F05A12"},
    {u"KW", 30, u"U04A22"},
    {u"KZ", 20, u"F03A13"},
    {u"LB", 28, u"F04A20"},
    {u"LC", 32, u"U04F24"},
    {u"LI", 21, u"F05A12"},
    {u"LT", 20, u"F05F11"},
    {u"LU", 20, u"F03A13"},
    {u"LV", 21, u"U04A13"},
    {u"MC", 27, u"F05F05A11F02"},
    {u"MD", 24, u"U02A18"},
    {u"ME", 22, u"F03F13F02"},
    {u"MK", 19, u"F03A10F02"},
    {u"MR", 27, u"F05F05F11F02"},
    {u"MT", 31, u"U04F05A18"},
    {u"MU", 30, u"U04F02F02F12F03U03"},
    {u"NL", 18, u"U04F10"},
    {u"NO", 15, u"F04F06F01"},
    {u"PK", 24, u"U04A16"},
    {u"PL", 28, u"F08F16"},
    {u"PS", 29, u"U04A21"},
    {u"PT", 25, u"F04F04F11F02"},
    {u"RO", 24, u"U04A16"},
    {u"RS", 22, u"F03F13F02"},
    {u"SA", 24, u"F02A18"},
    {u"SE", 24, u"F03F16F01"},
    {u"SI", 19, u"F05F08F02"},
    {u"SK", 24, u"F04F06F10"},
    {u"SM", 27, u"U01F05F05A12"},
    {u"ST", 25, u"F08F11F02"},
    {u"TL", 23, u"F03F14F02"},
    {u"TN", 24, u"F02F03F13F02"},
    {u"TR", 26, u"F05F01A16"},
    {u"VG", 24, u"U04F16"},
    {u"XK", 20, u"F04F10F02"},
    {u"AO", 25, u"F21"},
    {u"BF", 27, u"F23"},
    {u"BI", 16, u"F12"},
    {u"BJ", 28, u"F24"},
    {u"CI", 28, u"U01F23"},
    {u"CM", 27, u"F23"},
    {u"CV", 25, u"F21"},
    {u"DZ", 24, u"F20"},
    {u"IR", 26, u"F22"},
    {u"JO", 30, u"A04F22"},
    {u"MG", 27, u"F23"},
    {u"ML", 28, u"U01F23"},
    {u"MZ", 25, u"F21"},
    {u"QA", 29, u"U04A21"},
    {u"SN", 28, u"U01F23"},
    {u"UA", 29, u"F25"},
}};
} // namespace

std::span<const IbanCountry> ibanCountries()
{
    return countries;
}

const IbanCountry *ibanCountry(QStringView code)
{
    // The comparison is exact and case-sensitive: "DE" finds its row, while "de" or an empty code
    // runs through to null.
    for (const IbanCountry &country : countries) {
        if (code == QStringView(country.code))
            return &country;
    }
    return nullptr;
}
