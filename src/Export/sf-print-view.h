#pragma once

#include <QRectF>
#include <memory>
#include <vector>

class QPainter;

// A light layout object of the print kit: a frame in its parent's coordinates (points,
// origin top left, y down) and the views drawn above it. Pages, rows and cells are these, not
// widgets, so that one routine draws them into the preview, a PDF and a printer alike. Built
// and changed on the main thread; drawn once built.
class SFPrintView
{
public:
    virtual ~SFPrintView();

    QRectF frame;
    QRectF bounds() const { return QRectF(QPointF(0, 0), frame.size()); }

    const std::vector<std::shared_ptr<SFPrintView>> &subviews() const { return m_subviews; }
    void addSubview(std::shared_ptr<SFPrintView> view) { m_subviews.push_back(std::move(view)); }

    // Draws the view and everything above it; the painter is in the parent's coordinates.
    void draw(QPainter &painter) const;

protected:
    // What the view itself shows, in its own coordinates, under its subviews.
    virtual void drawSelf(QPainter &) const { }

private:
    std::vector<std::shared_ptr<SFPrintView>> m_subviews;
};

// The rectangle grown outwards to whole points on all four edges.
QRectF sfIntegralRect(const QRectF &rect);
