/*
 * Turns a PDF or an image into a PDF with recognised text, one page after another. ocrDocumentData
 * loads the bytes into a page manager, ocrDocumentPages picks the pages and writes the text back,
 * and recognise wraps the callback-based recognition in a blocking call with a time limit. The
 * manager holds the document throughout, and the progress object both reports the pass and can
 * cancel it.
 */
#include "Import/OCR/ocr-document-data.h"

#include "Import/OCR/vq-vision-ocr.h"
#include "Libs/LoggingCommon/logger.h"
#include "Libs/PDF/smart-image-optimize.h"
#include "Libs/PDF/smart-pdf-document-manager.h"
#include "Platform/Foundation/ut-type.h"
#include "Platform/Image/image-data.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

// The recognition's answer, shared with its completion, which may come after the wait gave up.
struct Delivery
{
    // Guards `done` and `page`, which the completion writes and the waiting caller reads.
    std::mutex lock;
    std::condition_variable delivered;
    bool done = false;
    std::optional<SmartFoundPage> page;
};

std::optional<SmartFoundPage> recognise(const platform::Image &image)
{
    // The completion holds its own reference, so a result that comes after the timeout still
    // writes into live memory.
    const auto delivery = std::make_shared<Delivery>();
    const bool started = VqVisionOCR::perform(
        image, [delivery](std::optional<SmartFoundPage> page, std::optional<VqVisionOCRError>) {
            const std::lock_guard guard(delivery->lock);
            delivery->page = std::move(page);
            delivery->done = true;
            delivery->delivered.notify_all();
        });
    std::unique_lock guard(delivery->lock);
    // A recognition that did not start is not waited for. The predicate is tested before sleeping,
    // so a completion that already ran, even inside perform, ends the wait at once.
    if (started
        && !delivery->delivered.wait_for(guard, ocrPageTimeout, [&] { return delivery->done; })) {
        vqLog().warning(QStringLiteral("#import Text recognition gave no result within %1 s")
                            .arg(ocrPageTimeout.count()));
        return std::nullopt;
    }
    return delivery->page;
}

} // namespace

bool ocrDocumentPages(SmartPDFDocumentManagerGeneric &manager, platform::Progress &progress)
{
    progress.setTotalUnitCount(qint64(ocrUnitsPerPage) * manager.pagesMeta().size());
    const QList<SmartPDFPageMeta> metas = manager.pagesMeta();
    // The totals of a longer scan stand on its last page: it is recognised as well.
    const auto last = std::find_if(metas.rbegin(), metas.rend(), [&](const SmartPDFPageMeta &m) {
        return manager.index(m.id) != SmartPDFDocumentManagerGeneric::notFound;
    });
    // Counts the pages handled, with or without an image. Of 10 pages, 1, 2, 3 and 10 are handled,
    // so progress ends at 400 of 1000 units.
    int processed = 0;
    // `meta` is a copy: the new text and rotation reach the document only through updatePage.
    for (SmartPDFPageMeta meta : metas) {
        if (progress.isCancelled())
            return false;
        if (manager.index(meta.id) == SmartPDFDocumentManagerGeneric::notFound)
            continue;
        if (processed >= ocrPageLimit && meta.id != last->id)
            continue;
        if (const std::optional<platform::Image> image = smartOCRImage(meta)) {
            meta.foundPage = recognise(*image);
            // The text layer follows the page as it is shown.
            meta.textRotation = meta.originalPageRotation + meta.rotation;
            manager.updatePage(meta, true);
        }
        ++processed;
        progress.setCompletedUnitCount(qint64(ocrUnitsPerPage) * processed);
    }
    return true;
}

std::optional<QByteArray> ocrDocumentData(const QByteArray &data, const QString &uti,
                                          platform::Progress *progress)
{
    SmartPDFDocumentManagerGeneric manager;
    platform::Progress ownProgress;
    platform::Progress &used = progress ? *progress : ownProgress;

    const std::optional<platform::UTType> type = platform::UTType::fromIdentifier(uti);
    if (!type)
        return std::nullopt;
    if (type->conforms(platform::UTType::pdf())) {
        // An empty document would pass for a recognised one.
        if (!manager.load(data))
            return std::nullopt;
    } else if (type->conforms(platform::UTType::image())) {
        const std::optional<platform::Image> image = platform::imageFromData(data);
        if (!image)
            return std::nullopt;
        manager.insert(*image, -1, SmartPDFPageMeta());
        // The insertion reports no result here, so an empty page list is the sign that the image
        // was not taken.
        if (manager.pagesMeta().isEmpty())
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (!ocrDocumentPages(manager, used))
        return std::nullopt;
    return manager.pdfData(false);
}
