#pragma once

#include "Export/sf-print-view.h"

#include <QList>
#include <atomic>
#include <memory>

namespace platform {
class OperationQueue;
}

class SFPrintDocument;
class SFPrintDocumentSection;
class SFPrintPageView;

// All pages of a print document, laid out below each other with the document margins around
// and between them, narrower pages centred on the widest. render() fills it in the background:
// the serial "renderQueue" walks the sections and hands each page to the main thread, where it
// is filled in one blocking call, so that the sections' callbacks and every view change stay
// on the main thread and a preview shows the pages as they come. The rendering holds the
// document and the view weakly: once either is gone it stops.
class SFPrintDocumentView : public SFPrintView,
                            public std::enable_shared_from_this<SFPrintDocumentView>
{
public:
    explicit SFPrintDocumentView(SFPrintDocument *document);
    ~SFPrintDocumentView() override;

    SFPrintDocument *document() const { return m_document; }
    // Main thread.
    const QList<std::shared_ptr<SFPrintPageView>> &pages() const { return m_pages; }
    bool completed() const { return m_completed.load(); }
    double pageWidth() const { return m_pageWidth; }

    // Starts the rendering; once per view. Main thread.
    void render();
    // Main thread.
    std::shared_ptr<SFPrintPageView> addPage(SFPrintDocumentSection &section);
    void refreshFrame();

private:
    static void renderOnQueue(const std::weak_ptr<SFPrintDocumentView> &view,
                              const std::weak_ptr<SFPrintDocument> &document);

    SFPrintDocument *const m_document;
    QList<std::shared_ptr<SFPrintPageView>> m_pages;
    std::atomic<bool> m_completed = false;
    double m_pageWidth = 0;
    std::unique_ptr<platform::OperationQueue> m_renderQueue;
};
