import { store } from './store.js';

// The application's locale ("de_DE") as a language tag ("de-DE"); none where the engine does
// not know it (the "C" locale), so that the engine's own default applies.
function localeTag() {
    const tag = (store.env?.locale || '').replace('_', '-');
    if (!tag)
        return undefined;
    try {
        return Intl.getCanonicalLocales(tag)[0];
    } catch (e) {
        return undefined;
    }
}

// Day numbers are written as yyyymmdd.
export function formatDay(day) {
    if (!day)
        return '';
    const y = Math.floor(day / 10000), m = Math.floor(day / 100) % 100, d = day % 100;
    const date = new Date(Date.UTC(y, m - 1, d));
    return date.toLocaleDateString(localeTag(),
                                   { timeZone: 'UTC', year: 'numeric', month: '2-digit', day: '2-digit' });
}

export function formatAmount(value, currency) {
    if (value === null || value === undefined || value === '')
        return '';
    const number = Number(value);
    const code = currency || store.env?.currencyCode || 'USD';
    try {
        return number.toLocaleString(localeTag(), { style: 'currency', currency: code });
    } catch (e) {
        return number.toFixed(2) + ' ' + code;
    }
}

// Whole cents (BigInt) in the currency's format; the conversion to a number happens only for
// the display of the already exact total.
export function formatCents(total, currency) {
    const negative = total < 0n;
    const abs = negative ? -total : total;
    const text = (negative ? '-' : '') + (abs / 100n).toString() + '.'
        + (abs % 100n).toString().padStart(2, '0');
    return formatAmount(text, currency);
}
