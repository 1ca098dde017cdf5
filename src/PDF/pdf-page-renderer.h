#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <memory>

namespace platform {
class PDFPage;
}

// Draws the pages of the shown PDF off the main thread and keeps the pictures per page and
// pixel scale, the least recently used going first beyond a budget of bytes.
//
// Threads: the object lives on the main thread and is used there only. Each render runs on a
// pool of its own with the page object (pages may be read from several threads); the picture
// comes back as a queued call to the renderer, which a renderer that has gone, or that shows
// another document since, never receives. A render that is no longer wanted when its turn
// comes is skipped, so the newest request wins.
class PDFPageRenderer : public QObject
{
    Q_OBJECT
public:
    explicit PDFPageRenderer(QObject *parent = nullptr);
    ~PDFPageRenderer() override;

    // The pages to draw, in order; drops every picture and every pending render.
    void setPages(QList<std::shared_ptr<platform::PDFPage>> pages);

    // The picture of the page at `pixelScale` pixels per point when it is ready; else the
    // nearest picture of the page at another scale (to be drawn stretched), else a null one.
    QImage image(int page, double pixelScale, bool *exact = nullptr) const;
    bool hasImage(int page, double pixelScale) const;
    // Asks for the pictures of `pages` at `pixelScale`; those at hand or under way are not
    // drawn again. Pending renders of other pages or scales are dropped.
    void request(const QList<int> &pages, double pixelScale);
    // The renders asked for and not yet delivered.
    int pendingCount() const { return int(m_pending.size()); }

    static constexpr qint64 defaultBudget = 256LL * 1024 * 1024;
    void setBudget(qint64 bytes) { m_budget = bytes; }

Q_SIGNALS:
    // The page's picture at that scale is ready.
    void pageRendered(int page);

private:
    struct Shared;
    using Key = QPair<int, qint64>; // page, pixel scale in thousandths
    static Key keyOf(int page, double pixelScale);
    void deliver(quint64 generation, Key key, QImage image);
    void evict();

    std::shared_ptr<Shared> m_shared;
    QList<std::shared_ptr<platform::PDFPage>> m_pages;
    quint64 m_generation = 0;
    QHash<Key, QImage> m_images;
    QHash<Key, quint64> m_used; // a running use number per picture
    quint64 m_useCounter = 0;
    QList<Key> m_pending;
    qint64 m_budget = defaultBudget;
};

// A page drawn at `pixelScale` pixels per point: its crop box, turned as shown, on white.
// A null image when the page cannot be drawn (logged).
QImage renderPDFPage(const platform::PDFPage &page, double pixelScale);
