import { store } from './store.js';

// Dates and money written as the program's widgets write them: the environment hands over the
// locale's short date and date-time patterns, the names they use, the marks of numbers and
// where the currency code goes ("¤ #" or "# ¤"). The engine's own locale data is not asked, so
// that a page never reads differently from the list beside it.

const env = () => store.env || {};

const pad = (value, width) => String(value).padStart(width, '0');

// One field of a Unicode date pattern, `count` letters long. `f` holds the wall-clock fields.
function field(letter, count, f) {
    switch (letter) {
    case 'y':
    case 'u':
        return count === 2 ? pad(f.year % 100, 2) : pad(f.year, count);
    case 'M':
    case 'L': {
        const names = count === 3 ? env().shortMonthSymbols : env().monthSymbols;
        if (count >= 3 && names && names[f.month - 1])
            return names[f.month - 1];
        return pad(f.month, Math.min(count, 2));
    }
    case 'd':
        return pad(f.day, count);
    case 'H':
        return pad(f.hour, count);
    case 'k':
        return pad(f.hour || 24, count);
    case 'h':
        return pad(f.hour % 12 || 12, count);
    case 'K':
        return pad(f.hour % 12, count);
    case 'm':
        return pad(f.minute, count);
    case 's':
        return pad(f.second, count);
    case 'a':
    case 'b':
    case 'B': {
        const names = env().amPmSymbols || ['AM', 'PM'];
        return names[f.hour < 12 ? 0 : 1] || '';
    }
    default:
        return '';
    }
}

// `pattern` with the fields of `f`; quoted text is literal, "''" is a quote.
export function writePattern(pattern, f) {
    let out = '';
    for (let i = 0; i < pattern.length;) {
        const c = pattern[i];
        if (c === "'") {
            let j = i + 1;
            if (pattern[j] === "'") {
                out += "'";
                i = j + 1;
                continue;
            }
            for (; j < pattern.length; ++j) {
                if (pattern[j] !== "'") {
                    out += pattern[j];
                } else if (pattern[j + 1] === "'") {
                    out += "'";
                    ++j;
                } else {
                    break;
                }
            }
            i = j + 1;
        } else if (/[A-Za-z]/.test(c)) {
            let j = i;
            while (pattern[j] === c)
                ++j;
            out += field(c, j - i, f);
            i = j;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// Day numbers are written as yyyymmdd; shown in the short date style.
export function formatDay(day) {
    if (!day)
        return '';
    const f = { year: Math.floor(day / 10000), month: Math.floor(day / 100) % 100, day: day % 100,
                hour: 0, minute: 0, second: 0 };
    return writePattern(env().shortDatePattern || 'M/d/yy', f);
}

// Seconds since 1970 as a local moment in the short date and time styles.
export function formatMoment(seconds) {
    if (!seconds)
        return '';
    const date = new Date(seconds * 1000);
    const f = { year: date.getFullYear(), month: date.getMonth() + 1, day: date.getDate(),
                hour: date.getHours(), minute: date.getMinutes(), second: date.getSeconds() };
    return writePattern(env().dateTimePattern || 'M/d/yy, h:mm a', f);
}

// The digits of a whole number grouped by three with the locale's mark.
function grouped(whole) {
    const mark = env().groupingSeparator ?? ',';
    let out = '';
    for (let i = 0; i < whole.length; ++i) {
        if (i > 0 && (whole.length - i) % 3 === 0)
            out += mark;
        out += whole[i];
    }
    return out;
}

// Whole cents (BigInt) in the locale's marks, two places.
function centsDigits(abs) {
    return grouped((abs / 100n).toString()) + (env().decimalSeparator || '.')
        + (abs % 100n).toString().padStart(2, '0');
}

// A plain number (an axis step, a percentage) with `places` fraction digits, in the marks of
// the program's amounts.
export function formatNumber(value, places = 0) {
    const number = Number(value);
    if (!Number.isFinite(number))
        return '';
    const [whole, fraction] = Math.abs(number).toFixed(places).split('.');
    const sign = number < 0 && /[1-9]/.test(whole + (fraction || '')) ? env().minusSign || '-' : '';
    return sign + grouped(whole) + (fraction ? (env().decimalSeparator || '.') + fraction : '');
}

// Whole cents (BigInt) with the currency code before them, as the widgets write money.
export function formatCents(total, currency) {
    const negative = total < 0n;
    const digits = centsDigits(negative ? -total : total);
    const code = currency || env().currencyCode || 'USD';
    return (negative ? env().minusSign || '-' : '') + code + '\u00a0' + digits;
}

// A decimal's text in whole cents, surplus places rounding half to even as the program's amount
// formatter rounds; none for a text that is no number.
function roundedCents(value) {
    let text = String(value).trim();
    if (!/^[-+]?\d+(\.\d+)?(e[-+]?\d+)?$/i.test(text))
        return null;
    if (/e/i.test(text))
        text = Number(text).toFixed(20).replace(/0+$/, '');
    const negative = text.startsWith('-');
    text = text.replace(/^[-+]/, '');
    const [whole, fraction = ''] = text.split('.');
    let cents = BigInt(whole) * 100n + BigInt((fraction + '00').slice(0, 2));
    const rest = fraction.slice(2);
    if (/[1-9]/.test(rest)) {
        const half = rest[0] === '5' && !/[1-9]/.test(rest.slice(1));
        if (rest[0] > '5' || (rest[0] === '5' && !half) || (half && cents % 2n === 1n))
            cents += 1n;
    }
    return negative ? -cents : cents;
}

export function formatAmount(value, currency) {
    if (value === null || value === undefined || value === '')
        return '';
    const cents = roundedCents(value);
    return cents === null ? '' : formatCents(cents, currency);
}
