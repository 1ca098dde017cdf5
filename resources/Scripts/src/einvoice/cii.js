// Invoices in the Cross Industry Invoice syntax (Factur-X, ZUGFeRD 1.0 and 2, XRechnung CII).

import {all, attribute, child, children, fields, text} from './tree.js';
import {amount, compactIban, day, lineConversions, prune, taxConversions} from './values.js';

const partyPaths = {name: 'Name', street: 'PostalTradeAddress/LineOne',
                    postcode: 'PostalTradeAddress/PostcodeCode', city: 'PostalTradeAddress/CityName',
                    country: 'PostalTradeAddress/CountryID'};

// The element names of the two generations of the syntax: the first (ZUGFeRD 1.0, root
// CrossIndustryDocument) names the same values in longer or older words.
const generations = {
    CrossIndustryInvoice: {
        document: 'ExchangedDocument',
        transaction: 'SupplyChainTradeTransaction',
        agreement: 'ApplicableHeaderTradeAgreement',
        delivery: 'ApplicableHeaderTradeDelivery',
        settlement: 'ApplicableHeaderTradeSettlement',
        summation: 'SpecifiedTradeSettlementHeaderMonetarySummation',
        taxPaths: {rate: 'RateApplicablePercent', amount: 'CalculatedAmount', basis: 'BasisAmount',
                   category: 'CategoryCode'},
        linePaths: {
            name: 'SpecifiedTradeProduct/Name',
            quantity: 'SpecifiedLineTradeDelivery/BilledQuantity',
            price: 'SpecifiedLineTradeAgreement/NetPriceProductTradePrice/ChargeAmount',
            amount: 'SpecifiedLineTradeSettlement/SpecifiedTradeSettlementLineMonetarySummation/LineTotalAmount',
        },
    },
    CrossIndustryDocument: {
        namespace: 'urn:ferd:CrossIndustryDocument:invoice:1p0',
        document: 'HeaderExchangedDocument',
        transaction: 'SpecifiedSupplyChainTradeTransaction',
        agreement: 'ApplicableSupplyChainTradeAgreement',
        delivery: 'ApplicableSupplyChainTradeDelivery',
        settlement: 'ApplicableSupplyChainTradeSettlement',
        summation: 'SpecifiedTradeSettlementMonetarySummation',
        taxPaths: {rate: 'ApplicablePercent', amount: 'CalculatedAmount', basis: 'BasisAmount',
                   category: 'CategoryCode'},
        linePaths: {
            name: 'SpecifiedTradeProduct/Name',
            quantity: 'SpecifiedSupplyChainTradeDelivery/BilledQuantity',
            price: 'SpecifiedSupplyChainTradeAgreement/NetPriceProductTradePrice/ChargeAmount',
            amount: 'SpecifiedSupplyChainTradeSettlement/SpecifiedTradeSettlementMonetarySummation/LineTotalAmount',
        },
    },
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
    if (!root || !Object.prototype.hasOwnProperty.call(generations, root.name))
        return false;
    const names = generations[root.name];
    return !names.namespace || root.ns === names.namespace;
}

export function readCii(root) {
    const names = generations[root.name];
    const document = child(root, names.document);
    // Without its header the XML states no invoice: no number, date or kind.
    if (!document)
        throw new Error('The e-invoice has no document header (' + names.document + ')');
    const transaction = child(root, names.transaction);
    const agreement = child(transaction, names.agreement);
    const delivery = child(transaction, names.delivery);
    const settlement = child(transaction, names.settlement);
    const summation = child(settlement, names.summation);
    const currency = text(settlement, 'InvoiceCurrencyCode');

    const ibans = all(settlement, 'SpecifiedTradeSettlementPaymentMeans/PayeePartyCreditorFinancialAccount')
                      .map(account => compactIban(text(account, 'IBANID'))).filter(Boolean);
    const taxes = children(settlement, 'ApplicableTradeTax').map(tax => fields(tax, names.taxPaths, taxConversions));
    const terms = children(settlement, 'SpecifiedTradePaymentTerms');
    const lines = all(transaction, 'IncludedSupplyChainTradeLineItem')
                      .map(line => fields(line, names.linePaths, lineConversions));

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
