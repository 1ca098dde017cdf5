/*
 * Owns the sections, the page view rendered from them, the queue of print and save operations and
 * the finished PDF. Asking for the view starts the rendering, whose end calls setCompleted(true)
 * and so releases the queue. Adding an operation brings up the busy window and makes the document
 * hold itself; when the queue runs empty, operationCountChanged() undoes both. New sections start
 * a new generation, which turns away a PDF still being made from the old pages.
 */
#include "Export/sf-print-document.h"

#include "Export/print-kit-user-interface.h"
#include "Export/sf-print-document-delegate.h"
#include "Export/sf-print-document-section.h"
#include "Export/sf-print-document-view.h"
#include "Export/sf-print-kit-print-operation.h"
#include "Export/sf-print-page-view.h"
#include "Libs/Extensions/main-thread.h"
#include "Platform/Foundation/operation-queue.h"
#include "Platform/QebKit/qeb-queue.h"

SFPrintDocument::SFPrintDocument(std::shared_ptr<SFPrintDocumentDelegate> delegate)
    : font(QStringLiteral("Helvetica")), m_delegate(std::move(delegate)),
      m_operationQueue(
          std::make_unique<platform::OperationQueue>(QStringLiteral("SFPrintDocument")))
{
    font.setPointSizeF(8);
    m_operationQueue->setMaxConcurrentOperationCount(1);
    // Held back from the start; setCompleted(true) opens it.
    m_operationQueue->setSuspended(true);
}

SFPrintDocument::~SFPrintDocument()
{
    // The last holder may be an operation or the rendering on their own threads: the busy
    // window is the interface's and goes on the main thread.
    if (m_busyWindow && !platform::QebQueue::isMain()) {
        // Ownership passes to the block below, so the member's own destructor has nothing left to
        // delete on this thread.
        auto *window = m_busyWindow.release();
        platform::QebQueue::main([window] { delete window; }, true);
    }
}

void SFPrintDocument::setSections(QList<std::shared_ptr<SFPrintDocumentSection>> sections)
{
    m_cancelled = false;
    // The rendering holds its view weakly, so unless someone else keeps the old view, it stops
    // before its next page.
    m_documentView.reset();
    {
        // Dropping the PDF and raising the generation happen under one lock. A PDF begun at
        // generation 4 that arrives after the change to 5 fails the comparison in setCachedPDF()
        // and is not stored.
        std::lock_guard locker(m_pdfLock);
        m_pdf.reset();
        ++m_generation;
    }
    for (const auto &section : sections)
        section->document = this;
    m_sections = std::move(sections);
}

std::shared_ptr<SFPrintDocumentView> SFPrintDocument::documentView()
{
    if (!m_documentView) {
        // Stored before render() is called, because render() announces a change at once: an
        // observer that asks for the view then gets this one instead of starting another.
        m_documentView = std::make_shared<SFPrintDocumentView>(this);
        m_documentView->render();
    }
    return m_documentView;
}

bool SFPrintDocument::hasPages() const
{
    // Looks at the member and not at documentView(), so that asking does not start a rendering.
    return m_documentView && !m_documentView->pages().isEmpty();
}

void SFPrintDocument::setCompleted(bool completed)
{
    m_completed = completed;
    m_operationQueue->setSuspended(!completed);
}

void SFPrintDocument::announce(Change change) const
{
    if (m_observer)
        m_observer(change);
}

void SFPrintDocument::printDocument()
{
    addOperation(std::make_shared<SFPrintKitPrintOperation>(documentView()));
}

void SFPrintDocument::writeToURL(const QUrl &url)
{
    addOperation(std::make_shared<SFPrintKitSaveOperation>(documentView(), url));
}

void SFPrintDocument::addOperation(const std::shared_ptr<platform::Operation> &operation)
{
    if (!m_busyWindow) {
        // Without a user interface there is no window, and the operation is queued all the same.
        if (const auto ui = printKitUserInterface().get()) {
            // The window belongs to the document, so its callback holds the document weakly; a
            // strong reference would be a cycle.
            m_busyWindow = ui->makeBusyWindow([document = weak_from_this()] {
                if (const auto held = document.lock()) {
                    held->m_operationQueue->cancelAllOperations();
                    if (held->m_busyWindow)
                        held->m_busyWindow->orderOut();
                }
            });
        }
        // A delegate that answers true has presented the window itself.
        if (m_busyWindow
            && !(m_delegate && m_delegate->presentProgressWindow(*this, *m_busyWindow)))
            m_busyWindow->show();
        // Zero means not yet registered. The window is made anew after the queue has emptied, the
        // observer is not.
        if (m_operationCountObserver == 0) {
            m_operationCountObserver = m_operationQueue->addOperationCountObserver(
                [document = weak_from_this()](int count) {
                    if (count != 0)
                        return;
                    if (const auto held = document.lock())
                        held->operationCountChanged(count);
                });
        }
    }
    // A cancelled document's queue is held back, so a reference taken now might not be released
    // again.
    if (!m_cancelled)
        m_keptForOperations = shared_from_this();
    m_operationQueue->addOperation(operation);
    announce(Change::operationCount);
}

void SFPrintDocument::operationCountChanged(int count)
{
    vqSyncOnMain([&] {
        // The count is read again on the main thread: an operation added since the observer
        // reported zero still needs the window and the reference.
        if (count == 0 && m_operationQueue->operationCount() == 0) {
            if (m_busyWindow) {
                m_busyWindow->orderOut();
                m_busyWindow.reset();
            }
            m_keptForOperations.reset(); // the caller holds the document
        }
        announce(Change::operationCount);
    });
}

void SFPrintDocument::cancel()
{
    // Released on return: this may be the last reference.
    const std::shared_ptr<SFPrintDocument> kept = std::move(m_keptForOperations);
    m_cancelled = true;
    // The rendering leaves at its next check of the flag without reaching setCompleted(true), so
    // the queue stays shut.
    m_operationQueue->setSuspended(true);
}

int SFPrintDocument::operationCount() const
{
    return m_operationQueue->operationCount();
}

void SFPrintDocument::dismissProgressWindow()
{
    // Hides the window but keeps it; operationCountChanged() destroys it once the queue is empty.
    if (m_busyWindow && !(m_delegate && m_delegate->dismissProgressWindow(*this, *m_busyWindow)))
        m_busyWindow->orderOut();
}

std::optional<QByteArray> SFPrintDocument::cachedPDF() const
{
    std::lock_guard locker(m_pdfLock);
    return m_pdf;
}

void SFPrintDocument::setCachedPDF(const QByteArray &pdf, quint64 generation)
{
    std::lock_guard locker(m_pdfLock);
    if (generation == m_generation)
        m_pdf = pdf;
}
