#include "Libs/PDF/smart-pdf-page-rebuild.h"

#include "Libs/PDF/smart-found-extraction.h"
#include "Libs/PDF/smart-image-optimize.h"

namespace {

// The page of an optimised image: its chosen encoding's bytes as they are, over the image's
// size in points; the bitmap itself when no encoding was made.
std::shared_ptr<SmartPDFPage> pageOfImage(const SmartImageMeta &optimized)
{
    if (!optimized.data.isEmpty()) {
        if (auto page = SmartPDFPage::fromEncodedImage(optimized.data, optimized.image.size))
            return page;
    }
    return SmartPDFPage::fromImage(optimized.image);
}

std::shared_ptr<SmartPDFPage> compressedPage(const SmartPDFPageMeta &meta, bool keepText)
{
    const auto optimized = optimizeImage(*meta.originalPage, meta.squeeze);
    if (!optimized || optimized->image.representations.isEmpty())
        return nullptr;
    // What the page adds to its file: fonts and pictures that other pages use as well stay
    // in the file whatever becomes of this page.
    const std::optional<qint64> pageBytes
        = keepText ? std::nullopt : meta.originalPage->ownDataSize();
    if (!smartUsesCompressedImage(keepText, pageBytes, optimized->count))
        return nullptr;
    auto page = pageOfImage(*optimized);
    if (!page)
        return nullptr;
    page->setFoundPage(meta.foundPage ? meta.foundPage : extractFoundPage(*meta.originalPage));
    // The rendered image shows the page upright.
    page->setTextRotation(meta.textRotation - meta.originalPageRotation);
    return page;
}

} // namespace

bool smartUsesCompressedImage(bool keepText, std::optional<qint64> pageBytes, qint64 imageCount)
{
    if (keepText)
        return true;
    return !(pageBytes && *pageBytes < imageCount);
}

std::shared_ptr<SmartPDFPage> smartPDFPage(const SmartPDFPageMeta &meta)
{
    std::shared_ptr<SmartPDFPage> page;
    bool copied = false;
    if (meta.originalImage) {
        const auto optimized = optimizeImage(*meta.originalImage, meta.squeeze);
        if (optimized.image.representations.isEmpty())
            return nullptr;
        page = pageOfImage(optimized);
        if (!page)
            return nullptr;
        page->setFoundPage(meta.foundPage);
        page->setTextRotation(meta.textRotation);
    } else if (meta.originalPage) {
        const bool keepText = meta.foundPage ? meta.originalPageHasText : false;
        if (meta.squeeze)
            page = compressedPage(meta, keepText);
        if (!page) {
            page = meta.originalPage->clone();
            page->setFoundPage(meta.foundPage);
            page->setTextRotation(meta.textRotation);
            copied = true;
        }
    } else {
        return nullptr;
    }
    page->setRotation(page->rotation() + int(meta.rotation));
    // A copy of the imported page carries its annotations already; adding them would double
    // them.
    if (!copied && meta.originalAnnotations) {
        for (const platform::PDFAnnotation &annotation : *meta.originalAnnotations)
            page->addAnnotation(annotation);
    }
    return page;
}
