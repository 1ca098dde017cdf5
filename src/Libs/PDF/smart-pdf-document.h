#pragma once

#include "Platform/PDF/pdf-document.h"

#include <QVariantMap>
#include <memory>

class SmartPDFPage;

// The program's PDF document: every page it reads from a file or data is a SmartPDFPage, so
// that found text, text rotation and the page services are there on all pages of every
// document the program opens this way. A page inserted from elsewhere keeps its own class.
class SmartPDFDocument : public platform::PDFDocument
{
public:
    SmartPDFDocument() = default;

    // None when the bytes or the file cannot be read as PDF (logged).
    static std::unique_ptr<SmartPDFDocument> fromData(const QByteArray &data);
    static std::unique_ptr<SmartPDFDocument> fromURL(const QUrl &url);

    // A free dictionary for callers; empty at first. Key read by page edits: "sidecar".
    QVariantMap userInfo;

    // The page at `index`, none when there is none or it is not a SmartPDFPage.
    std::shared_ptr<SmartPDFPage> page(int index) const;
    // The pages that are SmartPDFPages, in document order.
    QList<std::shared_ptr<SmartPDFPage>> pages() const;

protected:
    std::shared_ptr<platform::PDFPage> makePage(platform::PDFPageContent content) const override;
};

// The standard document attributes of any PDF document. Reading gives the empty text when the
// document has no attributes or the attribute is missing or no text; setting keeps the other
// attributes and creates the attributes when the document has none.
QString author(const platform::PDFDocument &document);
QString creator(const platform::PDFDocument &document);
QString producer(const platform::PDFDocument &document);
QString title(const platform::PDFDocument &document);
void setAuthor(platform::PDFDocument &document, const QString &text);
void setCreator(platform::PDFDocument &document, const QString &text);
void setProducer(platform::PDFDocument &document, const QString &text);
void setTitle(platform::PDFDocument &document, const QString &text);
