// Money amounts as written on documents: "1.234,56", "1,234.56", "1 234,56", "1'234.56",
// "-9,32", "1939". Values are kept as numbers of cents so that sums stay exact.

// The value of an amount text in cents, or null. A separator followed by exactly one or two
// digits at the end is the decimal mark; others group thousands and must be followed by three.
export function parseAmount(text) {
    let s = String(text).trim();
    let negative = false;
    if (s.startsWith('-') || s.startsWith('−')) {
        negative = true;
        s = s.slice(1).trim();
    } else if (s.endsWith('-')) {
        negative = true;
        s = s.slice(0, -1).trim();
    }
    if (!/^\d[\d.,' \u00a0\u202f]*$/.test(s))
        return null;
    let whole = s;
    let fraction = '';
    const last = Math.max(s.lastIndexOf('.'), s.lastIndexOf(','));
    if (last >= 0 && /^\d{1,2}$/.test(s.slice(last + 1))) {
        whole = s.slice(0, last);
        fraction = s.slice(last + 1);
    }
    const groups = whole.split(/[.,' \u00a0\u202f]/);
    for (let i = 1; i < groups.length; ++i) {
        if (groups[i].length !== 3)
            return null;
    }
    if (groups[0].length === 0 || (groups.length > 1 && groups[0].length > 3))
        return null;
    const digits = groups.join('');
    if (digits.length > 13)
        return null;
    const cents = Number(digits) * 100 + Number((fraction + '00').slice(0, 2));
    return negative ? -cents : cents;
}

// The amount of a number text with decimal point as XML writes it ("1234.5", "-0.10"), in
// cents rounded half away from zero; null for anything else.
export function parseDecimalCents(text) {
    const m = /^\s*([+-]?)(\d+)(?:\.(\d*))?\s*$/.exec(String(text));
    if (!m)
        return null;
    const fraction = (m[3] || '') + '000';
    let cents = Number(m[2]) * 100 + Number(fraction.slice(0, 2));
    if (Number(fraction[2]) >= 5)
        cents += 1;
    return m[1] === '-' ? -cents : cents;
}

export function centsToNumber(cents) {
    return cents / 100;
}

// "1234.50" for 123450 cents.
export function centsToText(cents) {
    const sign = cents < 0 ? '-' : '';
    const abs = Math.abs(cents);
    const fraction = String(abs % 100);
    return sign + Math.floor(abs / 100) + '.' + (fraction.length < 2 ? '0' + fraction : fraction);
}
