#include "Libs/PDF/smart-pdf-page-rebuild.h"

#include "Libs/PDF/smart-found-extraction.h"
#include "Libs/PDF/smart-image-optimize.h"
#include "Libs/PDF/smart-pdf-document.h"

#include <algorithm>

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

// The bytes that the page adds to a document: written alone, less a blank page of its size
// written alone. An image page shares nothing, so this is its picture and its text layer.
std::optional<qint64> writtenPageBytes(SmartPDFPage &page)
{
    const auto blank = std::make_shared<SmartPDFPage>(
        platform::PDFPageContent::blank(page.bounds(platform::PDFDisplayBox::mediaBox)));
    const auto data = page.makeDocument()->dataRepresentation();
    const auto blankData = blank->makeDocument()->dataRepresentation();
    if (!data || !blankData)
        return std::nullopt;
    return std::max<qint64>(data->size() - blankData->size(), 0);
}

std::shared_ptr<SmartPDFPage> compressedPage(const SmartPDFPageMeta &meta, bool keepText)
{
    const auto optimized = optimizeImage(*meta.originalPage, meta.squeeze);
    if (!optimized || optimized->image.representations.isEmpty())
        return nullptr;
    auto page = pageOfImage(*optimized);
    if (!page)
        return nullptr;
    page->setFoundPage(meta.foundPage ? meta.foundPage : extractFoundPage(*meta.originalPage));
    // The rendered image shows the page upright.
    page->setTextRotation(meta.textRotation - meta.originalPageRotation);
    if (keepText)
        return page;
    // What the page adds to its file, against what the picture with its text layer adds:
    // fonts and pictures that other pages use as well stay in the file whatever becomes of
    // this page.
    const std::optional<qint64> pageBytes = meta.originalPage->ownDataSize();
    const qint64 imageBytes = writtenPageBytes(*page).value_or(optimized->count);
    return smartUsesCompressedImage(keepText, pageBytes, imageBytes) ? page : nullptr;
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

std::optional<QByteArray> smartSqueezedPDFData(const SmartPDFDocument &document,
                                               const SmartPDFSqueezeMode::Ptr &preset)
{
    platform::PDFDocument rebuilt;
    bool complete = true;
    for (int i = 0; i < document.pageCount() && complete; ++i) {
        SmartPDFPageMeta meta;
        meta.originalPage = document.page(i);
        meta.settle();
        meta.squeeze = preset;
        const std::shared_ptr<SmartPDFPage> page = meta.originalPage ? smartPDFPage(meta) : nullptr;
        if (page)
            rebuilt.insertPage(page, rebuilt.pageCount());
        complete = page != nullptr;
    }
    std::optional<QByteArray> squeezed = complete ? rebuilt.dataRepresentation() : std::nullopt;
    std::optional<QByteArray> plain = document.dataRepresentation();
    if (!squeezed || (plain && plain->size() <= squeezed->size()))
        return plain;
    return squeezed;
}
