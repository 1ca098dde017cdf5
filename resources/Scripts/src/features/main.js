// Feature recognition: the values of a document found in its positioned text, without
// templates. hostParseFeatures proposes the document's values; hostParseFound lists every
// value it sees, with its box, for the overlay buttons of the PDF view.

import {centsToNumber} from '../common/amounts.js';
import {log} from '../common/log.js';
import {documentLines} from './lines.js';
import {currencyFromCountry, evidencedCurrency} from './currency.js';
import {amountsOfLine, findDates, findGross, findIbans, findNumber, findTaxes, findTitle, findVat}
    from './values.js';

// The found document as its JSON text or, as the program hands it over, as the value itself.
function parseDocument(json) {
    const doc = typeof json === 'string' ? JSON.parse(json) : json;
    if (!doc || typeof doc !== 'object' || Array.isArray(doc))
        throw new Error('the found document is no object');
    return doc;
}

function item(type, found, value) {
    const result = {type, value, string: found.string};
    if (found.box)
        result.box = found.box;
    result.page = found.page;
    return result;
}

function recognise(doc, config) {
    const lines = documentLines(doc, config.maxPages);
    const configured = typeof config.currency === 'string' ? config.currency : null;
    const rates = Array.isArray(config.taxRates) ? config.taxRates.map(Number) : [];

    const allText = lines.map(l => l.text).join('\n');
    const amounts = [].concat(...lines.map(line => amountsOfLine(line, configured)));
    const currency = evidencedCurrency(lines, amounts, configured) || currencyFromCountry(allText)
        || configured;
    const gross = findGross(lines, currency);
    const dates = findDates(lines, config.preferMDY);
    const ibans = findIbans(lines);
    const vatIds = findVat(lines);
    let taxes = findTaxes(lines, currency, rates);
    if (taxes.length === 0 && rates.length)
        taxes = findTaxes(lines, currency, []);
    const number = findNumber(lines);
    const title = findTitle(lines, doc);

    const info = {ocr: typeof doc.source === 'string' && doc.source !== 'pdf'};
    if (title)
        info.title = title.value;
    if (dates.best)
        info.date = dates.best.day;
    if (gross.best)
        info.gross = centsToNumber(gross.best.value);
    if (taxes.length) {
        const sum = taxes.reduce((total, t) => total + t.value, 0);
        if (!gross.best || sum < gross.best.value) {
            info.tax = centsToNumber(sum);
            info.taxes = taxes.map(t => [t.rate, centsToNumber(t.value)]);
            if (taxes.length === 1)
                info.taxRate = taxes[0].rate;
        }
    }
    if (ibans.length)
        info.iban = ibans[0].value;
    if (vatIds.length)
        info.vatId = (vatIds.find(v => v.score > 0) || vatIds[0]).value;
    if (number)
        info.invoiceNumber = number.value;
    info.currency = currency;

    const found = [];
    for (const amount of gross.all)
        found.push(item('amount', amount, centsToNumber(amount.value)));
    for (const date of dates.all)
        found.push(item('day', date, date.day));
    for (const iban of ibans)
        found.push(item('iban', iban, iban.value));
    for (const vat of vatIds)
        found.push(item('vatid', vat, vat.value));
    if (number)
        found.push(item('identifier', number, number.value));
    info.found = found;
    return info;
}

export function hostParseFeatures(json, config) {
    try {
        const options = config || {};
        const info = recognise(parseDocument(json), options);
        if (options.debug)
            log('debug', 'features', 'recognised ' + JSON.stringify(info));
        return {success: true, info};
    } catch (error) {
        log('warning', 'features', 'feature recognition failed: ' + error);
        return {success: false, error: String(error)};
    }
}

export function hostParseFound(json, config) {
    try {
        const info = recognise(parseDocument(json), Object.assign({}, config || {}, {maxPages: null}));
        return {success: true, info: {found: info.found.filter(f => f.box)}};
    } catch (error) {
        log('warning', 'features', 'found recognition failed: ' + error);
        return {success: false, error: String(error)};
    }
}
