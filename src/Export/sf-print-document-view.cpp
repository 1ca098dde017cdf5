/*
 * Renders a document's sections into a column of pages without blocking the main thread for the
 * whole run. render() queues one block, which finds the widest section, then adds and fills pages
 * one at a time through blocking calls to the main thread. Between pages it checks whether the
 * view or document has gone or was cancelled. A run that reaches its end fixes the final frame,
 * opens the document's operation queue and then tells the delegate and the sections.
 */
#include "Export/sf-print-document-view.h"

#include "Export/sf-print-document-delegate.h"
#include "Export/sf-print-document-section.h"
#include "Export/sf-print-document.h"
#include "Export/sf-print-page-view.h"
#include "Libs/Extensions/main-thread.h"
#include "Platform/Foundation/operation-queue.h"

#include <cmath>

namespace {

// The frame follows the first pages one by one, then every 25th: a long report is not
// relaid out for every page.
bool refreshesAfter(int pageCounter)
{
    // The counter is that of the page just added, from zero: true for 0 to 4, 25, 50 and so on.
    // Pages in between are covered by the refresh at the end of the rendering.
    return pageCounter < 5 || pageCounter % 25 == 0;
}

} // namespace

SFPrintDocumentView::SFPrintDocumentView(SFPrintDocument *document) : m_document(document)
{
    const SFPrintMargins &margins = document->documentMargins;
    frame = QRectF(0, 0, margins.left + margins.right, margins.top + margins.bottom);
}

SFPrintDocumentView::~SFPrintDocumentView() = default;

void SFPrintDocumentView::render()
{
    // The queue doubles as the mark that rendering has started. It is not reset, so a second call
    // does nothing.
    if (m_renderQueue)
        return;
    m_completed = false;
    // Suspends the document's operation queue before the first page exists, so that a print or
    // save added meanwhile waits.
    m_document->setCompleted(false);
    m_document->announce(SFPrintDocument::Change::hasPages);
    m_renderQueue = std::make_unique<platform::OperationQueue>(QStringLiteral("renderQueue"));
    m_renderQueue->setMaxConcurrentOperationCount(1);
    // weak_from_this() needs both objects to be owned by a shared_ptr already. From the
    // constructor it would give an empty pointer and the block would return at once.
    m_renderQueue->addOperation([view = weak_from_this(), document = m_document->weak_from_this()] {
        renderOnQueue(view, document);
    });
}

void SFPrintDocumentView::renderOnQueue(const std::weak_ptr<SFPrintDocumentView> &weakView,
                                        const std::weak_ptr<SFPrintDocument> &weakDocument)
{
    QList<std::shared_ptr<SFPrintDocumentSection>> sections;
    {
        const auto view = weakView.lock();
        const auto document = weakDocument.lock();
        if (!view || !document)
            return;
        // The copied list shares ownership of the sections, which keeps them alive for this run
        // even if the document is given others.
        sections = vqSyncOnMain([&] { return document->sections(); });
        // The widest page must be known before the first addPage(), since pages are centred on it
        // and not moved afterwards.
        for (const auto &section : sections)
            view->m_pageWidth = std::max(view->m_pageWidth, section->pageSize.width());
    }

    int pageCounter = 0;
    for (const auto &section : std::as_const(sections)) {
        // A copy, so that `next` keeps indexing the same rows if the section's values change
        // between pages.
        const QList<QVariantMap> values = section->values;
        qsizetype next = 0;
        while (next < values.size()) {
            // Locked anew for each page and let go at the end of the pass, so that a view or
            // document dropped elsewhere can go away between pages.
            const auto view = weakView.lock();
            const auto document = weakDocument.lock();
            if (!view || !document || document->cancelled())
                return;
            // The call blocks, which makes capturing locals by reference valid and has `next`
            // updated before the loop tests it again.
            vqSyncOnMain([&] {
                const auto page = view->addPage(*section);
                section->pages.append(page);
                next = page->addValues(values, next);
                section->didAddPageView(*document, *page);
                if (refreshesAfter(pageCounter))
                    view->refreshFrame();
            });
            ++pageCounter;
        }
        const auto document = weakDocument.lock();
        if (!document)
            return;
        if (const auto &delegate = document->delegate())
            delegate->didAddSection(*document, *section);
    }

    const auto view = weakView.lock();
    const auto document = weakDocument.lock();
    if (!view || !document || document->cancelled())
        return;
    view->m_completed = true;
    vqSyncOnMain([&] {
        // The frame comes first: after seven pages the last refresh was at the fifth. Only then
        // does setCompleted() let waiting operations run.
        view->refreshFrame();
        document->setCompleted(true);
        document->announce(SFPrintDocument::Change::completed);
        if (const auto &delegate = document->delegate())
            delegate->didFinishRenderingPages(*document, view->m_pages);
        for (const auto &section : std::as_const(sections))
            section->didFinishRenderingPages(*document, view->m_pages);
    });
}

std::shared_ptr<SFPrintPageView> SFPrintDocumentView::addPage(SFPrintDocumentSection &section)
{
    const SFPrintMargins &margins = m_document->documentMargins;
    // The gap between pages is the top margin alone. With a top margin of 20 and pages 842 high,
    // the first page starts at 20 and ends at 862, the second starts at 882.
    const double y = m_pages.isEmpty() ? margins.top : m_pages.last()->frame.bottom() + margins.top;
    // With a widest page of 842, a section 595 wide and a left margin of 20 this is floor(123.5 +
    // 20) = 143.
    const double x = std::floor((m_pageWidth - section.pageSize.width()) * 0.5 + margins.left);
    auto page = std::make_shared<SFPrintPageView>();
    page->frame = QRectF(QPointF(x, y), section.pageSize);
    page->section = &section;
    page->document = m_document;
    // Counts through all sections, from zero, and is read before the page is appended.
    page->index = int(m_pages.size());
    addSubview(page);
    m_pages.append(page);
    m_document->announce(SFPrintDocument::Change::hasPages);
    return page;
}

void SFPrintDocumentView::refreshFrame()
{
    const SFPrintMargins &margins = m_document->documentMargins;
    const double bottom = m_pages.isEmpty() ? margins.top : m_pages.last()->frame.bottom();
    frame.setSize(QSizeF(m_pageWidth + margins.left + margins.right, bottom + margins.bottom));
    m_document->announce(SFPrintDocument::Change::frame);
}
