// An invoice's values as readable text lines, and those lines laid out on PDF pages.

import {dayText} from '../common/days.js';

const words = {
    en: {invoice: 'Invoice', credit: 'Credit note', number: 'Number', date: 'Date', due: 'Due date',
         delivery: 'Delivery date', seller: 'Seller', buyer: 'Buyer', vatId: 'VAT ID',
         net: 'Net amount', tax: 'Tax', gross: 'Total amount', payable: 'Amount due', iban: 'IBAN',
         lines: 'Items', rate: 'Tax rate', basis: 'Basis', type: 'Type', reference: 'Reference'},
    de: {invoice: 'Rechnung', credit: 'Gutschrift', number: 'Nummer', date: 'Datum', due: 'Fällig am',
         delivery: 'Lieferdatum', seller: 'Verkäufer', buyer: 'Käufer', vatId: 'USt-IdNr.',
         net: 'Nettobetrag', tax: 'Steuer', gross: 'Gesamtbetrag', payable: 'Zahlbetrag', iban: 'IBAN',
         lines: 'Positionen', rate: 'Steuersatz', basis: 'Basis', type: 'Art', reference: 'Referenz'},
};

function money(value, currency) {
    return typeof value === 'number' ? value.toFixed(2) + (currency ? ' ' + currency : '') : null;
}

function partyLines(label, party, w) {
    if (!party)
        return [];
    const lines = [{text: label, size: 9, gap: 6}];
    if (party.name)
        lines.push({text: party.name, size: 11});
    if (party.street)
        lines.push({text: party.street});
    const place = [party.postcode, party.city, party.country].filter(Boolean).join(' ');
    if (place)
        lines.push({text: place});
    if (party.vatId)
        lines.push({text: w.vatId + ' ' + party.vatId});
    return lines;
}

// The lines of the rendering: {text, size, gap (extra space above)}.
export function invoiceLines(values, language) {
    const w = words[language] || words.en;
    const c = values.currency;
    const credit = values.type === '381' || values.syntax === 'UBL-CreditNote';
    const lines = [{text: (credit ? w.credit : w.invoice) + (values.number ? ' ' + values.number : ''),
                    size: 16}];
    const field = (label, value) => {
        if (value !== null && value !== undefined && value !== '')
            lines.push({text: label + ': ' + value});
    };
    field(w.number, values.number);
    field(w.type, values.type);
    field(w.date, values.date ? dayText(values.date) : null);
    field(w.delivery, values.deliveryDate ? dayText(values.deliveryDate) : null);
    field(w.due, values.dueDate ? dayText(values.dueDate) : null);
    field(w.reference, values.buyerReference);
    lines.push(...partyLines(w.seller, values.seller, w));
    lines.push(...partyLines(w.buyer, values.buyer, w));
    if (Array.isArray(values.lines) && values.lines.length) {
        lines.push({text: w.lines, size: 9, gap: 6});
        for (const line of values.lines) {
            const parts = [line.quantity !== undefined ? String(line.quantity) + ' x' : null,
                           line.name, money(line.amount, c)].filter(Boolean);
            lines.push({text: parts.join('  ')});
        }
    }
    lines.push({text: '', gap: 6});
    for (const tax of values.taxBreakdown || []) {
        const parts = [w.rate + ' ' + (tax.rate !== undefined ? tax.rate + ' %' : tax.category || ''),
                       tax.basis !== undefined ? w.basis + ' ' + money(tax.basis, c) : null,
                       tax.amount !== undefined ? w.tax + ' ' + money(tax.amount, c) : null];
        lines.push({text: parts.filter(Boolean).join('   ')});
    }
    field(w.net, money(values.net, c));
    field(w.tax, money(values.tax, c));
    field(w.gross, money(values.gross, c));
    field(w.payable, money(values.due, c));
    field(w.iban, values.iban);
    if (values.note)
        lines.push({text: String(values.note).replace(/\s+/g, ' ').slice(0, 300), size: 8, gap: 6});
    return lines;
}

// Lines placed on pages of 612 × 792 points, long lines cut to the width.
export function layOut(lines) {
    const pages = [];
    let page = {lines: []};
    let y = 50;
    for (const line of lines) {
        const size = line.size || 10;
        y += (line.gap || 0);
        if (y + size * 1.4 > 750) {
            pages.push(page);
            page = {lines: []};
            y = 50;
        }
        const room = Math.floor(520 / (size * 0.5));
        page.lines.push({x: 50, y, size, text: line.text.length > room ? line.text.slice(0, room) : line.text});
        y += size * 1.4;
    }
    pages.push(page);
    return pages;
}

export function plainText(lines) {
    return lines.map(l => l.text).join('\n');
}
