// The value finders: each takes the document's lines and answers candidates with a score,
// where they stand, and the text they were read from.

import {parseAmount} from '../common/amounts.js';
import {boxOfRange} from './lines.js';
import {dateLabels, dueLabels, foldedLabelScore, foldedLine, foldedSlice, grossLabels, labelScore,
        numberLabels, vatLabels} from './labels.js';
import {findCurrencies} from './currency.js';
import {findVatIds} from './vat-ids.js';

function candidate(line, index, length, extra) {
    return Object.assign({line: line.index, page: line.page, index, length,
                          string: line.text.substr(index, length),
                          box: line.spans.length ? boxOfRange(line, index, index + length) : null},
                         extra);
}

const twoLetters = /[A-Za-zÀ-ž]{2}/;

// The text in front of a value on its line, or, when that holds no words, the line above:
// where a label stands. Folded.
function labelFolded(lines, line, index) {
    if (twoLetters.test(line.text.slice(0, index)))
        return foldedSlice(line, 0, index);
    const above = lines[line.index - 1];
    return above && above.page === line.page ? foldedLine(above) : '';
}

const amountToken = /[-−]?\d[\d.,'\u00a0\u202f]*/g;
const trailingSeparators = /[.,'\u00a0\u202f]+$/;
const joinedBefore = /[A-Za-z0-9/:]/;
const joinedAfter = /[A-Za-z0-9/%]/;
const timeAfter = /:\d/;
const twoDecimals = /[.,]\d{2}$/;

// The currency mark that ends at most two characters before start or begins at most two
// after end.
function markNear(currencies, start, end) {
    for (let i = 0; i < currencies.length; ++i) {
        const c = currencies[i];
        if ((c.index + c.length <= start && start - (c.index + c.length) <= 2)
            || (c.index >= end && c.index - end <= 2))
            return c;
    }
    return undefined;
}

function readAmounts(line, configured) {
    const result = [];
    const text = line.text;
    // Most lines hold no amount: their currency marks are looked for only when one is seen.
    let currencies = null;
    amountToken.lastIndex = 0;
    let m;
    while ((m = amountToken.exec(text)) !== null) {
        const token = m[0].replace(trailingSeparators, '');
        const before = text[m.index - 1] || ' ';
        const after = text[m.index + token.length] || ' ';
        if (joinedBefore.test(before) || joinedAfter.test(after))
            continue;
        if (timeAfter.test(text.substr(m.index + token.length, 2)))
            continue; // a time
        const value = parseAmount(token);
        if (value === null)
            continue;
        const start = m.index;
        const end = start + token.length;
        if (currencies === null)
            currencies = findCurrencies(text, configured);
        const mark = markNear(currencies, start, end);
        const decimal = twoDecimals.test(token);
        if (!decimal && !mark)
            continue;
        result.push(candidate(line, start, token.length,
                              {value, currency: mark ? mark.code : null, decimal}));
    }
    return result;
}

// Every amount of a line: {value (cents), currency (code of a mark next to it or null)}.
// Read once per line and currency: the gross and the tax finders both ask.
export function amountsOfLine(line, configured) {
    if (line.amounts === undefined || line.amountsCurrency !== configured) {
        line.amounts = readAmounts(line, configured);
        line.amountsCurrency = configured;
    }
    return line.amounts;
}

// Where a line's columns part: the wide gaps that the line builder keeps.
const columnGap = /\s{3,}/g;

// The columns of a line: [{start, end}] of the text between wide gaps.
function columnsOf(line) {
    if (line.columns === undefined) {
        const columns = [];
        let start = 0;
        columnGap.lastIndex = 0;
        let m;
        while ((m = columnGap.exec(line.text)) !== null) {
            if (m.index > start)
                columns.push({start, end: m.index});
            start = m.index + m[0].length;
        }
        if (start < line.text.length)
            columns.push({start, end: line.text.length});
        line.columns = columns;
    }
    return line.columns;
}

// The horizontal extent of the characters start ..< end: by their boxes where the line has
// them, by character positions in a line of plain text.
function extentOf(line, start, end) {
    if (line.spans.length) {
        const box = boxOfRange(line, start, end);
        return box ? {from: box.x, to: box.x + box.w, unit: line.height || box.h} : null;
    }
    return {from: start, to: end, unit: 1};
}

const maxHeadDistance = 4;

// The head of the column an amount stands in: the nearest line above (a few lines at most)
// with words over the amount. Heads and figures are aligned differently, so an amount reaches
// a little beyond its own width. {text (folded), table (whether it heads a table's column
// rather than being a lone label right above the amount)}, or null.
function columnHead(lines, line, amount) {
    const own = extentOf(line, amount.index, amount.index + amount.length);
    if (!own)
        return null;
    const reach = 2 * own.unit;
    for (let i = line.index - 1; i >= 0 && i >= line.index - maxHeadDistance; --i) {
        const above = lines[i];
        if (above.page !== line.page)
            break;
        const columns = columnsOf(above);
        for (const column of columns) {
            const extent = extentOf(above, column.start, column.end);
            if (!extent || extent.to < own.from - reach || extent.from > own.to + reach)
                continue;
            if (twoLetters.test(above.text.slice(column.start, column.end)))
                return {text: foldedSlice(above, column.start, column.end),
                        table: columns.length > 1 || i < line.index - 1};
        }
    }
    return null;
}

// Whether a text holds words besides currency marks ("EUR 518,99" has none in front).
function hasWords(text) {
    if (!twoLetters.test(text))
        return false;
    let rest = text;
    for (const mark of findCurrencies(text, null).reverse())
        rest = rest.slice(0, mark.index) + rest.slice(mark.index + mark.length);
    return twoLetters.test(rest);
}

// A column's head names the column of every row under it, where a plain "Total" or "Betrag"
// heads line amounts: alone, only a head that names the invoice's total counts.
const headPenalty = 3;

// The label of the amount at `position` of a line's amounts: the words in front of it back to
// the amount before it; for a further figure of a row, the row's label with the head of the
// figure's column ("Total facture 24,99 5,00 29,99" under "HT TVA TTC"); else the head of its
// column, else the line above. {text (folded), head (whether a table's column head names it)}.
function amountLabel(lines, line, amounts, position) {
    const amount = amounts[position];
    for (let p = position; p >= 0; --p) {
        const from = p > 0 ? amounts[p - 1].index + amounts[p - 1].length : 0;
        if (!hasWords(line.text.slice(from, amounts[p].index)))
            continue;
        const row = foldedSlice(line, from, amounts[p].index);
        if (p === position)
            return {text: row, head: false};
        // A row of an item ("Ballons 0,79 316,00" under "Price Total") is no total by its
        // column's head alone.
        const named = foldedLabelScore(grossLabels, row) > 0 || foldedLabelScore(dueLabels, row) > 0;
        const head = columnHead(lines, line, amount);
        return head ? {text: row + ' ' + head.text, head: !named && head.table}
                    : {text: row, head: false};
    }
    const head = columnHead(lines, line, amount);
    return head ? {text: head.text, head: head.table}
                : {text: labelFolded(lines, line, amount.index), head: false};
}

const word = /[A-Za-zÀ-ž]{2,}/g;
// Words that follow a total in a table as well: its currency and the taxes it includes.
const notSentence = /^(?:[A-Z]{3}|inkl|incl|including|mwst|ust|vat|tax|tva|ttc|ht|btw|brutto|netto|gross|net)$/i;

// Whether words follow the amount in its column: a sentence that names a sum ("den
// Gesamtbetrag von 529,87 EUR bis zum ...") rather than a table's total.
function inRunningText(line, amount) {
    const rest = line.text.slice(amount.index + amount.length);
    const gap = rest.search(columnGap);
    const tail = gap >= 0 ? rest.slice(0, gap) : rest;
    const words = (tail.match(word) || []).filter(w => !notSentence.test(w));
    return words.length >= 3;
}

const creditWords = /(?:^|[^a-z])(gutschrift|credit note|credit memo|avoir|rechnungskorrektur|storno(?:rechnung)?|creditnota|nota di credito|nota de credito)(?![a-z])/;

// Whether the document calls itself a credit note: its totals may then be negative.
export function isCreditNote(lines) {
    return lines.some(line => creditWords.test(foldedLine(line)));
}

// The gross amount: the amount of the strongest total label, the last on its line, outside
// running text; on a tie the larger amount, then the later one. The amount due stands in only
// where no total is labelled; without either, the largest amount with a currency mark.
export function findGross(lines, configured) {
    const credit = isCreditNote(lines);
    let best = null;
    let bestDue = null;
    const all = [];
    const better = (amount, than) => !than || amount.score > than.score
        || (amount.score === than.score && amount.value >= than.value);
    for (const line of lines) {
        const amounts = amountsOfLine(line, configured);
        for (let position = 0; position < amounts.length; ++position) {
            const amount = amounts[position];
            all.push(amount);
            const label = amountLabel(lines, line, amounts, position);
            const due = foldedLabelScore(dueLabels, label.text);
            const total = foldedLabelScore(grossLabels, label.text);
            let score = (due > 0 ? due : total) - (label.head ? headPenalty : 0);
            if (score <= 0)
                continue;
            if (position === amounts.length - 1)
                score += 1;
            if (amount.currency)
                score += 0.5;
            if (amount.value === 0)
                score -= 3;
            else if (amount.value < 0 && !credit)
                score -= 1;
            if (inRunningText(line, amount))
                score -= 2;
            amount.score = score;
            if (due > 0) {
                if (better(amount, bestDue))
                    bestDue = amount;
            } else if (better(amount, best)) {
                best = amount;
            }
        }
    }
    if (!best)
        best = bestDue;
    if (!best) {
        // Without any label: the largest amount that carries a currency mark.
        for (const amount of all) {
            if (amount.currency && (!best || amount.value > best.value))
                best = amount;
        }
    }
    return {best, all};
}

const spaceComma = / ,/g;

// Where the label of the i-th date of a line begins: its own column, or the column before
// when it stands alone, never before the date ahead of it ("01.03. bis 31.03.2018    Rechnungs-
// datum 05.04.2018"). Null when no words stand in front of it.
function dateLabelStart(line, found, i) {
    const at = found[i].location;
    const floor = i > 0 ? found[i - 1].location + found[i - 1].length : 0;
    const starts = columnsOf(line).map(c => c.start).filter(start => start <= at);
    for (let k = starts.length - 1; k >= 0 && k >= starts.length - 2; --k) {
        const from = Math.max(floor, starts[k]);
        if (twoLetters.test(line.text.slice(from, at)))
            return from;
    }
    return twoLetters.test(line.text.slice(floor, at)) ? floor : null;
}

// Dates: native recogniser matches, scored by the label in front of them; the first of the
// best wins.
export function findDates(lines, preferMDY) {
    const result = [];
    for (const line of lines) {
        // "August 3 , 2014": the recogniser wants the comma next to the day.
        const text = line.text.indexOf(' ,') >= 0 ? line.text.replace(spaceComma, ', ') : line.text;
        const found = nativeFindDates(text, !!preferMDY) || [];
        for (let i = 0; i < found.length; ++i) {
            const date = found[i];
            const from = dateLabelStart(line, found, i);
            const label = from === null ? labelFolded(lines, line, 0)
                                        : foldedSlice(line, from, date.location);
            const near = from === null ? label
                                       : foldedSlice(line, Math.max(from, date.location - 40),
                                                     date.location);
            const score = Math.max(foldedLabelScore(dateLabels, near),
                                   foldedLabelScore(dateLabels, label) - 1);
            result.push(candidate(line, date.location, date.length, {day: date.day, score}));
        }
    }
    let best = null;
    for (const date of result) {
        if (date.day < 19000101 || date.day > 21000101)
            continue;
        if (!best || date.score > best.score)
            best = date;
    }
    return {best, all: result};
}

// An IBAN holds at least its two check digits, which the recogniser takes from any script:
// a line without two characters that may be digits is not handed over.
const twoDigits = /[0-9\u0080-\uffff][^]*[0-9\u0080-\uffff]/;

// The start of an IBAN in groups of four, which a narrow column may wrap onto its next line.
const ibanStart = /(?:^|[^A-Za-z0-9])([A-Z]{2}\d{2}(?: ?[A-Z0-9]{4}){2,7})\s*$/;

// An IBAN whose last groups the line below continues in the same column.
function wrappedIban(lines, line, column) {
    const text = line.text.slice(column.start, column.end);
    const start = ibanStart.exec(text);
    const below = lines[line.index + 1];
    if (!start || !below || below.page !== line.page)
        return null;
    const begin = column.start + text.indexOf(start[1], start.index);
    const own = extentOf(line, begin, column.end);
    if (!own)
        return null;
    for (const next of columnsOf(below)) {
        const extent = extentOf(below, next.start, next.end);
        if (!extent || extent.to < own.from || extent.from > own.to)
            continue;
        const joined = start[1] + ' ' + below.text.slice(next.start, next.end).trim();
        const found = (nativeFindIbans(joined) || [])[0];
        if (found && found.location === 0 && found.length > start[1].length)
            return candidate(line, begin, start[1].length,
                             {value: found.iban.replace(/\s/g, '').toUpperCase()});
    }
    return null;
}

export function findIbans(lines) {
    const result = [];
    for (const line of lines) {
        if (!twoDigits.test(line.text))
            continue;
        const found = nativeFindIbans(line.text) || [];
        for (const iban of found)
            result.push(candidate(line, iban.location, iban.length,
                                  {value: iban.iban.replace(/\s/g, '').toUpperCase()}));
        if (found.length)
            continue;
        for (const column of columnsOf(line)) {
            const wrapped = wrappedIban(lines, line, column);
            if (wrapped)
                result.push(wrapped);
        }
    }
    return result;
}

export function findVat(lines) {
    const result = [];
    for (const line of lines) {
        const labelled = foldedLabelScore(vatLabels, foldedLine(line)) > 0;
        for (const found of findVatIds(line.text, labelled))
            result.push(candidate(line, found.index, found.length,
                                  {value: found.value, score: labelled ? 1 : 0}));
    }
    return result;
}

const taxWord = /(tax|vat|mwst|ust|tva|btw|iva|gst|steuer|vorsteuer|podatek)/;
const taxRate = /(\d{1,2}(?:[.,]\d{1,2})?)\s?%/;

// Tax rates with their amounts: "MwSt. 19 % 19,00", "TVA 20% : 9,34 €", "BTW 21% € 124,61".
export function findTaxes(lines, configured, knownRates) {
    const taxes = [];
    for (const line of lines) {
        if (!taxWord.test(foldedLine(line)))
            continue;
        const rate = taxRate.exec(line.text);
        if (!rate)
            continue;
        const percent = Number(rate[1].replace(',', '.'));
        if (!(percent > 0 && percent <= 30))
            continue;
        if (knownRates.length && knownRates.indexOf(percent) < 0)
            continue;
        const amounts = amountsOfLine(line, configured).filter(a => a.index > rate.index
                                                                   && a.decimal);
        if (amounts.length === 0)
            continue;
        // The tax is the smallest positive amount after the rate ("21 % 41,31 8,68 49,99").
        const positive = amounts.filter(a => a.value > 0);
        const amount = positive.length ? positive.reduce((a, b) => (b.value < a.value ? b : a))
                                        : amounts[amounts.length - 1];
        if (!taxes.some(t => t.rate === percent))
            taxes.push(Object.assign(amount, {rate: percent}));
    }
    return taxes;
}

const numberToken = /[#A-Za-z0-9][A-Za-z0-9/_\-.#]{2,40}/g;
const dateLike = /^\d{1,4}[-./]\d{1,2}[-./]\d{2,4}$/;

function numberValue(token) {
    const value = token.replace(/[.\-]+$/, '');
    return /\d/.test(value) && !dateLike.test(value) ? value : null;
}

// The token right after a label: "Invoice No.: 4711", "Rechnung Nr. RE-1".
const numberWord = /^[^A-Za-z0-9#]*(?:(?:number|nummer|numero|nr|no|n°|n|#)\.?[^A-Za-z0-9#]*)?/i;

function tokenAfter(line, at) {
    let rest = at;
    const skip = numberWord.exec(line.text.slice(rest));
    rest += skip ? skip[0].length : 0;
    numberToken.lastIndex = 0;
    const token = numberToken.exec(line.text.slice(rest));
    if (!token || token.index > 4)
        return null;
    const value = numberValue(token[0]);
    return value ? candidate(line, rest + token.index, value.length, {value}) : null;
}

// The word under a label in the line below, for labels that head a column of a table.
function tokenBelow(lines, line, start, end) {
    const label = line.spans.length ? boxOfRange(line, start, end) : null;
    const below = lines[line.index + 1];
    if (!label || !below || below.page !== line.page || !below.box
        || below.box.y - (label.y + label.h) > label.h * 3)
        return null;
    for (const span of below.spans) {
        if (span.box.x + span.box.w < label.x - 2 || span.box.x > label.x + label.w + 2)
            continue;
        const text = below.text.slice(span.start, span.end).replace(/^#\s*/, '');
        const value = numberValue(text);
        if (value)
            return candidate(below, below.text.indexOf(value, span.start), value.length, {value});
    }
    return null;
}

const leadingOther = /^[^a-z0-9]/;

// The invoice number: the token after (or under) the strongest number label.
export function findNumber(lines) {
    let best = null;
    for (const line of lines) {
        const folded = foldedLine(line);
        for (const {every: all, weight} of numberLabels) {
            if (weight <= 0)
                continue;
            all.lastIndex = 0;
            let m;
            while ((m = all.exec(folded)) !== null) {
                // The match may begin with the character before the label.
                const start = m.index + (leadingOther.test(m[0]) ? 1 : 0);
                const end = m.index + m[0].length;
                if (labelScore(dateLabels, folded.slice(start, end + 8)) > 0)
                    continue; // "Factuur datum"
                const found = tokenAfter(line, end) || tokenBelow(lines, line, start, end);
                if (found) {
                    found.score = weight + (found.line === line.index ? 0.5 : 0);
                    if (!best || found.score > best.score)
                        best = found;
                    break;
                }
            }
        }
    }
    return best;
}

const legalForms = /(?:^|[^A-Za-z])(GmbH|AG|KG|OHG|UG|e\.K\.|B\.V\.|N\.V\.|BV|NV|S\.A\.|SA|SAS|SARL|S\.r\.l\.|SRL|S\.p\.A\.|Ltd\.?|Limited|Inc\.?|LLC|LLP|PLC|Pvt\.? Ltd|spółka|sp\. z o\.o\.|Oy|AB|ApS|A\/S)(?![A-Za-z])/;

// Lines that name the document, a recipient or a contact rather than its issuer.
const notIssuer = /(invoice|rechnung|facture|factuur|faktura|factura|fattura|receipt|kopie|copy|number|nummer|datum|date|bill to|billing|shipping|ship to|rechnungsadresse|lieferadresse|factuuradres|afleveradres|attn|an:|@|www\.|https?:)/i;

// A column of a line without the label in front of it ("Sold By : WS Retail Ltd").
function withoutLabel(text) {
    const colon = text.indexOf(':');
    return (colon >= 0 && colon < 20 ? text.slice(colon + 1) : text).trim();
}

// The text without the separators at its end. A pattern anchored at the end would try every
// start in a long run of them ("- - - … x") and take time that grows with its square.
function withoutTrailingSeparators(text) {
    let end = text.length;
    while (end > 0 && /[\s,:;-]/.test(text[end - 1]))
        --end;
    return text.slice(0, end);
}

function titleCandidate(line, text) {
    const name = withoutTrailingSeparators(withoutLabel(text).replace(/^[^A-Za-zÀ-ž]+/, ''));
    const cut = name.split(/\s[-–|]\s/)[0].trim();
    if (cut.length < 2 || cut.length > 60)
        return null;
    return candidate(line, Math.max(0, line.text.indexOf(cut)), cut.length, {value: cut});
}

// The issuer: a column with a company's legal form near the top of the first page; otherwise
// the tallest line in the top of the first page that names no document, date or recipient.
export function findTitle(lines, doc) {
    const first = lines.filter(l => l.page === 0);
    for (const line of first.slice(0, 40)) {
        for (const column of line.text.split(/ {3,}/)) {
            if (!legalForms.test(column) || notIssuer.test(column))
                continue;
            const found = titleCandidate(line, column);
            if (found)
                return found;
        }
    }
    let best = null;
    let bestColumn = null;
    for (const line of first.slice(0, 25)) {
        if (line.height === undefined)
            continue;
        const column = line.text.split(/ {3,}/).find(part => /[A-Za-zÀ-ž]{2}/.test(part)
                                                            && !notIssuer.test(part)
                                                            && !/\d{3}/.test(part));
        if (!column)
            continue;
        if (!best || line.height > best.height * 1.15) {
            best = line;
            bestColumn = column;
        }
    }
    return best ? titleCandidate(best, bestColumn) : null;
}
