#pragma once

#include "Export/sf-print-margins.h"

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QUrl>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace platform {
class Operation;
class OperationQueue;
} // namespace platform

class PrintKitBusyWindow;
class SFPrintDocumentDelegate;
class SFPrintDocumentSection;
class SFPrintDocumentView;

// A printable table document: its sections' rows laid out into pages (SFPrintDocumentView,
// made and rendered on first request), shown in a preview, printed or saved as PDF. Printing
// and saving are operations on a queue of the document's own that runs one at a time and is
// held back while the pages are still being rendered, so they always see every page; a small
// busy window is shown from the first queued operation until the last has ended. The PDF of
// the pages is made once and kept until the sections change.
//
// Made with std::make_shared (its rendering and its operations hold it weakly or strongly).
// Main thread, except what says otherwise.
class SFPrintDocument : public std::enable_shared_from_this<SFPrintDocument>
{
public:
    explicit SFPrintDocument(std::shared_ptr<SFPrintDocumentDelegate> delegate = nullptr);
    ~SFPrintDocument();
    SFPrintDocument(const SFPrintDocument &) = delete;
    SFPrintDocument &operator=(const SFPrintDocument &) = delete;

    // --- model
    SFPrintMargins documentMargins = SFPrintMargins::margins(20);
    // The shadow under the pages in the preview.
    QColor shadowColor = QColor(0, 0, 0, 128);
    double shadowBlurRadius = 3;
    QPointF shadowOffset = QPointF(0, -1);
    QColor backgroundColor = QColor(0x9b, 0x9b, 0x9b);
    // The font of columns without a font of their own: Helvetica 8.
    QFont font;

    const std::shared_ptr<SFPrintDocumentDelegate> &delegate() const { return m_delegate; }
    const QList<std::shared_ptr<SFPrintDocumentSection>> &sections() const { return m_sections; }
    // Clears `cancelled`, drops the pages and the kept PDF and gives each section this document.
    void setSections(QList<std::shared_ptr<SFPrintDocumentSection>> sections);

    // Made, and its rendering started, on first request.
    std::shared_ptr<SFPrintDocumentView> documentView();
    bool hasPages() const;

    // Any thread.
    bool completed() const { return m_completed.load(); }
    // Opens the operation queue when true, holds it back when false.
    void setCompleted(bool completed);
    bool cancelled() const { return m_cancelled.load(); }

    // What a preview hears of: pages added, the document view's frame changed, the rendering
    // ended, the count of pending operations changed. Called on the main thread.
    enum class Change { hasPages, frame, completed, operationCount };
    void setObserver(std::function<void(Change)> observer) { m_observer = std::move(observer); }
    void announce(Change change) const;

    // --- output
    // Queue a print (the platform's print panel) and a save as PDF to `url`.
    void printDocument();
    void writeToURL(const QUrl &url);
    void addOperation(const std::shared_ptr<platform::Operation> &operation);
    // Stops rendering before the next page and holds the queue back.
    void cancel();
    int operationCount() const;
    platform::OperationQueue &operationQueue() const { return *m_operationQueue; }
    PrintKitBusyWindow *busyWindow() const { return m_busyWindow.get(); }
    // Hides the busy window (the delegate may do it). Main thread.
    void dismissProgressWindow();

    // The PDF of all pages, once made, and the sections' generation it must be made for
    // (setSections starts a new one, so a PDF of older pages is not kept). Any thread.
    std::optional<QByteArray> cachedPDF() const;
    quint64 generation() const { return m_generation.load(); }
    void setCachedPDF(const QByteArray &pdf, quint64 generation);

private:
    void operationCountChanged(int count);

    std::shared_ptr<SFPrintDocumentDelegate> m_delegate;
    QList<std::shared_ptr<SFPrintDocumentSection>> m_sections;
    std::shared_ptr<SFPrintDocumentView> m_documentView;
    std::atomic<bool> m_completed = false;
    std::atomic<bool> m_cancelled = false;
    std::function<void(Change)> m_observer;
    std::unique_ptr<platform::OperationQueue> m_operationQueue;
    std::unique_ptr<PrintKitBusyWindow> m_busyWindow;
    // The document itself while operations wait: a holder may let go once it asked for a print
    // (the report sheet closes at once). The operations hold it weakly, since it owns their
    // queue; a cancelled document runs them no more, so cancel() lets go of this too.
    std::shared_ptr<SFPrintDocument> m_keptForOperations;
    quint64 m_operationCountObserver = 0;
    mutable std::mutex m_pdfLock;
    std::optional<QByteArray> m_pdf; // guarded by m_pdfLock
    std::atomic<quint64> m_generation = 0;
};
