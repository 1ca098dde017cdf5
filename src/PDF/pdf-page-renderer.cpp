/*
 * Turns pages into cached pictures. request() records which keys are wanted and starts a pool task
 * for each one that is neither cached nor pending; the task draws with renderPDFPage() and queues
 * deliver(), which stores the picture, trims the cache and signals. setPages() has to come first,
 * because request() ignores indexes outside its list. Workers touch only what they captured and
 * the locked Shared block; the other members belong to the renderer's thread.
 */
#include "PDF/pdf-page-renderer.h"

#include "Libs/LoggingCommon/logger.h"
#include "PDF/pdf-view-layout.h"
#include "Platform/Foundation/queued-call.h"
#include "Platform/PDF/pdf-error.h"
#include "Platform/PDF/pdf-page.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <cmath>
#include <mutex>
#include <set>

namespace {

// Created on first use and owned by the application object, so the pool goes with the application
// and not during static destruction.
QThreadPool &renderPool()
{
    static QThreadPool *pool = [] {
        auto *made = new QThreadPool(QCoreApplication::instance());
        made->setMaxThreadCount(2);
        made->setObjectName(QStringLiteral("pdf-render"));
        return made;
    }();
    return *pool;
}

// The longest side of a page picture: beyond it a picture costs more than any screen shows.
constexpr double maxPixels = 8000;

} // namespace

// What the renders share with the renderer: which generation and keys are still wanted, and
// whether the renderer still exists. Guarded by `lock`, never held while drawing.
struct PDFPageRenderer::Shared
{
    std::mutex lock;
    // Null once the renderer has been destroyed; workers test it under the lock.
    PDFPageRenderer *receiver = nullptr;
    quint64 generation = 0;
    std::set<Key> wanted;
};

QImage renderPDFPage(const platform::PDFPage &page, double pixelScale)
{
    const QSizeF shown = pdfShownSize(page);
    // Caps the longest side: a page of 1000 by 2000 points at scale 5 would need 10000 pixels, so
    // the scale drops to 8000 / 2000 = 4 and the picture is 4000 by 8000. The cache key still
    // holds the scale that was asked for.
    const double scale
        = std::min(pixelScale, maxPixels / std::max(1.0, std::max(shown.width(), shown.height())));
    const QSize size(std::max(1, int(std::lround(shown.width() * scale))),
                     std::max(1, int(std::lround(shown.height() * scale))));
    QImage image(size, QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull())
        return image;
    image.fill(Qt::white);
    // The bitmap space of drawContent has y up from the lower left corner, as the box's own.
    const QTransform pageToBitmap = page.transform(platform::PDFDisplayBox::cropBox)
        * QTransform::fromScale(double(size.width()) / shown.width(),
                                double(size.height()) / shown.height());
    try {
        // The shown page's own calls (its text, its annotations) never wait for a render.
        page.drawContent(image, pageToBitmap, {.ownDocument = true});
    } catch (const platform::PDFError &error) {
        vqLog().warning(QStringLiteral("#pdf page render: ") + error.message());
        return QImage();
    }
    return image;
}

PDFPageRenderer::PDFPageRenderer(QObject *parent)
    : QObject(parent), m_shared(std::make_shared<Shared>())
{
    m_shared->receiver = this;
}

PDFPageRenderer::~PDFPageRenderer()
{
    // Does not wait for running renders: they keep Shared and their page alive themselves and find
    // the receiver null when they finish.
    std::lock_guard guard(m_shared->lock);
    m_shared->receiver = nullptr;
    m_shared->wanted.clear();
}

PDFPageRenderer::Key PDFPageRenderer::keyOf(int page, double pixelScale)
{
    // Rounding to thousandths lets nearly equal scales share a picture: 1.33333 and 1.3334 both
    // become 1333, and the render then uses 1.333.
    return {page, qint64(std::llround(pixelScale * 1000))};
}

void PDFPageRenderer::setPages(QList<std::shared_ptr<platform::PDFPage>> pages)
{
    m_pages = std::move(pages);
    m_images.clear();
    m_used.clear();
    m_pending.clear();
    // A picture drawn for the old pages may already be queued; its older generation makes
    // deliver() discard it.
    ++m_generation;
    std::lock_guard guard(m_shared->lock);
    m_shared->generation = m_generation;
    m_shared->wanted.clear();
}

bool PDFPageRenderer::hasImage(int page, double pixelScale) const
{
    return m_images.contains(keyOf(page, pixelScale));
}

QImage PDFPageRenderer::image(int page, double pixelScale, bool *exact) const
{
    const Key key = keyOf(page, pixelScale);
    if (exact)
        *exact = false;
    if (const auto found = m_images.constFind(key); found != m_images.cend()) {
        if (exact)
            *exact = true;
        auto *self = const_cast<PDFPageRenderer *>(this);
        // Only an exact hit counts as a use. A picture returned below for another scale keeps its
        // old number and can be evicted sooner.
        self->m_used[key] = ++self->m_useCounter;
        return *found;
    }
    QImage nearest;
    qint64 distance = std::numeric_limits<qint64>::max();
    for (auto it = m_images.cbegin(); it != m_images.cend(); ++it) {
        if (it.key().first == page && std::abs(it.key().second - key.second) < distance) {
            distance = std::abs(it.key().second - key.second);
            nearest = it.value();
        }
    }
    return nearest;
}

void PDFPageRenderer::request(const QList<int> &pages, double pixelScale)
{
    QList<Key> keys;
    for (int page : pages) {
        if (page >= 0 && page < m_pages.size() && !hasImage(page, pixelScale))
            keys.append(keyOf(page, pixelScale));
    }
    QList<Key> started;
    {
        std::lock_guard guard(m_shared->lock);
        m_shared->wanted = std::set<Key>(keys.cbegin(), keys.cend());
    }
    // Renders under way for keys still wanted are kept; the others are skipped when they
    // start and dropped when they arrive.
    QList<Key> pending;
    for (const Key &key : std::as_const(m_pending)) {
        if (keys.contains(key))
            pending.append(key);
    }
    m_pending = pending;
    for (const Key &key : std::as_const(keys)) {
        // Also catches a page listed twice in one request, since its first occurrence has just
        // been added to m_pending.
        if (m_pending.contains(key))
            continue;
        m_pending.append(key);
        std::shared_ptr<platform::PDFPage> page = m_pages.at(key.first);
        const std::shared_ptr<Shared> shared = m_shared;
        const quint64 generation = m_generation;
        renderPool().start([shared, page, key, generation] {
            {
                // The lock is released before drawing starts, so request() on the main thread
                // never waits for a page to be drawn.
                std::lock_guard guard(shared->lock);
                if (!shared->receiver || shared->generation != generation
                    || !shared->wanted.count(key))
                    return;
            }
            QImage image = renderPDFPage(*page, double(key.second) / 1000.0);
            // Held until the call is queued: the destructor needs the same lock, so the receiver
            // cannot go away between the check and the queueing.
            std::lock_guard guard(shared->lock);
            if (!shared->receiver)
                return;
            // Queued to the renderer's thread; dropped by Qt if the renderer goes first.
            platform::queueCall(
                shared->receiver,
                [receiver = shared->receiver, generation, key, image = std::move(image)] {
                    receiver->deliver(generation, key, image);
                });
        });
    }
}

void PDFPageRenderer::deliver(quint64 generation, Key key, QImage image)
{
    // Only the generation is checked, so a picture whose key has meanwhile left m_pending is still
    // stored.
    if (generation != m_generation)
        return;
    // Done before the null check, so that a page that failed to draw can be requested again.
    m_pending.removeAll(key);
    if (image.isNull())
        return;
    m_images.insert(key, image);
    // Numbered before evict() runs, which makes the new picture the last candidate for removal.
    // m_images and m_used must always hold the same keys.
    m_used[key] = ++m_useCounter;
    evict();
    Q_EMIT pageRendered(key.first);
}

void PDFPageRenderer::evict()
{
    qint64 total = 0;
    for (const QImage &image : std::as_const(m_images))
        total += image.sizeInBytes();
    // One picture stays even if it alone exceeds the budget. With the default of 268435456 bytes,
    // three pictures of 4000 by 8000 pixels take 384000000, so the oldest goes and 256000000
    // remain.
    while (total > m_budget && m_images.size() > 1) {
        auto oldest = m_used.cbegin();
        for (auto it = m_used.cbegin(); it != m_used.cend(); ++it) {
            if (it.value() < oldest.value())
                oldest = it;
        }
        const Key key = oldest.key();
        total -= m_images.value(key).sizeInBytes();
        m_images.remove(key);
        m_used.remove(key);
    }
}
