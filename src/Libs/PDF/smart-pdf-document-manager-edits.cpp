// The page edits of SmartPDFDocumentManagerGeneric: every edit changes pages and records
// together and registers its inverse, so that undoing registers the way forward again.

#include "Libs/Extensions/main-thread.h"
#include "Libs/LoggingCommon/logger.h"
#include "Libs/PDF/smart-image.h"
#include "Libs/PDF/smart-pdf-document-manager.h"
#include "Libs/PDF/smart-pdf-image-extraction.h"

#include <algorithm>

namespace {

QString at(const char *message, qint64 index)
{
    return QString::fromLatin1(message) + QString::number(index);
}

// The page written alone and read back, so that what it draws over itself (the text layer)
// becomes its content; the page itself when a step fails.
std::shared_ptr<SmartPDFPage> flattened(const std::shared_ptr<SmartPDFPage> &page)
{
    // Writing and reading back yields a new page object, so the page passed in stays as it was.
    const std::optional<QByteArray> data = page->makeDocument()->dataRepresentation();
    const std::unique_ptr<SmartPDFDocument> document
        = data ? SmartPDFDocument::fromData(*data) : nullptr;
    std::shared_ptr<SmartPDFPage> flat = document ? document->page(0) : nullptr;
    return flat ? flat : page;
}

// Records the page as the source for later rebuilds. Without a page, originalPage becomes null and
// the annotations already in the record stay.
void keepAsSource(SmartPDFPageMeta &meta, const std::shared_ptr<SmartPDFPage> &page)
{
    meta.originalPage = page;
    if (page)
        meta.originalAnnotations = page->annotations();
}

// The picture of a scanned page: the last one its extraction reports. None when the page has
// none, when that one cannot be read, or when the extraction fails (logged as a warning).
std::optional<platform::Image> scannedImage(const SmartPDFPage &page)
{
    std::optional<ExtractedPDFImage> last;
    try {
        // Every reported picture overwrites the one before, which leaves the last. If the
        // extraction throws part way, the pictures reported until then are dropped as well.
        extractImages(
            page, [&](const ExtractedPDFImage &extracted, const QString &) { last = extracted; });
    } catch (const platform::Error &error) {
        vqLog().warning(QStringLiteral("Problem extracting images ") + error.message());
        return std::nullopt;
    }
    return last ? embeddedImage(*last) : std::nullopt;
}

// Each index once, first occurrence first: a page noted twice would be removed twice.
QList<qint64> distinct(const QList<qint64> &indexes)
{
    QList<qint64> result;
    for (const qint64 index : indexes) {
        if (!result.contains(index))
            result.append(index);
    }
    return result;
}

} // namespace

void SmartPDFDocumentManagerGeneric::replace(qint64 index, std::shared_ptr<SmartPDFPage> page,
                                             SmartPDFPageMeta meta, bool force)
{
    vqLog().debug(at("Replace at:", index));
    const std::shared_ptr<SmartPDFPage> old = this->page(index);
    // Tested before anything is registered, so a refused call leaves no undo step behind. The
    // record list is checked separately because at(index) below needs an entry there.
    if (!old || !page || index >= m_pagesMeta.size())
        return;
    // Compared before flattening, which would produce a different object and hide that the page is
    // the same.
    if (old == page) {
        vqLog().debug(QStringLiteral(
            "Replacing pages only allowed with different page object, not equal ones!"));
        return;
    }
    const std::shared_ptr<SmartPDFPage> inserted = force ? flattened(page) : page;
    // Copied before the record is overwritten; the undo step owns this copy and shares ownership
    // of the old page, which keeps the page alive after its removal.
    const SmartPDFPageMeta oldMeta = m_pagesMeta.at(index);
    registerUndo([this, index, old, oldMeta, force] {
        vqLog().debug(at("Undo step replace at:", index));
        replace(index, old, oldMeta, force);
    });
    vqSyncOnMain([&] {
        m_pagesMeta[index] = std::move(meta);
        // Removing first frees the position, so that inserting at the same index leaves the pages
        // behind it where they were.
        m_pdfDoc->removePage(int(index));
        m_pdfDoc->insertPage(inserted, int(index));
        didChangeDocument();
    });
}

void SmartPDFDocumentManagerGeneric::_insert(std::shared_ptr<SmartPDFPage> page, qint64 index,
                                             SmartPDFPageMeta meta)
{
    vqLog().debug(at("Insert at: ", index));
    vqSyncOnMain([&] {
        // -1 stands for the end. It is resolved here so that the undo step below captures the real
        // position: appending to 5 pages captures 5.
        const qint64 target = index == -1 ? m_pdfDoc->pageCount() : index;
        if (!page || target < 0 || target > m_pdfDoc->pageCount()) {
            vqLog().debug(at("Tried to insert a page out of index: ", target));
            return;
        }
        meta.settle();
        m_pdfDoc->insertPage(page, int(target));
        // Limited to the end of the record list, which would otherwise be overrun if it were
        // shorter than the page list.
        m_pagesMeta.insert(std::min<qint64>(target, m_pagesMeta.size()), meta);
        registerUndo([this, target] {
            vqLog().debug(at("Undo step insert at:", target));
            _remove(target);
        });
        didChangeDocument();
    });
}

void SmartPDFDocumentManagerGeneric::_remove(qint64 index)
{
    vqLog().debug(at("Remove at: ", index));
    vqSyncOnMain([&] {
        const std::shared_ptr<SmartPDFPage> page = this->page(index);
        if (!page) {
            vqLog().debug(at("Tried to remove a page out of index: ", index));
            return;
        }
        // Page and record are both fetched before either list changes, since afterwards the index
        // would name the next page.
        const std::optional<SmartPDFPageMeta> taken = meta(index);
        registerUndo([this, index, page, taken] {
            vqLog().debug(at("Undo step remove at:", index));
            // A page that had no record comes back with a default one.
            _insert(page, index, taken.value_or(SmartPDFPageMeta()));
        });
        if (taken)
            m_pagesMeta.removeAt(index);
        m_pdfDoc->removePage(int(index));
        didChangeDocument();
    });
}

QString SmartPDFDocumentManagerGeneric::insert(std::shared_ptr<SmartPDFPage> page, qint64 index,
                                               SmartPDFPageMeta meta)
{
    // Taken before meta is moved away. It is returned even when _insert refuses the index, so an
    // id alone does not prove that a page went in.
    const QString id = meta.id;
    // A record with an original image already has its source; the page becomes the source only
    // without one.
    if (!meta.originalImage)
        keepAsSource(meta, page);
    _insert(std::move(page), index, std::move(meta));
    return id;
}

QString SmartPDFDocumentManagerGeneric::append(std::shared_ptr<SmartPDFPage> page)
{
    return insert(std::move(page), -1, SmartPDFPageMeta());
}

QString SmartPDFDocumentManagerGeneric::insert(const platform::Image &image, qint64 index,
                                               SmartPDFPageMeta meta)
{
    const QString id = meta.id;
    // Checked before the record is touched. On this and the other failure below the id is still
    // returned, and only the page count shows that nothing was inserted.
    if (!smartCGImage(image)) {
        vqLog().warning(QStringLiteral("Failed to get CGImage from SmartImage for PDF insertion"));
        return id;
    }
    // An original image that the caller put into the record is kept, even if it differs from the
    // image that makes the page.
    if (!meta.originalImage)
        meta.originalImage = image;
    // The same page as a rebuild from the record makes: the image's size in points.
    std::shared_ptr<SmartPDFPage> page = SmartPDFPage::fromImage(image);
    if (!page) {
        vqLog().error(QStringLiteral("Failed to create SmartPDFPage from image"));
        return id;
    }
    _insert(std::move(page), index, std::move(meta));
    return id;
}

QString SmartPDFDocumentManagerGeneric::append(const platform::Image &image, SmartPDFPageMeta meta)
{
    return insert(image, -1, std::move(meta));
}

QList<QString> SmartPDFDocumentManagerGeneric::insert(const SmartPDFDocument &document,
                                                      qint64 index)
{
    vqLog().debug(at("Insert document at: ", index));
    return vqSyncOnMain([&] {
        QList<QString> ids;
        qint64 target = index == -1 ? m_pdfDoc->pageCount() : index;
        // Returns before the counter is raised and the undo group opened, so neither is left
        // unbalanced.
        if (target < 0 || target > m_pdfDoc->pageCount()) {
            vqLog().warning(at("Tried to insert a page out of index: ", target));
            return ids;
        }
        // The counter and the undo group enclose the whole loop, which makes the document one undo
        // group however many pages it has. Both must be closed again before the final
        // didChangeDocument.
        ++m_silent;
        if (m_undoManager)
            m_undoManager->beginUndoGrouping();
        // A scan goes in as the pictures of its pages; a page without one as it is.
        const bool scan = document.userInfo.contains(QStringLiteral("sidecar"));
        for (const std::shared_ptr<SmartPDFPage> &page : document.pages()) {
            if (const std::optional<platform::Image> image
                = scan ? scannedImage(*page) : std::nullopt) {
                // A picture that makes no page leaves the page count as it was: the page
                // goes in as it is then, so that neither it nor the target is lost.
                const int before = m_pdfDoc->pageCount();
                const QString id = insert(*image, target, SmartPDFPageMeta());
                if (m_pdfDoc->pageCount() > before) {
                    ids.append(id);
                    // Moves on only after a page really went in, which keeps the document's order:
                    // three pages inserted at 5 land at 5, 6 and 7.
                    ++target;
                    continue;
                }
            }
            SmartPDFPageMeta meta;
            keepAsSource(meta, page);
            ids.append(meta.id);
            _insert(page, target, std::move(meta));
            ++target;
        }
        if (m_undoManager)
            m_undoManager->endUndoGrouping();
        --m_silent;
        didChangeDocument();
        return ids;
    });
}

QList<QString> SmartPDFDocumentManagerGeneric::append(const SmartPDFDocument &document)
{
    return insert(document, -1);
}

void SmartPDFDocumentManagerGeneric::remove(qint64 index)
{
    _remove(index);
}

void SmartPDFDocumentManagerGeneric::remove(const SmartPDFPage &page)
{
    // A negative answer means that the page is not in this document; it is turned into notFound
    // before _remove is called.
    const int found = m_pdfDoc->index(page);
    _remove(found < 0 ? notFound : found);
}

// Moves pages by taking them all out and inserting them again as one undo group. Target counts
// positions as they were before the move, and the pages arrive in the order of the given list, not
// in document order: indexes 4, 1 put the old page 4 first.
void SmartPDFDocumentManagerGeneric::movePages(const QList<qint64> &indexes, qint64 target)
{
    const QList<qint64> moved = distinct(indexes);
    ++m_silent;
    if (m_undoManager)
        m_undoManager->beginUndoGrouping();

    struct Noted
    {
        std::shared_ptr<SmartPDFPage> page;
        std::optional<SmartPDFPageMeta> meta;
    };
    QList<Noted> noted;
    // Pages and records are collected before the first removal, while the given indexes still fit.
    for (const qint64 index : moved)
        noted.append({page(index), meta(index)});
    // Each moved page in front of the target shifts it down by one when removed. With pages A to
    // F, moving 1 and 4 to 3 lowers the target to 2; A C D F remain, and B and E go in at 2 and 3,
    // giving A C B E D F.
    target -= std::count_if(moved.begin(), moved.end(), [&](qint64 i) { return i < target; });

    QList<qint64> ascending = moved;
    std::sort(ascending.begin(), ascending.end());
    // From the highest index down, so that a removal does not shift the pages still to be removed.
    for (auto it = ascending.rbegin(); it != ascending.rend(); ++it)
        _remove(*it);

    for (Noted &entry : noted) {
        if (!entry.page || !entry.meta)
            continue;
        if (!entry.meta->originalImage)
            keepAsSource(*entry.meta, entry.page);
        _insert(entry.page, target, std::move(*entry.meta));
        ++target;
    }

    if (m_undoManager)
        m_undoManager->endUndoGrouping();
    --m_silent;
    didChangeDocument();
}

void SmartPDFDocumentManagerGeneric::rotatePage(qint64 index, bool left)
{
    std::optional<SmartPDFPageMeta> turned = meta(index);
    if (!turned)
        return;
    // Only the record is turned here; updatePage then builds the page from it. The sum is not
    // wrapped, so four left turns from 0 give -360.
    turned->rotation += left ? -90 : 90;
    updatePage(*turned, true);
}

void SmartPDFDocumentManagerGeneric::updatePage(const SmartPDFPageMeta &meta, bool force)
{
    // The page is built from the record first, and when that gives nothing the document keeps its
    // old page. The position is looked up by the record's id, so the caller needs no index. With
    // force, replace flattens the built page.
    if (std::shared_ptr<SmartPDFPage> built = page(meta))
        replace(index(meta.id), std::move(built), meta, force);
}

void SmartPDFDocumentManagerGeneric::replaceDocument(const QByteArray &data)
{
    // Parsed before any member changes, so data that is no document leaves the manager untouched.
    std::unique_ptr<SmartPDFDocument> document = SmartPDFDocument::fromData(data);
    if (!document)
        return;
    m_originalBytes = data.size();
    if (m_undoManager) {
        // The undo step holds the current document as bytes, which must be written before m_pdfDoc
        // is exchanged. Undoing comes through this method again and so registers the way forward.
        // If the bytes cannot be made, the exchange goes ahead without an undo step.
        if (const std::optional<QByteArray> current = m_pdfDoc->dataRepresentation()) {
            registerUndo([this, before = *current] { replaceDocument(before); });
        }
    }
    m_pdfDoc = std::move(document);
    // The new document object does not carry over what was set on the old one, so the producer is
    // set again.
    setProducer(*m_pdfDoc, m_pdfProducer);
    setDocumentBytes(m_originalBytes);
}
