// Currency marks in text: symbols, ISO codes and names, each mapped to its ISO 4217 code.

import {foldedLine} from './labels.js';

const dollarCurrencies = ['USD', 'AUD', 'CAD', 'NZD', 'HKD', 'SGD', 'MXN', 'TWD'];

const codes = ['EUR', 'USD', 'GBP', 'CHF', 'PLN', 'CZK', 'HUF', 'SEK', 'NOK', 'DKK', 'INR',
               'JPY', 'CNY', 'CAD', 'AUD', 'NZD', 'HKD', 'SGD', 'ZAR', 'BRL', 'MXN', 'TRY',
               'RON', 'BGN', 'ILS', 'AED', 'SAR', 'ISK', 'THB', 'KRW', 'TWD'];

// [pattern text, code, abbreviation]; "$" stands for the configured currency when that is a
// dollar. An abbreviation of letters is a currency only where it is written apart: glued to a
// word or another abbreviation ("Mo.-Fr." of opening hours) it is none.
const marks = [
    ['€', 'EUR'], ['£', 'GBP'], ['¥', 'JPY'], ['₹', 'INR'], ['₺', 'TRY'], ['₽', 'RUB'],
    ['zł', 'PLN', true], ['Kč', 'CZK', true], ['Ft', 'HUF', true], ['Rs\\.?', 'INR', true],
    ['US\\$', 'USD'], ['A\\$', 'AUD'], ['C\\$', 'CAD'], ['\\$', '$'], ['SFr\\.?', 'CHF', true],
    ['Fr\\.', 'CHF', true], ['euros?', 'EUR'], ['US Dollars?', 'USD'], ['dollars?', '$'],
    ['złotych', 'PLN'], ['rupees?', 'INR'],
];

const pattern = new RegExp('(^|[^A-Za-z])(' + codes.join('|') + '|'
                           + marks.map(m => m[0]).join('|') + ')(?![A-Za-z])', 'gi');

// Each mark as a pattern of the whole found text, made once.
const wholeMarks = marks.map(([text, code, abbreviation]) => [new RegExp('^(?:' + text + ')$', 'i'),
                                                             code, !!abbreviation]);

const glued = /[-.\/]/;

// {code, abbreviation} of a found mark, or null.
function markOf(found, configured) {
    const upper = found.toUpperCase();
    if (codes.indexOf(upper) >= 0 && found === upper)
        return {code: upper, abbreviation: false};
    for (const [whole, code, abbreviation] of wholeMarks) {
        if (whole.test(found)) {
            if (code !== '$')
                return {code, abbreviation};
            return {code: dollarCurrencies.indexOf(configured) >= 0 ? configured : 'USD',
                    abbreviation};
        }
    }
    return null; // a code written in lower case is a word
}

// Every currency mark of the text: {index, length, code, abbreviation}.
export function findCurrencies(text, configured) {
    const result = [];
    pattern.lastIndex = 0;
    let m;
    while ((m = pattern.exec(text)) !== null) {
        const mark = markOf(m[2], configured);
        const index = m.index + m[1].length;
        if (mark && !(mark.abbreviation && glued.test(m[1])))
            result.push({index, length: m[2].length, code: mark.code,
                         abbreviation: mark.abbreviation});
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

const currencyLabel = /(?:^|[^a-z])(?:wahrung|waehrung|currency|devise|monnaie|valuta|moneda|waluta)(?![a-z])/;

// The currency of a document from the evidence on its pages, strongest first: a labelled
// currency ("Währung: EUR"), the marks written beside its amounts, then codes and symbols
// standing anywhere. Abbreviations of letters count only beside an amount. `amounts` carry
// the code of the mark beside each, or null.
export function evidencedCurrency(lines, amounts, configured) {
    for (const line of lines) {
        const label = currencyLabel.exec(foldedLine(line));
        if (!label)
            continue;
        const after = findCurrencies(line.text, configured).filter(c => c.index >= label.index);
        if (after.length)
            return after[0].code;
    }
    const beside = mainCurrency(amounts.filter(a => a.currency).map(a => ({code: a.currency})));
    if (beside)
        return beside;
    const anywhere = [];
    for (const line of lines)
        anywhere.push(...findCurrencies(line.text, configured).filter(c => !c.abbreviation));
    return mainCurrency(anywhere);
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
