// Words that name the values of a document, by language, with a weight: the higher, the more
// surely the value next to it is the one wanted. Negative weights name look-alikes (a due
// date, a net amount). Matching is case-blind and ignores accents.

const combiningMarks = /[\u0300-\u036f]/g;
const asciiOnly = /^[\x00-\x7f]*$/;

export function fold(text) {
    const s = String(text);
    // Most texts are plain ASCII, where decomposing changes nothing and costs a copy.
    if (asciiOnly.test(s))
        return s.toLowerCase();
    return s.normalize('NFD').replace(combiningMarks, '').toLowerCase();
}

// The folded text of a line, made once per line: several finders ask for it.
export function foldedLine(line) {
    if (line.folded === undefined) {
        line.ascii = asciiOnly.test(line.text);
        line.folded = fold(line.text);
    }
    return line.folded;
}

// The folded characters start ..< end of a line. In ASCII folding keeps every character where
// it stands, so the folded line can be cut instead of folding the piece anew.
export function foldedSlice(line, start, end) {
    const folded = foldedLine(line);
    return line.ascii ? folded.slice(start, end) : fold(line.text.slice(start, end));
}

const longWord = /[a-z]{6,}/g;

// A long word of a label as a pattern that also takes it split by single spaces, as the text
// of some PDFs is ("Br uttosumme", "Zahlbetr ag"): their words are set in pieces.
function splittable(word) {
    return word.replace(longWord, letters => letters.split('').join(' ?'));
}

function table(entries) {
    return entries.map(([words, weight]) => {
        const source = '(?:^|[^a-z0-9])(?:' + words.map(w => splittable(fold(w))).join('|')
            + ')(?![a-z])';
        // `every` walks a text's matches; made once, as making it per line is dear.
        return {pattern: new RegExp(source), every: new RegExp(source, 'g'), weight};
    });
}

// The invoice's total with its taxes. Words that name a part of it, or a sum without taxes,
// weigh more than the total's words, so that "Gesamtbetrag netto" or "Summe der Abschläge"
// are no total.
export const grossLabels = table([
    [['grand total', 'invoice total', 'total amount', 'total invoice amount', 'invoice amount',
      'total incl', 'total \\(incl', 'total including', 'gross total', 'total gross',
      'gross amount', 'total [^a-z0-9]{0,4}incl', 'incl\\.? (?:vat|tax|gst)'], 6],
    [['gesamtbetrag', 'rechnungsbetrag', 'rechnungsendbetrag', 'endbetrag', 'endsumme',
      'bruttobetrag', 'bruttosumme', 'bruttorechnungsbetrag', 'rechnungssumme', 'gesamtsumme',
      'summe brutto', 'brutto', 'total brutto', 'gesamt brutto', 'inkl\\. mwst', 'inkl\\. ust'], 6],
    [['total ttc', 'montant ttc', 'ttc', 'total facture', 'montant total', 'total general'], 6],
    [['totaal', 'factuur totaal', 'totaalbedrag', 'incl\\. btw'], 5],
    [['razem', 'suma', 'totale', 'importe total', 'totale fattura'], 5],
    [['total', 'summe', 'gesamt', 'betrag', 'amount', 'montant', 'bedrag', 'importe', 'importo'], 3],
    [['subtotal', 'sub total', 'sub-total', 'zwischensumme', 'subtotaal', 'sous-total', 'netto',
      'nettobetrag', 'net amount', 'total net', 'net total', 'total ht', 'montant ht', ' ht',
      'exclusief', 'excl', 'exkl', 'ohne', 'without tax', 'before tax', 'discount', 'rabatt',
      'korting', 'remise', 'credits', 'paid', 'bezahlt', 'rembours', 'versand', 'shipping',
      'zuschlage', 'zuschlaege', 'abschlage', 'abschlaege', 'anzahlung', 'anzahlungen',
      'prepaid', 'acompte', 'deja regle', 'skonto', 'allowances?'], -7],
    [['tax', 'vat', 'mwst', 'ust', 'tva', 'btw', 'iva', 'gst', 'vorsteuer', 'steuer'], -3],
]);

// What is left to pay: after prepayments or a credit it differs from the total, so it stands
// in for the total only where none is labelled.
export const dueLabels = table([
    [['zahlbetrag', 'zu zahlen', 'zu zahlender betrag', 'noch zu zahlen', 'restbetrag',
      'offener betrag', 'amount due', 'balance due', 'total due', 'due payable', 'amount payable',
      'total payable', 'total to pay', 'amount to pay', 'payment amount', 'to be paid',
      'net a payer', 'a payer', 'reste a payer', 'somme a payer', 'montant du', 'te betalen',
      'do zaplaty', 'total a pagar'], 5],
]);

// A date printed in the heading line of the document: "Rechnung Nr. 4711 vom 05.03.2018",
// "Invoice # 506 issued at 2020-06-20", "Facture F-12 du 12/03/2024".
const titledDate = '[a-z]*(?:rechnung|gutschrift|invoice|facture|avoir|factuur|credit note)'
    + '[^:]{0,40}(?:vom|von|du|dated|of|from|issued at|issued on)';

export const dateLabels = table([
    [['invoice date', 'date of invoice', 'invoice dated', 'rechnungsdatum', 'belegdatum',
      'date de facture', 'date de facturation', 'factuurdatum', 'factuur datum',
      'data wystawienia', 'fecha de factura', 'data fattura', 'ausstellungsdatum', 'issue date',
      'date of issue', 'issued at', 'issued on', 'date d.emission', 'billing date',
      'datum der rechnung', titledDate], 6],
    [['date', 'datum', 'dated', 'fecha', 'data', 'du', 'vom', 'le'], 2],
    [['due', 'faellig', 'fallig', 'zahlbar bis', 'payable by', 'limite', 'echeance',
      'vervaldatum', 'termin', 'delivery', 'lieferdatum', 'leistungsdatum', 'order date',
      'orderdatum', 'bestelldatum', 'period', 'zeitraum', 'prelevement', 'check out',
      'valid until', 'gueltig bis', 'bestellung', 'auftrag', 'angebot', 'lieferschein',
      'your order', 'purchase order', 'order of', 'commande', 'devis'], -4],
    // Dates of the print-out, the form or another document: never the invoice's.
    [['version', 'stylesheet', 'erstellt', 'gedruckt', 'printed', 'generated', 'stand',
      'associee', 'liee', 'referenced', 'original invoice', 'ursprungsrechnung', 'debut', 'fin',
      'prestation', 'livraison', 'lieferung', 'leistungs-datum', 'bestell-datum', 'periode',
      'bis', 'au'], -8],
]);

export const numberLabels = table([
    [['invoice number', 'invoice no', 'invoice nr', 'invoice #', 'invoice id', 'rechnungsnummer',
      'rechnungsnr', 'rechnung nr', 'belegnummer', 'facture n', 'numero de facture',
      'factuurnummer', 'factuur nr', 'faktura nr', 'numer faktury', 'factura n', 'fattura n',
      'receipt no', 'receipt number', 'bill no', 'booking id'], 6],
    [['invoice', 'rechnung', 'facture', 'factuur', 'faktura', 'factura', 'fattura'], 2],
    [['order', 'customer', 'kunden', 'client', 'klant', 'account', 'contract', 'ordernummer',
      'tax', 'vat', 'ust', 'steuer', 'phone', 'tel', 'fax', 'iban', 'bic', 'page', 'seite'], -5],
]);

export const vatLabels = table([
    [['vat', 'ust-id', 'ustid', 'ust-idnr', 'ust id', 'umsatzsteuer-id', 'tva', 'btw',
      'n° tva', 'tva intracommunautaire', 'vat reg', 'nip', 'partita iva', 'cif', 'nif'], 3],
]);

export function labelScore(labels, text) {
    return foldedLabelScore(labels, fold(text));
}

export function foldedLabelScore(labels, folded) {
    let best = 0;
    let worst = 0;
    for (let i = 0; i < labels.length; ++i) {
        const {pattern, weight} = labels[i];
        if (pattern.test(folded)) {
            if (weight > best)
                best = weight;
            if (weight < worst)
                worst = weight;
        }
    }
    return best + worst;
}
