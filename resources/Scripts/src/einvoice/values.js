// The values of an invoice, the same whichever syntax carried it. Amounts are numbers with
// two decimals at most, dates day numbers; absent values are left out.

import {centsToNumber, parseDecimalCents} from '../common/amounts.js';
import {dayNumberFromText} from '../common/days.js';

export function amount(textValue) {
    if (textValue === null || textValue === undefined)
        return null;
    const cents = parseDecimalCents(textValue);
    return cents === null ? null : centsToNumber(cents);
}

export function day(textValue) {
    return textValue === null || textValue === undefined ? null : dayNumberFromText(textValue);
}

export function percent(textValue) {
    if (textValue === null || textValue === undefined)
        return null;
    const value = Number(String(textValue).trim());
    return isFinite(value) ? value : null;
}

export function compactIban(textValue) {
    return textValue ? textValue.replace(/\s+/g, '').toUpperCase() : null;
}

export function prune(object) {
    const result = {};
    for (const key of Object.keys(object)) {
        const value = object[key];
        if (value === null || value === undefined)
            continue;
        if (typeof value === 'object' && !Array.isArray(value)) {
            const inner = prune(value);
            if (Object.keys(inner).length)
                result[key] = inner;
        } else {
            result[key] = value;
        }
    }
    return result;
}

// How the texts of a tax breakdown entry and of an invoice line become values.
export const taxConversions = {rate: percent, amount, basis: amount};
export const lineConversions = {quantity: percent, price: amount, amount};

// Type codes of the invoices by which their receiver gets money: a credit note, and an invoice
// the customer wrote for its supplier (self-billing, a German "Gutschrift").
const creditTypes = ['381', '389'];

// Whether the invoice is one of those, by its type code.
export function isCredit(values) {
    return typeof values.type === 'string' && creditTypes.indexOf(values.type.trim()) >= 0;
}
