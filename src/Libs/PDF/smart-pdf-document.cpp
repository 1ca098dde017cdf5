/*
 * Reads PDF data into documents whose pages are SmartPDFPages, and gives access to those pages and
 * to the text attributes. Both loaders pass this class to readDocument, and makePage supplies the
 * page type. The attribute functions share two helpers, one that reads a single text and one that
 * rewrites the whole attribute map with one entry changed.
 */
#include "Libs/PDF/smart-pdf-document.h"

#include "Libs/PDF/smart-pdf-page.h"

std::unique_ptr<SmartPDFDocument> SmartPDFDocument::fromData(const QByteArray &data)
{
    return readDocument<SmartPDFDocument>(data);
}

std::unique_ptr<SmartPDFDocument> SmartPDFDocument::fromURL(const QUrl &url)
{
    return readDocument<SmartPDFDocument>(readFile(url));
}

std::shared_ptr<SmartPDFPage> SmartPDFDocument::page(int index) const
{
    // The cast gives null for a page of another class, so a null result doesn't prove that the
    // index is out of range.
    return std::dynamic_pointer_cast<SmartPDFPage>(PDFDocument::page(index));
}

// Pages of another class are skipped, so list positions may differ from page indexes: if page 1 of
// 0 to 2 is foreign, entry 1 is page 2.
QList<std::shared_ptr<SmartPDFPage>> SmartPDFDocument::pages() const
{
    QList<std::shared_ptr<SmartPDFPage>> result;
    for (int i = 0; i < pageCount(); ++i) {
        if (auto smart = page(i))
            result.append(std::move(smart));
    }
    return result;
}

std::shared_ptr<platform::PDFPage>
SmartPDFDocument::makePage(platform::PDFPageContent content) const
{
    return std::make_shared<SmartPDFPage>(std::move(content));
}

namespace {

QString attribute(const platform::PDFDocument &document, const QString &key)
{
    const auto &attributes = document.documentAttributes();
    if (!attributes)
        return QString();
    const QVariant value = attributes->value(key);
    // A missing key yields an invalid QVariant, which fails this test too. Numbers and dates
    // aren't converted to text.
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

void setAttribute(platform::PDFDocument &document, const QString &key, const QString &text)
{
    // Works on a copy of the whole map and writes it back, which preserves the other entries;
    // insert replaces an earlier value under the same key.
    QVariantMap attributes = document.documentAttributes().value_or(QVariantMap());
    attributes.insert(key, text);
    document.setDocumentAttributes(std::move(attributes));
}

} // namespace

QString author(const platform::PDFDocument &document)
{
    return attribute(document, platform::PDFDocumentAttribute::author);
}

QString creator(const platform::PDFDocument &document)
{
    return attribute(document, platform::PDFDocumentAttribute::creator);
}

QString producer(const platform::PDFDocument &document)
{
    return attribute(document, platform::PDFDocumentAttribute::producer);
}

QString title(const platform::PDFDocument &document)
{
    return attribute(document, platform::PDFDocumentAttribute::title);
}

void setAuthor(platform::PDFDocument &document, const QString &text)
{
    setAttribute(document, platform::PDFDocumentAttribute::author, text);
}

void setCreator(platform::PDFDocument &document, const QString &text)
{
    setAttribute(document, platform::PDFDocumentAttribute::creator, text);
}

void setProducer(platform::PDFDocument &document, const QString &text)
{
    setAttribute(document, platform::PDFDocumentAttribute::producer, text);
}

void setTitle(platform::PDFDocument &document, const QString &text)
{
    setAttribute(document, platform::PDFDocumentAttribute::title, text);
}
