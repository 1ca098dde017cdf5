#pragma once

#include "Platform/Foundation/operation.h"

#include <QByteArray>
#include <QUrl>
#include <memory>
#include <optional>

class SFPrintDocument;
class SFPrintDocumentView;

// Prints the pages of a document view through the platform's print panel, at the first
// section's paper size, landscape when the pages are wider than high. Runs on the document's
// operation queue. It holds the document weakly, strongly while it runs: the document owns the
// queue that owns the operation, and keeps itself while it waits (SFPrintDocument).
class SFPrintKitPrintOperation : public platform::Operation
{
public:
    explicit SFPrintKitPrintOperation(std::shared_ptr<SFPrintDocumentView> view);

    const std::shared_ptr<SFPrintDocumentView> &printDocumentView() const { return m_view; }

    // The PDF of all pages: the document's kept one, else made page by page (each page drawn
    // on the main thread, the busy window counting them) and kept. None when the operation is
    // cancelled meanwhile; nothing is kept then.
    std::optional<QByteArray> PDFDocument();
    // Hides the busy window on the main thread (and returns once it is hidden).
    void dismissProgressWindow();

    void main() override;

protected:
    std::shared_ptr<SFPrintDocumentView> m_view;
    std::weak_ptr<SFPrintDocument> m_document;
};

// Saves the pages as a PDF file at `URL`, all or nothing. A file that cannot be written is
// reported to the user with the reason; a cancelled operation writes nothing.
class SFPrintKitSaveOperation : public SFPrintKitPrintOperation
{
public:
    SFPrintKitSaveOperation(std::shared_ptr<SFPrintDocumentView> view, QUrl url);

    const QUrl &URL() const { return m_url; }
    void main() override;

private:
    QUrl m_url;
};
