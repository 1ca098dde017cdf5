/*
 * Makes one PDF of a view's pages and hands it to the print panel or writes it to a file. Both
 * operations get their bytes from PDFDocument(), which returns the document's kept PDF or draws
 * the pages, going to the main thread for each one. Cancellation is looked at between pages and
 * again before the result is used. Whichever way main() ends with the document still alive, it
 * hides the busy window.
 */
#include "Export/sf-print-kit-print-operation.h"

#include "Export/print-kit-user-interface.h"
#include "Export/sf-print-document-section.h"
#include "Export/sf-print-document-view.h"
#include "Export/sf-print-document.h"
#include "Export/sf-print-page-view.h"
#include "Libs/Extensions/alerts.h"
#include "Libs/Extensions/localization.h"
#include "Libs/Extensions/main-thread.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Files/atomic-write.h"
#include "Platform/Files/file-error.h"
#include "Platform/PDF/pdf-document.h"
#include "Platform/QebKit/qeb-queue.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

namespace {

// A page of `size` points without margins, turned when it is wider than high.
QPageLayout pageLayoutOf(const QSizeF &size)
{
    const bool landscape = size.width() > size.height();
    // The paper is given upright and the orientation turns it: 842 x 595 is passed as 595 x 842
    // with Landscape, which yields 842 x 595 again. ExactMatch keeps a size close to a standard
    // one from being replaced by it.
    const QPageSize paper(landscape ? size.transposed() : size, QPageSize::Point, QString(),
                          QPageSize::ExactMatch);
    return QPageLayout(paper, landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Point);
}

// Runs `work` on the main thread: at once there, else handed over without waiting.
void onMainThread(std::function<void()> work)
{
    if (platform::QebQueue::isMain())
        work();
    else
        platform::QebQueue::main(std::move(work), true);
}

} // namespace

// The view must not be null and its document must be alive. The document is reached through
// m_view, since the parameter has been moved from; this relies on m_view being declared before
// m_document.
SFPrintKitPrintOperation::SFPrintKitPrintOperation(std::shared_ptr<SFPrintDocumentView> view)
    : m_view(std::move(view)), m_document(m_view->document()->weak_from_this())
{ }

std::optional<QByteArray> SFPrintKitPrintOperation::PDFDocument()
{
    const std::shared_ptr<SFPrintDocument> held = m_document.lock();
    if (!held)
        return std::nullopt;
    SFPrintDocument &document = *held;
    if (auto cached = document.cachedPDF())
        return cached;
    // Taken before the pages are read. If the sections change from here on, the generations differ
    // and the document does not keep this PDF.
    const quint64 generation = document.generation();
    // The copied list owns the pages, so they outlive a view that changes meanwhile.
    const QList<std::shared_ptr<SFPrintPageView>> pages
        = vqSyncOnMain([&] { return m_view->pages(); });
    const bool onMain = platform::QebQueue::isMain();

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // At 72 dots per inch one painter unit is one point, the unit of the page frames.
    writer.setResolution(72);
    writer.setCreator(QStringLiteral("Folvara"));
    QPainter painter;
    for (qsizetype done = 0; done < pages.size(); ++done) {
        if (isCancelled()) {
            if (painter.isActive())
                painter.end();
            return std::nullopt;
        }
        const SFPrintPageView &page = *pages.at(done);
        vqSyncOnMain([&] {
            if (!onMain && document.busyWindow())
                document.busyWindow()->setProgress(int(pages.size()), int(done));
            // A layout applies to the page begun after it, so it is set before begin() or
            // newPage(). This lets portrait and landscape sections share one PDF.
            writer.setPageLayout(pageLayoutOf(page.frame.size()));
            // begin() opens the first page itself; calling newPage() for it too would leave a
            // blank page in front.
            if (done == 0)
                painter.begin(&writer);
            else
                writer.newPage();
            // The page at the origin: its frame places it in the preview only.
            painter.save();
            painter.translate(-page.frame.topLeft());
            page.draw(painter);
            painter.restore();
        });
    }
    // Ending the painter writes the closing part of the PDF, so it has to come before the buffer
    // is closed and the bytes are used.
    if (painter.isActive())
        painter.end();
    buffer.close();
    // Without pages the painter never began and there is no PDF to keep.
    if (pages.isEmpty())
        return std::nullopt;
    // The bytes are returned even when the document declines to keep them.
    document.setCachedPDF(bytes, generation);
    return bytes;
}

void SFPrintKitPrintOperation::dismissProgressWindow()
{
    if (const auto document = m_document.lock())
        vqSyncOnMain([&] { document->dismissProgressWindow(); });
}

void SFPrintKitPrintOperation::main()
{
    const std::shared_ptr<SFPrintDocument> document = m_document.lock();
    if (!document)
        return;
    const std::optional<QByteArray> pdf = PDFDocument();
    // No print block will follow on this path, so the busy window is hidden here.
    if (!pdf || isCancelled()) {
        dismissProgressWindow();
        return;
    }
    PDFPrintJob job;
    job.pdf = *pdf;
    // The orientation comes from the first page of the finished PDF: a box of 842 x 595 is
    // landscape. If the data cannot be read, the job keeps its default.
    if (const auto read = platform::PDFDocument::fromData(*pdf); read && read->pageCount() > 0) {
        const QRectF box = read->page(0)->bounds(platform::PDFDisplayBox::mediaBox);
        job.landscape = box.width() > box.height();
    }
    // Read on the main thread, where the sections are set. A document without sections gives an
    // invalid size.
    job.paperSize = vqSyncOnMain([&] {
        const auto &sections = document->sections();
        return sections.isEmpty() ? QSizeF() : sections.first()->pageSize;
    });
    job.scaleToFit = false;
    // The block holds the document until it has run, and hides the busy window before the print
    // panel opens. From the queue it is only posted, so the operation ends without waiting for the
    // user.
    onMainThread([document, job = std::move(job)]() mutable {
        document->dismissProgressWindow();
        if (const auto ui = printKitUserInterface().get())
            ui->printPDF(std::move(job));
    });
}

SFPrintKitSaveOperation::SFPrintKitSaveOperation(std::shared_ptr<SFPrintDocumentView> view,
                                                 QUrl url)
    : SFPrintKitPrintOperation(std::move(view)), m_url(std::move(url))
{ }

void SFPrintKitSaveOperation::main()
{
    const std::shared_ptr<SFPrintDocument> document = m_document.lock();
    if (!document)
        return;
    const std::optional<QByteArray> pdf = PDFDocument();
    if (pdf && !isCancelled()) {
        try {
            platform::writeFileAtomically(m_url.toLocalFile(), *pdf);
        } catch (const platform::Error &error) {
            vqLog().error(QStringLiteral("#printkit Failed to save PDF to ") + m_url.toString()
                          + QStringLiteral(": ") + error.message());
            const QString message = vqLocalizedFormat(QStringLiteral("printkit.error.save"),
                                                      {m_url.toLocalFile(), error.message()});
            // Captures the finished text alone, so the alert depends on neither the operation nor
            // the document.
            onMainThread([message] { vqShowErrorAlert(message); });
        }
    }
    // Reached after a save, a failed write and a cancellation alike.
    onMainThread([document] { document->dismissProgressWindow(); });
}
