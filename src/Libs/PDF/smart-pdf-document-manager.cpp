/*
 * Loads a PDF into a document with a parallel list of page records, answers lookups on both, and
 * reports content and size changes. Loading parses the bytes first, then replaces document and
 * records, then stores the size. A content change only marks the size stale; the document is
 * written out to be measured when updateDocumentBytesIfNeeded is called. Announcements run through
 * vqSyncOnMain, so the caller waits for them. Undo steps are registered under this manager's
 * address, which lets it withdraw its own steps from a shared undo manager.
 */
#include "Libs/PDF/smart-pdf-document-manager.h"

#include "Libs/Extensions/main-thread.h"
#include "Libs/LoggingCommon/logger.h"
#include "Libs/PDF/smart-image.h"
#include "Libs/PDF/smart-pdf-page-rebuild.h"
#include "Platform/Foundation/notification-center.h"

#include <QFile>
#include <QUuid>

namespace {

std::optional<QByteArray> readFile(const QUrl &url)
{
    QFile file(url.toLocalFile());
    // A URL that isn't local is turned down before open is tried. An empty file still gives a
    // value, an empty byte array, so rejecting it is left to the parser.
    if (!url.isLocalFile() || !file.open(QIODevice::ReadOnly)) {
        vqLog().warning(QStringLiteral("Error loading document from ") + url.toString());
        return std::nullopt;
    }
    return file.readAll();
}

// The original image and the found page are reported only as present or absent, which keeps their
// content out of the diagnostic output.
QVariantMap metaInfo(const SmartPDFPageMeta &meta)
{
    return {
        {QStringLiteral("id"), meta.id},
        {QStringLiteral("fresh"), meta.fresh},
        {QStringLiteral("originalPageHasText"), meta.originalPageHasText},
        {QStringLiteral("originalPageRotation"), meta.originalPageRotation},
        {QStringLiteral("hasOriginalImage"), meta.originalImage.has_value()},
        {QStringLiteral("hasFoundPage"), meta.foundPage.has_value()},
        {QStringLiteral("rotation"), meta.rotation},
        {QStringLiteral("textRotation"), meta.textRotation},
    };
}

} // namespace

SmartPDFDocumentManagerGeneric::SmartPDFDocumentManagerGeneric()
    : m_id(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
{ }

SmartPDFDocumentManagerGeneric::SmartPDFDocumentManagerGeneric(const QUrl &url)
    : SmartPDFDocumentManagerGeneric()
{
    if (const auto data = readFile(url))
        load(*data);
}

SmartPDFDocumentManagerGeneric::~SmartPDFDocumentManagerGeneric()
{
    // The undo steps call back into this manager.
    if (m_undoManager)
        m_undoManager->removeAllActions(this);
}

void SmartPDFDocumentManagerGeneric::setUndoManager(
    std::shared_ptr<platform::UndoManager> undoManager)
{
    // Steps registered with the old manager would otherwise stay there, out of reach of the
    // destructor, which clears only the current one. Setting the same manager again keeps its
    // steps.
    if (m_undoManager && m_undoManager != undoManager)
        m_undoManager->removeAllActions(this);
    m_undoManager = std::move(undoManager);
}

bool SmartPDFDocumentManagerGeneric::load(const QByteArray &data)
{
    // Parsing comes before any member is touched, so a failure leaves the current document,
    // records and sizes as they were.
    std::unique_ptr<SmartPDFDocument> document = SmartPDFDocument::fromData(data);
    if (!document)
        return false;
    m_originalBytes = data.size();
    setDocument(std::move(document));
    // Must follow setDocument, because the size notification carries the current document as its
    // object. It also clears a stale flag left by edits to the previous document.
    setDocumentBytes(m_originalBytes);
    return true;
}

bool SmartPDFDocumentManagerGeneric::load(const QUrl &url)
{
    const auto data = readFile(url);
    return data && load(*data);
}

// The document must not be null, as it is dereferenced right after being adopted. No content
// change is announced from here.
void SmartPDFDocumentManagerGeneric::setDocument(std::unique_ptr<SmartPDFDocument> document)
{
    // Steps recorded against the old document would act on pages and records that are about to be
    // replaced.
    if (m_undoManager)
        m_undoManager->removeAllActions(this);
    m_pdfDoc = std::move(document);
    setProducer(*m_pdfDoc, m_pdfProducer);
    // Starting over keeps one record per page; adding to the old records would not.
    m_pagesMeta.clear();
    for (int i = 0; i < m_pdfDoc->pageCount(); ++i) {
        SmartPDFPageMeta meta;
        // A page that can't be had as a SmartPDFPage still gets a record, without a source, so
        // that record i keeps matching page i.
        if (const std::shared_ptr<SmartPDFPage> page = m_pdfDoc->page(i)) {
            meta.originalPage = page;
            meta.originalAnnotations = page->annotations();
        }
        meta.settle();
        m_pagesMeta.append(std::move(meta));
    }
}

std::optional<QByteArray> SmartPDFDocumentManagerGeneric::pdfData(bool pdfA)
{
    if (pdfA) {
        vqLog().warning(QStringLiteral("PDF/A cannot be written here; no data"));
        return std::nullopt;
    }
    // Stamped again on each write, since setPdfProducer changes only the stored text and not the
    // document.
    setProducer(*m_pdfDoc, m_pdfProducer);
    setCreator(*m_pdfDoc, m_pdfProducer);
    return m_pdfDoc->dataRepresentation();
}

void SmartPDFDocumentManagerGeneric::updateDocumentBytesIfNeeded()
{
    if (!m_needsUpdateDocumentBytes)
        return;
    vqSyncOnMain([this] {
        // Checked again because another call may have finished measuring while this one waited for
        // the main thread. If no data can be written, the flag stays set and the next call tries
        // again.
        if (!m_needsUpdateDocumentBytes)
            return;
        if (const auto data = pdfData(false))
            setDocumentBytes(data->size());
    });
}

void SmartPDFDocumentManagerGeneric::setDocumentBytes(qint64 bytes)
{
    // Cleared before the comparison, so an edit that leaves the size unchanged doesn't cause
    // repeated measuring.
    m_needsUpdateDocumentBytes = false;
    vqLog().debug(QStringLiteral("setDocumentBytes ") + smartByteCountText(bytes));
    if (m_documentBytes == bytes)
        return;
    m_documentBytes = bytes;
    vqSyncOnMain([this, bytes] {
        vqLog().debug(QStringLiteral("notify setDocumentBytes ") + smartByteCountText(bytes));
        platform::NotificationCenter::defaultCenter().post(SmartPDFDocumentBytesChanged,
                                                           m_pdfDoc.get());
    });
}

void SmartPDFDocumentManagerGeneric::didChangeDocument()
{
    // Set before the silent check: a silent edit still makes the stored size stale.
    m_needsUpdateDocumentBytes = true;
    if (m_silent > 0) {
        vqLog().debug(QStringLiteral("Did change document (silently)"));
        return;
    }
    vqLog().debug(QStringLiteral("Did change document (will notify!)"));
    vqSyncOnMain([this] {
        if (const auto delegate = m_delegate.lock())
            delegate->documentDidChange();
        platform::NotificationCenter::defaultCenter().post(SmartPDFDocumentContentChanged,
                                                           m_pdfDoc.get());
    });
}

void SmartPDFDocumentManagerGeneric::wait()
{
    vqLog().debug(QStringLiteral("Wait until PDF manipulations are done"));
    // The empty block queues behind the work already handed to the main thread, and the blocking
    // call returns once its turn has come.
    vqSyncOnMain([] {});
}

std::shared_ptr<SmartPDFPage> SmartPDFDocumentManagerGeneric::page(qint64 index) const
{
    // The range is checked at 64 bits before narrowing to int; 4294967296 would otherwise
    // typically become page 0. It also turns away notFound.
    if (index < 0 || index >= m_pdfDoc->pageCount())
        return nullptr;
    return m_pdfDoc->page(int(index));
}

std::optional<SmartPDFPageMeta> SmartPDFDocumentManagerGeneric::meta(qint64 index) const
{
    if (index < 0 || index >= m_pagesMeta.size())
        return std::nullopt;
    return m_pagesMeta.at(index);
}

std::optional<SmartPDFPageMeta> SmartPDFDocumentManagerGeneric::meta(const QString &id) const
{
    const qint64 at = index(id);
    return at == notFound ? std::nullopt : meta(at);
}

// Linear search, so the cost grows with the number of pages.
qint64 SmartPDFDocumentManagerGeneric::index(const QString &metaId) const
{
    for (qsizetype i = 0; i < m_pagesMeta.size(); ++i) {
        if (m_pagesMeta.at(i).id == metaId)
            return i;
    }
    return notFound;
}

SmartFoundDocument SmartPDFDocumentManagerGeneric::foundDocument() const
{
    QList<SmartFoundPage> pages;
    for (const SmartPDFPageMeta &meta : m_pagesMeta)
        pages.append(meta.foundPage.value_or(SmartFoundPage()));
    SmartFoundDocument document;
    document.pages = std::move(pages);
    return document;
}

QVariantMap SmartPDFDocumentManagerGeneric::debugInfo() const
{
    QVariantList pages;
    for (int i = 0; i < m_pdfDoc->pageCount(); ++i) {
        const std::shared_ptr<SmartPDFPage> page = m_pdfDoc->page(i);
        if (!page || i >= m_pagesMeta.size()) {
            // An empty map holds the place, so entry i still describes page i.
            pages.append(QVariantMap());
            continue;
        }
        pages.append(QVariantMap {
            {QStringLiteral("meta"), metaInfo(m_pagesMeta.at(i))},
            {QStringLiteral("page"),
             QVariantMap {{QStringLiteral("stringCount"), page->string().size()}}},
        });
    }
    return {{QStringLiteral("count"), m_pdfDoc->pageCount()}, {QStringLiteral("pages"), pages}};
}

std::shared_ptr<SmartPDFPage> SmartPDFDocumentManagerGeneric::page(const SmartPDFPageMeta &meta)
{
    std::shared_ptr<SmartPDFPage> page = smartPDFPage(meta);
    if (!page)
        return nullptr;
    if (const auto delegate = m_delegate.lock())
        delegate->didRebuild(*page);
    return page;
}

void SmartPDFDocumentManagerGeneric::registerUndo(std::function<void()> action)
{
    if (m_undoManager)
        m_undoManager->registerUndo(this, std::move(action));
}
