// Invoices in the Cross Industry Invoice syntax (Factur-X, ZUGFeRD, XRechnung CII).

import {all, attribute, child, children, fields, text} from './tree.js';
import {amount, compactIban, day, lineConversions, prune, taxConversions} from './values.js';

const partyPaths = {name: 'Name', street: 'PostalTradeAddress/LineOne',
                    postcode: 'PostalTradeAddress/PostcodeCode', city: 'PostalTradeAddress/CityName',
                    country: 'PostalTradeAddress/CountryID'};
const taxPaths = {rate: 'RateApplicablePercent', amount: 'CalculatedAmount', basis: 'BasisAmount',
                  category: 'CategoryCode'};
const linePaths = {
    name: 'SpecifiedTradeProduct/Name',
    quantity: 'SpecifiedLineTradeDelivery/BilledQuantity',
    price: 'SpecifiedLineTradeAgreement/NetPriceProductTradePrice/ChargeAmount',
    amount: 'SpecifiedLineTradeSettlement/SpecifiedTradeSettlementLineMonetarySummation/LineTotalAmount',
};

function party(element) {
    if (!element)
        return null;
    let vatId = null;
    let taxNumber = null;
    for (const registration of children(element, 'SpecifiedTaxRegistration')) {
        const id = child(registration, 'ID');
        const scheme = attribute(id, 'schemeID');
        if (scheme === 'VA' && !vatId)
            vatId = text(id);
        else if (scheme === 'FC' && !taxNumber)
            taxNumber = text(id);
    }
    return Object.assign(fields(element, partyPaths), {vatId, taxNumber});
}

function dateOf(element, path) {
    return day(text(element, path));
}

// The amount among several (one per currency) that is in the invoice's currency.
function inCurrency(elements, currency) {
    const chosen = elements.find(e => attribute(e, 'currencyID') === currency)
        || elements.find(e => !attribute(e, 'currencyID')) || elements[0];
    return chosen ? amount(text(chosen)) : null;
}

export function isCii(root) {
    return root && root.name === 'CrossIndustryInvoice';
}

export function readCii(root) {
    const document = child(root, 'ExchangedDocument');
    const transaction = child(root, 'SupplyChainTradeTransaction');
    const agreement = child(transaction, 'ApplicableHeaderTradeAgreement');
    const delivery = child(transaction, 'ApplicableHeaderTradeDelivery');
    const settlement = child(transaction, 'ApplicableHeaderTradeSettlement');
    const summation = child(settlement, 'SpecifiedTradeSettlementHeaderMonetarySummation');
    const currency = text(settlement, 'InvoiceCurrencyCode');

    const ibans = all(settlement, 'SpecifiedTradeSettlementPaymentMeans/PayeePartyCreditorFinancialAccount')
                      .map(account => compactIban(text(account, 'IBANID'))).filter(Boolean);
    const taxes = children(settlement, 'ApplicableTradeTax').map(tax => fields(tax, taxPaths, taxConversions));
    const terms = children(settlement, 'SpecifiedTradePaymentTerms');
    const lines = all(transaction, 'IncludedSupplyChainTradeLineItem')
                      .map(line => fields(line, linePaths, lineConversions));

    return prune({
        syntax: 'CII',
        number: text(document, 'ID'),
        type: text(document, 'TypeCode'),
        date: dateOf(document, 'IssueDateTime/DateTimeString'),
        dueDate: terms.map(t => dateOf(t, 'DueDateDateTime/DateTimeString')).find(Boolean) || null,
        deliveryDate: dateOf(delivery, 'ActualDeliverySupplyChainEvent/OccurrenceDateTime/DateTimeString'),
        currency,
        seller: party(child(agreement, 'SellerTradeParty')),
        buyer: party(child(agreement, 'BuyerTradeParty')),
        buyerReference: text(agreement, 'BuyerReference'),
        iban: ibans[0] || null,
        net: amount(text(summation, 'TaxBasisTotalAmount')),
        tax: inCurrency(children(summation, 'TaxTotalAmount'), currency),
        gross: amount(text(summation, 'GrandTotalAmount')),
        due: amount(text(summation, 'DuePayableAmount')),
        taxBreakdown: taxes,
        lines,
        note: text(document, 'IncludedNote/Content'),
    });
}
