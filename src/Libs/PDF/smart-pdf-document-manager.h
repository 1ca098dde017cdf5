#pragma once

#include "Libs/PDF/smart-found.h"
#include "Libs/PDF/smart-pdf-document.h"
#include "Libs/PDF/smart-pdf-page-meta.h"
#include "Libs/PDF/smart-pdf-page.h"
#include "Platform/Foundation/undo-manager.h"
#include "Platform/Image/image.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <atomic>
#include <limits>
#include <memory>
#include <optional>

// Posted on the default notification centre, on the main thread, with the manager's current
// document as object and no details.
inline const QString SmartPDFDocumentContentChanged
    = QStringLiteral("SmartPDFDocumentContentChanged");
inline const QString SmartPDFDocumentBytesChanged = QStringLiteral("SmartPDFDocumentBytesChanged");

// Told about the managed document; held weakly.
class SmartPDFDocumentManagerDelegate
{
public:
    virtual ~SmartPDFDocumentManagerDelegate() = default;
    // The content changed and the change is announced (on the main thread).
    virtual void documentDidChange() = 0;
    // A page was built from its record, before it goes into the document (caller's thread).
    virtual void didRebuild(SmartPDFPage &page) = 0;
};

// One PDF document being edited, page by page, with one record (SmartPDFPageMeta) per page:
// record i always belongs to page i, and every edit changes both together. It tracks the size
// of the data it was loaded from and of the document as it would be written now.
//
// Threads: callers may work from a background thread. Insertions, removals, replacements,
// every notification and documentDidChange run on the main thread as blocking queued calls
// (vqSyncOnMain), so a caller returns after its edit was applied; loading, swapping the whole
// document, reads and page rebuilds run on the caller's thread. The manager holds no lock: one
// caller at a time. Undo steps run page edits, which register their inverse on the main
// thread, so undo and redo belong on the main thread as well.
class SmartPDFDocumentManagerGeneric
{
public:
    // The index lookups' answer when nothing matches.
    static constexpr qint64 notFound = std::numeric_limits<qint64>::max();

    SmartPDFDocumentManagerGeneric();
    // As the plain constructor, then loads the file; a file that cannot be read is logged as
    // a warning and leaves the manager empty.
    explicit SmartPDFDocumentManagerGeneric(const QUrl &url);
    virtual ~SmartPDFDocumentManagerGeneric();
    SmartPDFDocumentManagerGeneric(const SmartPDFDocumentManagerGeneric &) = delete;
    SmartPDFDocumentManagerGeneric &operator=(const SmartPDFDocumentManagerGeneric &) = delete;

    std::shared_ptr<SmartPDFDocumentManagerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<SmartPDFDocumentManagerDelegate> delegate)
    {
        m_delegate = std::move(delegate);
    }

    SmartPDFDocument &pdfDoc() const { return *m_pdfDoc; }
    const QList<SmartPDFPageMeta> &pagesMeta() const { return m_pagesMeta; }

    // While above 0, content changes are recorded but not announced.
    int silent() const { return m_silent; }
    void setSilent(int silent) { m_silent = silent; }

    qint64 originalBytes() const { return m_originalBytes; }
    qint64 documentBytes() const { return m_documentBytes; }
    bool needsUpdateDocumentBytes() const { return m_needsUpdateDocumentBytes; }

    const QString &id() const { return m_id; }

    // Without one, edits are not undoable.
    const std::shared_ptr<platform::UndoManager> &undoManager() const { return m_undoManager; }
    void setUndoManager(std::shared_ptr<platform::UndoManager> undoManager);

    // Written as producer and creator into PDF data.
    const QString &pdfProducer() const { return m_pdfProducer; }
    void setPdfProducer(QString producer) { m_pdfProducer = std::move(producer); }

    // Loading. Data that is no PDF, or a file that cannot be read (logged as a warning), gives
    // false and changes nothing. A manager that already holds a document starts over: its
    // records are replaced, not added to.
    bool load(const QByteArray &data);
    bool load(const QUrl &url);
    // Drops this manager's undo steps (those of others sharing the undo manager stay), adopts
    // the document with the producer stamp and makes one new record per page, in place of the
    // records held so far.
    void setDocument(std::unique_ptr<SmartPDFDocument> document);

    // The document as PDF bytes with producer and creator set to pdfProducer; none when it
    // cannot be written. The engine beneath writes no PDF/A: asked for it, this logs a warning
    // and answers none rather than data that is not what was asked for.
    std::optional<QByteArray> pdfData(bool pdfA);

    // Measures the document when a change made the size stale (the only place that measures).
    void updateDocumentBytesIfNeeded();
    // Stores the size and announces it when it changed; always clears the stale flag.
    void setDocumentBytes(qint64 bytes);
    // Called by every edit: marks the size stale and announces the change unless silent.
    void didChangeDocument();
    // Returns after every edit handed to the main thread before has run.
    void wait();

    std::shared_ptr<SmartPDFPage> page(qint64 index) const;
    std::optional<SmartPDFPageMeta> meta(qint64 index) const;
    std::optional<SmartPDFPageMeta> meta(const QString &id) const;
    // The first record with the id; notFound when there is none.
    qint64 index(const QString &metaId) const;

    // One page per record, in order: the record's found page or an empty one.
    SmartFoundDocument foundDocument() const;
    // "count" and "pages" (per page "meta" and "page" with "stringCount"); a diagnostic aid.
    QVariantMap debugInfo() const;

    // The page built from the record (see smartPDFPage), with the record's annotations put
    // back on it and shown to the delegate; none when no page can be built.
    std::shared_ptr<SmartPDFPage> page(const SmartPDFPageMeta &meta);

    // Page edits. An insertion index of -1 stands for the end; indexes outside the document
    // are logged and change nothing. Each edit registers its inverse with the undo manager and
    // ends with didChangeDocument(); edits of several pages are one undo group, announced once.

    // Refused when the page at the index is `page` itself. With force the page is flattened
    // first (written and read back), so its text layer becomes content.
    void replace(qint64 index, std::shared_ptr<SmartPDFPage> page, SmartPDFPageMeta meta,
                 bool force);
    // One page; the record is settled first.
    void _insert(std::shared_ptr<SmartPDFPage> page, qint64 index, SmartPDFPageMeta meta);
    void _remove(qint64 index);

    // The record keeps the page (and its annotations) as its source unless it has an image.
    QString insert(std::shared_ptr<SmartPDFPage> page, qint64 index, SmartPDFPageMeta meta);
    QString append(std::shared_ptr<SmartPDFPage> page);
    // Nothing is inserted (logged) when no page can be made of the image; the id comes back
    // either way.
    QString insert(const platform::Image &image, qint64 index, SmartPDFPageMeta meta);
    QString append(const platform::Image &image, SmartPDFPageMeta meta);
    // The ids of the new records, in page order; empty when nothing was inserted. A document
    // whose userInfo holds "sidecar" is a scan: each page with an embedded picture goes in as
    // that picture (the last the page reports), the others as they are.
    QList<QString> insert(const SmartPDFDocument &document, qint64 index);
    QList<QString> append(const SmartPDFDocument &document);
    void remove(qint64 index);
    void remove(const SmartPDFPage &page);

    // The pages at the indexes, in the given order, go where `target` was before the move.
    void movePages(const QList<qint64> &indexes, qint64 target);
    // Turns the page a quarter to the left or right by rebuilding it.
    void rotatePage(qint64 index, bool left);
    // Rebuilds the record's page and puts it in place; a record not in the manager changes
    // nothing.
    void updatePage(const SmartPDFPageMeta &meta, bool force);
    // Swaps in the document of the data and re-measures; records stay as they are and no
    // content change is announced. Data that is no PDF changes nothing.
    void replaceDocument(const QByteArray &data);

private:
    void registerUndo(std::function<void()> action);

    std::weak_ptr<SmartPDFDocumentManagerDelegate> m_delegate;
    std::unique_ptr<SmartPDFDocument> m_pdfDoc = std::make_unique<SmartPDFDocument>();
    QList<SmartPDFPageMeta> m_pagesMeta;
    std::atomic<int> m_silent = 0;
    qint64 m_originalBytes = 0;
    qint64 m_documentBytes = 0;
    std::atomic<bool> m_needsUpdateDocumentBytes = false;
    const QString m_id;
    std::shared_ptr<platform::UndoManager> m_undoManager;
    QString m_pdfProducer = QStringLiteral("Folvara");
};
