// Invoices and credit notes in the Universal Business Language syntax (XRechnung UBL, Peppol).

import {at, attribute, child, children, fields, text} from './tree.js';
import {amount, compactIban, day, lineConversions, prune, taxConversions} from './values.js';

const partyPaths = {street: 'PostalAddress/StreetName', postcode: 'PostalAddress/PostalZone',
                    city: 'PostalAddress/CityName', country: 'PostalAddress/Country/IdentificationCode'};
const taxPaths = {rate: 'TaxCategory/Percent', amount: 'TaxAmount', basis: 'TaxableAmount',
                  category: 'TaxCategory/ID'};

function party(element) {
    if (!element)
        return null;
    let vatId = null;
    let taxNumber = null;
    for (const scheme of children(element, 'PartyTaxScheme')) {
        const id = text(scheme, 'CompanyID');
        if (text(scheme, 'TaxScheme/ID') === 'VAT' && !vatId)
            vatId = id;
        else if (!taxNumber)
            taxNumber = id;
    }
    return Object.assign(fields(element, partyPaths), {
        name: text(element, 'PartyLegalEntity/RegistrationName') || text(element, 'PartyName/Name'),
        vatId,
        taxNumber,
    });
}

function inCurrency(elements, currency) {
    const chosen = elements.find(e => attribute(e, 'currencyID') === currency) || elements[0];
    return chosen ? amount(text(chosen)) : null;
}

export function isUbl(root) {
    return root && (root.name === 'Invoice' || root.name === 'CreditNote');
}

export function readUbl(root) {
    const credit = root.name === 'CreditNote';
    const currency = text(root, 'DocumentCurrencyCode');
    const totals = child(root, 'LegalMonetaryTotal');
    // Several tax totals stand for several currencies; the breakdown is in the one in the
    // invoice's currency.
    const taxTotals = children(root, 'TaxTotal');
    const taxTotal = taxTotals.find(t => attribute(child(t, 'TaxAmount'), 'currencyID') === currency)
        || taxTotals[0] || null;
    const taxes = children(taxTotal, 'TaxSubtotal').map(sub => fields(sub, taxPaths, taxConversions));
    const means = children(root, 'PaymentMeans');
    const ibans = means.map(m => compactIban(text(m, 'PayeeFinancialAccount/ID'))).filter(Boolean);
    const lineName = credit ? 'CreditNoteLine' : 'InvoiceLine';
    const quantityName = credit ? 'CreditedQuantity' : 'InvoicedQuantity';
    const linePaths = {name: 'Item/Name', quantity: quantityName, price: 'Price/PriceAmount',
                       amount: 'LineExtensionAmount'};
    const lines = children(root, lineName).map(line => fields(line, linePaths, lineConversions));

    return prune({
        syntax: 'UBL',
        number: text(root, 'ID'),
        type: text(root, credit ? 'CreditNoteTypeCode' : 'InvoiceTypeCode'),
        date: day(text(root, 'IssueDate')),
        dueDate: day(text(root, 'DueDate')) || means.map(m => day(text(m, 'PaymentDueDate'))).find(Boolean)
                 || null,
        deliveryDate: day(text(root, 'Delivery/ActualDeliveryDate')),
        currency,
        seller: party(at(root, 'AccountingSupplierParty/Party')),
        buyer: party(at(root, 'AccountingCustomerParty/Party')),
        buyerReference: text(root, 'BuyerReference'),
        iban: ibans[0] || null,
        net: amount(text(totals, 'TaxExclusiveAmount')),
        tax: taxTotal ? inCurrency(taxTotals.map(t => child(t, 'TaxAmount')).filter(Boolean), currency)
                      : null,
        gross: amount(text(totals, 'TaxInclusiveAmount')),
        due: amount(text(totals, 'PayableAmount')),
        taxBreakdown: taxes,
        lines,
        note: text(root, 'Note'),
    });
}
