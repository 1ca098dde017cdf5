/*
 * Answers one shared, unchanging list of currency codes, which is built on the first call and
 * handed out by reference from then on. Callers get the same object each time, so the strings are
 * not built again.
 */
#include "Database/Create/currency-codes.h"

// The reference stays good until static objects are destroyed at program exit, since the list is a
// static local of this function. Being const, it cannot be changed by a caller.
const QStringList &currencyCodes()
{
    // C++ makes the first build of a local static thread-safe, so concurrent first calls see a
    // complete list. Nothing sorts the codes at run time: a new one goes to its alphabetical place
    // by hand, as "DOGE" sits between "DKK" and "DOP". "DASH" and "DOGE" have four letters, so
    // code that uses the list cannot assume a length of three.
    static const QStringList codes {
        "ADP", "AED",  "AFA", "AFN", "ALK", "ALL", "AMD",  "ANG", "AOA", "AOK", "AON", "AOR", "ARA",
        "ARL", "ARM",  "ARP", "ARS", "ATS", "AUD", "AWG",  "AZM", "AZN", "BAD", "BAM", "BAN", "BBD",
        "BDT", "BEC",  "BEF", "BEL", "BGL", "BGM", "BGN",  "BGO", "BHD", "BIF", "BMD", "BND", "BOB",
        "BOL", "BOP",  "BOV", "BRB", "BRC", "BRE", "BRL",  "BRN", "BRR", "BRZ", "BSD", "BTC", "BTN",
        "BTS", "BUK",  "BWP", "BYB", "BYN", "BYR", "BZD",  "CAD", "CDF", "CHF", "CHW", "CLE", "CLF",
        "CLP", "CNH",  "CNX", "CNY", "COP", "COU", "CRC",  "CSD", "CSK", "CUC", "CUP", "CVE", "CYP",
        "CZK", "DASH", "DDM", "DEM", "DJF", "DKK", "DOGE", "DOP", "DZD", "EAC", "ECS", "ECV", "EEK",
        "EGP", "EMC",  "EQE", "ERN", "ESA", "ESB", "ESP",  "ETB", "ETH", "EUR", "FCT", "FIM", "FJD",
        "FKP", "FRF",  "FTC", "GBP", "GEK", "GEL", "GHC",  "GHS", "GIP", "GMD", "GNF", "GNS", "GQE",
        "GRD", "GTQ",  "GWE", "GWP", "GYD", "HKD", "HNL",  "HRD", "HRK", "HTG", "HUF", "IDR", "IEP",
        "ILP", "ILR",  "ILS", "INR", "IQD", "IRR", "ISJ",  "ISK", "ITL", "JMD", "JOD", "JPY", "KES",
        "KGS", "KHR",  "KMF", "KPW", "KRH", "KRO", "KRW",  "KWD", "KYD", "KZT", "LAK", "LBP", "LKR",
        "LRD", "LSL",  "LSM", "LTC", "LTL", "LTT", "LUC",  "LUF", "LUL", "LVL", "LVR", "LYD", "MAD",
        "MAF", "MCF",  "MDC", "MDL", "MGA", "MGF", "MKD",  "MKN", "MLF", "MMK", "MNT", "MOP", "MRO",
        "MRU", "MTL",  "MTP", "MUR", "MVP", "MVR", "MWK",  "MXN", "MXP", "MXV", "MYR", "MZE", "MZM",
        "MZN", "NAD",  "NGN", "NIC", "NIO", "NLG", "NMC",  "NOK", "NPR", "NVC", "NXT", "NZD", "OMR",
        "PAB", "PEI",  "PEN", "PES", "PGK", "PHP", "PKR",  "PLN", "PLZ", "PPC", "PTE", "PYG", "QAR",
        "RHD", "ROL",  "RON", "RSD", "RUB", "RUR", "RWF",  "SAR", "SBD", "SCR", "SDD", "SDG", "SDP",
        "SEK", "SGD",  "SHP", "SIT", "SKK", "SLL", "SOS",  "SRD", "SRG", "SSP", "STD", "STN", "STR",
        "SUR", "SVC",  "SYP", "SZL", "THB", "TJR", "TJS",  "TMM", "TMT", "TND", "TOP", "TPE", "TRL",
        "TRY", "TTD",  "TWD", "TZS", "UAH", "UAK", "UGS",  "UGX", "USD", "USN", "USS", "UYI", "UYP",
        "UYU", "UZS",  "VEB", "VEF", "VND", "VNN", "VTC",  "VUV", "WST", "XAF", "XAG", "XAU", "XBA",
        "XBB", "XBC",  "XBD", "XCD", "XDR", "XEU", "XFO",  "XFU", "XMR", "XOF", "XPD", "XPF", "XPM",
        "XPT", "XRE",  "XRP", "XSU", "XTS", "XUA", "XXX",  "YDD", "YER", "YUD", "YUM", "YUN", "YUR",
        "ZAL", "ZAR",  "ZMK", "ZMW", "ZRN", "ZRZ", "ZWD",  "ZWL", "ZWR"};
    return codes;
}
