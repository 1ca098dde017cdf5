// E-invoices: the invoice of an XML file (CII or UBL) or of a PDF that carries one, rendered
// as a readable PDF, and the values a document takes from it.

import {log} from '../common/log.js';
import {isCii, readCii} from './cii.js';
import {isUbl, readUbl} from './ubl.js';
import {invoiceLines, layOut, plainText} from './render.js';
import {isCredit} from './values.js';

// The invoice of the data; with noneAllowed, null for a PDF that carries no invoice at all.
function invoiceOf(dataObject, noneAllowed) {
    if (!dataObject || typeof dataObject.id !== 'string')
        throw new Error('No e-invoice data was given');
    const read = nativeInvoiceXml(dataObject.id);
    if (read && typeof read.none === 'string') {
        if (noneAllowed)
            return null;
        throw new Error(read.none);
    }
    if (!read || read.error)
        throw new Error(read ? read.error : 'The e-invoice could not be read');
    let values;
    if (isCii(read.root))
        values = readCii(read.root);
    else if (isUbl(read.root))
        values = readUbl(read.root);
    else
        throw new Error('The XML is no e-invoice of a known syntax (root element '
                        + read.root.name + ')');
    values.form = read.form;
    if (read.name)
        values.attachment = read.name;
    return values;
}

// The document's values: the keys the import fills, and the whole invoice under "invoice".
function documentValues(values, text) {
    const info = {text, ocr: false, invoice: values};
    const copy = (key, value) => {
        if (value !== undefined && value !== null)
            info[key] = value;
    };
    copy('title', values.seller && values.seller.name);
    copy('date', values.date);
    copy('gross', values.gross);
    copy('tax', values.tax);
    copy('iban', values.iban);
    copy('currency', values.currency);
    copy('number', values.number);
    copy('type', values.type);
    if (isCredit(values))
        info.credit = true;
    copy('dueDate', values.dueDate);
    copy('net', values.net);
    copy('due', values.due);
    copy('sellerName', values.seller && values.seller.name);
    copy('sellerVatId', values.seller && values.seller.vatId);
    copy('buyerName', values.buyer && values.buyer.name);
    copy('buyerVatId', values.buyer && values.buyer.vatId);
    const taxes = (values.taxBreakdown || []).filter(t => typeof t.rate === 'number'
                                                          && typeof t.amount === 'number');
    if (taxes.length) {
        info.taxes = taxes.map(t => [t.rate, t.amount]);
        if (taxes.length === 1)
            info.taxRate = taxes[0].rate;
    }
    return info;
}

function renderPdf(values, language) {
    const lines = invoiceLines(values, language);
    const pdf = nativeTextPdf(layOut(lines));
    if (typeof pdf !== 'string')
        throw new Error(pdf && pdf.error ? pdf.error : 'The PDF could not be written');
    return {pdf, text: plainText(lines)};
}

function settle(resolve, reject, name, work) {
    try {
        resolve(work());
    } catch (error) {
        log('warning', 'einvoice', name + ': ' + (error && error.message ? error.message : error));
        reject(error && error.message ? error.message : String(error));
    }
}

export function hostAsyncParseZugferdPdfBin(resolve, reject, dataObject) {
    settle(resolve, reject, 'parse', () => {
        const values = invoiceOf(dataObject, true);
        if (values === null)
            return {none: true};
        return documentValues(values, plainText(invoiceLines(values, 'en')));
    });
}

export function hostAsyncPdfFromXmlBin(resolve, reject, dataObject, language) {
    settle(resolve, reject, 'render XML', () => {
        const values = invoiceOf(dataObject);
        const rendered = renderPdf(values, language);
        const info = documentValues(values, rendered.text);
        info.pdfData = rendered.pdf;
        return info;
    });
}

// The JSON is an invoice in the shape documentValues' "invoice" has.
export function hostAsyncPdfFromJson(resolve, reject, json, language) {
    settle(resolve, reject, 'render JSON', () => {
        if (!json || typeof json !== 'object')
            throw new Error('No invoice was given');
        return {pdfData: renderPdf(json, language).pdf};
    });
}
