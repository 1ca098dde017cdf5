import { store } from './store.js';

// Day numbers are written as yyyymmdd.
export function formatDay(day) {
    if (!day)
        return '';
    const y = Math.floor(day / 10000), m = Math.floor(day / 100) % 100, d = day % 100;
    const date = new Date(Date.UTC(y, m - 1, d));
    return date.toLocaleDateString(store.env?.locale?.replace('_', '-') || undefined,
                                   { timeZone: 'UTC', year: 'numeric', month: '2-digit', day: '2-digit' });
}

export function formatAmount(value, currency) {
    if (value === null || value === undefined || value === '')
        return '';
    const number = Number(value);
    const code = currency || store.env?.currencyCode || 'USD';
    try {
        return number.toLocaleString(store.env?.locale?.replace('_', '-') || undefined,
                                     { style: 'currency', currency: code });
    } catch (e) {
        return number.toFixed(2) + ' ' + code;
    }
}
