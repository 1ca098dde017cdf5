// Amounts arrive as JSON numbers written from exact decimals. Sums are kept in whole cents
// (BigInt), each amount read from its shortest decimal text, so that no floating-point sum
// ever reaches the page.
export function cents(value) {
    if (value === null || value === undefined || value === '')
        return 0n;
    let text = String(value).trim();
    if (!/^-?\d+(\.\d+)?(e[-+]?\d+)?$/i.test(text))
        return 0n;
    if (/e/i.test(text))
        text = Number(text).toFixed(4);
    const negative = text.startsWith('-');
    if (negative)
        text = text.slice(1);
    const [whole, fraction = ''] = text.split('.');
    const padded = (fraction + '000').slice(0, 3);
    let result = BigInt(whole) * 100n + BigInt(padded.slice(0, 2));
    if (Number(padded[2]) >= 5)
        result += 1n; // half away from zero, as the program rounds amounts for display
    return negative ? -result : result;
}

export function sumCents(records, key) {
    let total = 0n;
    for (const record of records)
        total += cents(record[key]);
    return total;
}

// Cents as the text of a decimal number ("-12.05").
export function centsText(total) {
    const negative = total < 0n;
    const abs = negative ? -total : total;
    const whole = abs / 100n, rest = abs % 100n;
    return (negative ? '-' : '') + whole.toString() + '.' + rest.toString().padStart(2, '0');
}
