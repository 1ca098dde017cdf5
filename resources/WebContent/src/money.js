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

const present = (value) => value !== null && value !== undefined && value !== '';

// a × b / c in whole cents, rounded half away from zero.
function scaled(a, b, c) {
    const product = a * b;
    const negative = (product < 0n) !== (c < 0n);
    const n = product < 0n ? -product : product, d = c < 0n ? -c : c;
    const result = (n * 2n + d) / (d * 2n);
    return negative ? -result : result;
}

// A document's gross, net and tax in cents in `currency`: as they stand when the document is
// in that currency (or names none, which is the library's); otherwise through its gross
// converted into the library's currency ("amount"), net and tax at the same rate. Null for a
// document in another currency that was never converted: it cannot be summed with the rest.
export function amountsIn(doc, currency) {
    const gross = cents(doc.gross), net = cents(doc.net), tax = cents(doc.tax);
    if (!doc.currency || !currency || doc.currency === currency)
        return { gross, net, tax };
    if (!present(doc.amount))
        return null;
    const converted = cents(doc.amount);
    if (gross === 0n)
        return { gross: converted, net: converted, tax: 0n };
    const convertedNet = present(doc.net) ? scaled(net, converted, gross) : converted;
    return { gross: converted, net: convertedNet, tax: converted - convertedNet };
}

// Cents as the text of a decimal number ("-12.05").
export function centsText(total) {
    const negative = total < 0n;
    const abs = negative ? -total : total;
    const whole = abs / 100n, rest = abs % 100n;
    return (negative ? '-' : '') + whole.toString() + '.' + rest.toString().padStart(2, '0');
}
