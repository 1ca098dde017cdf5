// Sample contents for a new library: contacts, categories and documents as change records,
// and for each document the invoice from which its PDF is rendered (by the e-invoice script's
// hostAsyncPdfFromJson), holding the same values as the record.

import {centsToNumber} from '../common/amounts.js';
import {dayNumber} from '../common/days.js';

const alphabet = '0123456789abcdefghjkmnpqrtuvwxyz';

// A record name of the program's form: 26 base-32 characters, the last of 0 4 8 c g m r w.
function uid(random) {
    let text = '';
    for (let i = 0; i < 25; ++i)
        text += alphabet[Math.floor(random() * 32)];
    return text + '048cgmrw'[Math.floor(random() * 8)];
}

// A small deterministic generator, so that one count gives one library.
function generator(seed) {
    let state = seed >>> 0 || 1;
    return () => {
        state ^= state << 13;
        state >>>= 0;
        state ^= state >>> 17;
        state ^= state << 5;
        state >>>= 0;
        return state / 4294967296;
    };
}

const texts = {
    en: {
        companies: ['Northwind Supplies Ltd', 'Bluebird Office Inc', 'Harbor Telecom LLC',
                    'Greenfield Energy Ltd', 'Metro Rail Services', 'Crescent Hosting Ltd',
                    'Oakwood Stationery', 'Summit Insurance Co'],
        categories: ['Office', 'Travel', 'Telephone and internet', 'Energy', 'Insurance'],
        items: ['Printer paper', 'Monthly subscription', 'Train ticket', 'Electricity',
                'Web hosting', 'Toner cartridge', 'Insurance premium', 'Consulting hour'],
        city: 'Springfield', country: 'US', buyer: 'Sample Company',
    },
    de: {
        companies: ['Nordwind Bürobedarf GmbH', 'Blauvogel Versand AG', 'Hafen Telekom GmbH',
                    'Grünfeld Energie GmbH', 'Stadtbahn Service GmbH', 'Halbmond Hosting AG',
                    'Eichenholz Schreibwaren KG', 'Gipfel Versicherung AG'],
        categories: ['Büro', 'Reisen', 'Telefon und Internet', 'Energie', 'Versicherungen'],
        items: ['Druckerpapier', 'Monatsabonnement', 'Bahnfahrkarte', 'Strom', 'Webhosting',
                'Tonerkartusche', 'Versicherungsbeitrag', 'Beratungsstunde'],
        city: 'Musterstadt', country: 'DE', buyer: 'Musterfirma',
    },
};

// A valid IBAN of the German form for an account number, check digits computed (ISO 7064).
function iban(bank, account) {
    const bban = bank + String(account).padStart(10, '0');
    const digits = bban + '131400'; // "DE" as 13 14, then "00"
    let rest = 0;
    for (const c of digits)
        rest = (rest * 10 + Number(c)) % 97;
    const check = String(98 - rest).padStart(2, '0');
    return 'DE' + check + bban;
}

export function hostSyncCreateFakeContent(count, language, taxRates, currency) {
    const n = Math.max(0, Math.min(Number(count) || 0, 5000));
    const t = texts[language] || texts.en;
    const random = generator(n * 7919 + 17);
    const rates = (Array.isArray(taxRates) ? taxRates.map(Number).filter(r => r >= 0) : [])
        .sort((a, b) => b - a);
    const code = typeof currency === 'string' && currency ? currency : 'EUR';

    const items = [];
    const categories = t.categories.map(title => {
        const record = {_type: 'category', _id: uid(random), title};
        items.push(record);
        return record;
    });
    const contacts = t.companies.map((title, index) => {
        const record = {_type: 'contact', _id: uid(random), title, iban: iban('37040044', 532013000 + index),
                        vatId: 'DE' + String(100000000 + Math.floor(random() * 899999999)),
                        country: t.country, category: categories[index % categories.length]._id};
        items.push(record);
        return record;
    });

    const pdf = [];
    const year = 2025;
    for (let i = 0; i < n; ++i) {
        const contact = contacts[Math.floor(random() * contacts.length)];
        const rate = rates.length ? rates[Math.floor(random() * rates.length)] : 0;
        const month = 1 + Math.floor(random() * 12);
        const day = 1 + Math.floor(random() * 28);
        const lines = [];
        let netCents = 0;
        const lineCount = 1 + Math.floor(random() * 3);
        for (let l = 0; l < lineCount; ++l) {
            const quantity = 1 + Math.floor(random() * 4);
            const priceCents = 100 + Math.floor(random() * 20000);
            netCents += quantity * priceCents;
            lines.push({name: t.items[Math.floor(random() * t.items.length)], quantity,
                        price: centsToNumber(priceCents), amount: centsToNumber(quantity * priceCents)});
        }
        const taxCents = Math.round(netCents * rate / 100);
        const grossCents = netCents + taxCents;
        const date = dayNumber(year, month, day);
        const number = String(year) + '-' + String(1000 + i);
        const id = uid(random);
        items.push({_type: 'doc', _id: id, title: contact.title, date, gross: centsToNumber(grossCents),
                    tax: centsToNumber(taxCents), currency: code, contact: contact._id,
                    category: contact.category, iban: contact.iban, reference: number,
                    credit: false, ocr: false});
        pdf.push({
            id, number, type: '380', date, currency: code,
            seller: {name: contact.title, vatId: contact.vatId, city: t.city, country: t.country},
            buyer: {name: t.buyer, city: t.city, country: t.country},
            lines, iban: contact.iban,
            taxBreakdown: rate > 0 ? [{rate, basis: centsToNumber(netCents), amount: centsToNumber(taxCents)}] : [],
            net: centsToNumber(netCents), tax: centsToNumber(taxCents), gross: centsToNumber(grossCents),
            due: centsToNumber(grossCents),
        });
    }
    return {items, pdf, language: texts[language] ? language : 'en', currency: code};
}
