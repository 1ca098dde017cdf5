// Currency marks in text: symbols, ISO codes and names, each mapped to its ISO 4217 code.

const dollarCurrencies = ['USD', 'AUD', 'CAD', 'NZD', 'HKD', 'SGD', 'MXN', 'TWD'];

const codes = ['EUR', 'USD', 'GBP', 'CHF', 'PLN', 'CZK', 'HUF', 'SEK', 'NOK', 'DKK', 'INR',
               'JPY', 'CNY', 'CAD', 'AUD', 'NZD', 'HKD', 'SGD', 'ZAR', 'BRL', 'MXN', 'TRY',
               'RON', 'BGN', 'ILS', 'AED', 'SAR', 'ISK', 'THB', 'KRW', 'TWD'];

// [pattern text, code]; "$" stands for the configured currency when that is a dollar.
const marks = [
    ['€', 'EUR'], ['£', 'GBP'], ['¥', 'JPY'], ['₹', 'INR'], ['₺', 'TRY'], ['₽', 'RUB'],
    ['zł', 'PLN'], ['Kč', 'CZK'], ['Ft', 'HUF'], ['Rs\\.?', 'INR'], ['US\\$', 'USD'],
    ['A\\$', 'AUD'], ['C\\$', 'CAD'], ['\\$', '$'], ['SFr\\.?', 'CHF'], ['Fr\\.', 'CHF'],
    ['euros?', 'EUR'], ['US Dollars?', 'USD'], ['dollars?', '$'], ['złotych', 'PLN'],
    ['rupees?', 'INR'],
];

const pattern = new RegExp('(^|[^A-Za-z])(' + codes.join('|') + '|'
                           + marks.map(m => m[0]).join('|') + ')(?![A-Za-z])', 'gi');

// Each mark as a pattern of the whole found text, made once.
const wholeMarks = marks.map(([text, code]) => [new RegExp('^(?:' + text + ')$', 'i'), code]);

function codeOf(found, configured) {
    const upper = found.toUpperCase();
    if (codes.indexOf(upper) >= 0 && found === upper)
        return upper;
    for (const [whole, code] of wholeMarks) {
        if (whole.test(found)) {
            if (code !== '$')
                return code;
            return dollarCurrencies.indexOf(configured) >= 0 ? configured : 'USD';
        }
    }
    return null; // a code written in lower case is a word
}

// Every currency mark of the text: {index, length, code}.
export function findCurrencies(text, configured) {
    const result = [];
    pattern.lastIndex = 0;
    let m;
    while ((m = pattern.exec(text)) !== null) {
        const code = codeOf(m[2], configured);
        if (code)
            result.push({index: m.index + m[1].length, length: m[2].length, code});
        if (m[0].length === 0)
            pattern.lastIndex++;
    }
    return result;
}

// The code found most often; on a tie the one found first.
export function mainCurrency(found) {
    const counts = {};
    let best = null;
    for (const {code} of found) {
        counts[code] = (counts[code] || 0) + 1;
        if (best === null || counts[code] > counts[best])
            best = code;
    }
    return best;
}

// Where a document names no currency at all, the country it speaks of: words of addresses and
// tax identifiers that only one currency's documents carry.
const countryHints = [
    [/\b(india|gstin|pvt\.? ltd|karnataka|maharashtra|pradesh|bangalore|bengaluru|mumbai|chennai|new delhi)\b/i, 'INR'],
    [/\b(schweiz|suisse|svizzera|switzerland)\b/i, 'CHF'],
    [/\b(polska|poland|nip:)/i, 'PLN'],
    [/\b(united kingdom|england|scotland)\b/i, 'GBP'],
    [/\b(deutschland|germany|france|nederland|netherlands|österreich|austria|italia|españa|belgique|belgië|ireland|portugal|suomi|finland)\b/i, 'EUR'],
];

export function currencyFromCountry(text) {
    for (const [pattern, code] of countryHints) {
        if (pattern.test(text))
            return code;
    }
    return null;
}
