/*
 * Draws a row of equally wide icon segments and turns mouse input into a callback. The mouse
 * handlers change only m_hovered and m_pressed and request a repaint; paintEvent derives the look
 * from these two and m_selected. segmentRect is the single source of geometry, used by painting,
 * hit testing and tooltips alike, so they cannot disagree. The functions before the class build
 * the debit, credit and document segments that an owner can pass in.
 */
#include "Libs/UI/Views/app-doc-type-segmented-control.h"

#include "Libs/Extensions/localization.h"
#include "Libs/UI/folvara-colors.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace {

constexpr int rowHeight = 28;
constexpr double cornerRadius = 6;
constexpr double iconSize = 14;

// Coordinates follow QPainter, with y growing downwards, so the triangle pointing down has its
// flat side at 0.2 and its tip at 0.85.
QPainterPath triangle(bool pointingDown)
{
    QPainterPath path;
    if (pointingDown) {
        path.moveTo(0.1, 0.2);
        path.lineTo(0.9, 0.2);
        path.lineTo(0.5, 0.85);
    } else {
        path.moveTo(0.5, 0.15);
        path.lineTo(0.9, 0.8);
        path.lineTo(0.1, 0.8);
    }
    path.closeSubpath();
    return path;
}

// A sheet with a folded corner.
QPainterPath documentSheet()
{
    QPainterPath path;
    path.moveTo(0.2, 0.05);
    path.lineTo(0.6, 0.05);
    path.lineTo(0.82, 0.27);
    path.lineTo(0.82, 0.95);
    path.lineTo(0.2, 0.95);
    path.closeSubpath();
    QPainterPath fold;
    fold.moveTo(0.6, 0.05);
    fold.lineTo(0.6, 0.27);
    fold.lineTo(0.82, 0.27);
    fold.closeSubpath();
    // The outline already cuts the corner diagonally. Taking away the triangle inside that cut
    // turns it into a square notch, which stays visible when the icon is filled with one colour.
    return path.subtracted(fold);
}

const QColor &documentTypeColor()
{
    static const QColor color(0x8e, 0x8e, 0x93);
    return color;
}

} // namespace

std::optional<DoctypeSegment> doctypeSegmentFromRawValue(int raw)
{
    // Checked before the cast, so no value without an enumerator gets through. A further
    // enumerator needs a higher bound.
    if (raw < 0 || raw > 2)
        return std::nullopt;
    return static_cast<DoctypeSegment>(raw);
}

CustomSegmentedControlSegment doctypeSegment(DoctypeSegment segment)
{
    switch (segment) {
    case DoctypeSegment::debit:
        return {0, QStringLiteral("inout.debit"), triangle(true), folvaraDebitColor()};
    case DoctypeSegment::credit:
        return {1, QStringLiteral("inout.credit"), triangle(false), folvaraCreditColor()};
    case DoctypeSegment::document:
        break;
    }
    return {2, QStringLiteral("inout.document"), documentSheet(), documentTypeColor()};
}

// The order must follow the enumeration: the control works with list indexes, and here index,
// rawValue and enumerator are the same number.
QList<CustomSegmentedControlSegment> doctypeSegmentAllCases()
{
    return {doctypeSegment(DoctypeSegment::debit), doctypeSegment(DoctypeSegment::credit),
            doctypeSegment(DoctypeSegment::document)};
}

AppDocTypeSegmentedControl::AppDocTypeSegmentedControl(
    QList<CustomSegmentedControlSegment> segments, int selectedSegment, Select onSelect,
    QWidget *parent)
    : QWidget(parent), m_segments(std::move(segments)), m_selected(selectedSegment),
      m_onSelect(std::move(onSelect))
{
    // Without tracking, move events arrive only while a button is held, and m_hovered would not
    // follow the pointer.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    setFixedHeight(rowHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void AppDocTypeSegmentedControl::setSelectedSegment(int index)
{
    // Does not call onSelect, so the owner can call this from inside that callback. An index
    // outside the row, such as -1, leaves no segment drawn as selected.
    if (index == m_selected)
        return;
    m_selected = index;
    update();
}

QRect AppDocTypeSegmentedControl::segmentRect(int index) const
{
    const int count = static_cast<int>(m_segments.size());
    if (count == 0 || index < 0 || index >= count)
        return {};
    // Both edges use the same formula, so neighbours meet without gaps and the rounding remainder
    // is spread: 100 pixels for three segments give edges 0, 33, 66 and 100.
    const int left = width() * index / count;
    const int right = width() * (index + 1) / count;
    return {left, 0, right - left, height()};
}

std::optional<int> AppDocTypeSegmentedControl::segmentAt(const QPoint &point) const
{
    for (int i = 0; i < m_segments.size(); ++i) {
        if (segmentRect(i).contains(point))
            return i;
    }
    return std::nullopt;
}

QColor AppDocTypeSegmentedControl::segmentBackground(int index) const
{
    const QColor &color = m_segments.at(index).color;
    const bool selected = index == m_selected;
    // Press is tested before hover, because a pressed segment is usually hovered as well. The
    // index must be valid, since at() does not accept others.
    if (m_pressed == index)
        return folvaraWithOpacity(color, selected ? 0.5 : 0.35);
    if (m_hovered == index)
        return folvaraWithOpacity(color, selected ? 0.9 : 0.1);
    return selected ? color : QColor(Qt::transparent);
}

QSize AppDocTypeSegmentedControl::sizeHint() const
{
    return {static_cast<int>(m_segments.size()) * 44, rowHeight};
}

QSize AppDocTypeSegmentedControl::minimumSizeHint() const
{
    return {static_cast<int>(m_segments.size()) * 28, rowHeight};
}

void AppDocTypeSegmentedControl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The border pen is 0.5 wide and centred on the outline, so an inset of 0.25 keeps its outer
    // half inside the widget.
    const QRectF bounds = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    QPainterPath outline;
    outline.addRoundedRect(bounds, cornerRadius, cornerRadius);
    painter.fillPath(outline, palette().color(QPalette::Base));
    painter.save();
    // Cuts the square segment backgrounds to the rounded corners. The restore() below ends the
    // clip before the border is drawn, which would otherwise lose its outer half.
    painter.setClipPath(outline);
    for (int i = 0; i < m_segments.size(); ++i) {
        const QRect area = segmentRect(i);
        painter.fillRect(area, segmentBackground(i));
        // center() gives a whole pixel and 0.5 moves to its middle: a segment 45 wide at x 0 has
        // centre pixel 22, so the box runs from 15.5 to 29.5.
        const QRectF box(area.center().x() - iconSize / 2.0 + 0.5,
                         area.center().y() - iconSize / 2.0 + 0.5, iconSize, iconSize);
        // QTransform applies the last call first: a point is scaled to the icon size, then moved
        // into the box.
        QTransform place;
        place.translate(box.left(), box.top());
        place.scale(box.width(), box.height());
        painter.fillPath(place.map(m_segments.at(i).icon),
                         i == m_selected ? QColor(Qt::white) : m_segments.at(i).color);
        // The divider lies in the segment's own last pixel column, so the next segment's
        // background does not paint over it. The last segment has none.
        if (i + 1 < m_segments.size()) {
            painter.setPen(QPen(palette().color(QPalette::Mid), 0.5));
            painter.drawLine(QPointF(area.right() + 0.5, 0), QPointF(area.right() + 0.5, height()));
        }
    }
    painter.restore();
    painter.setPen(QPen(palette().color(QPalette::Mid), 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
}

void AppDocTypeSegmentedControl::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressed = segmentAt(event->position().toPoint());
    update();
}

void AppDocTypeSegmentedControl::mouseMoveEvent(QMouseEvent *event)
{
    const std::optional<int> now = segmentAt(event->position().toPoint());
    if (now != m_hovered) {
        m_hovered = now;
        update();
    }
}

void AppDocTypeSegmentedControl::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressed)
        return QWidget::mouseReleaseEvent(event);
    // Copied and cleared before the callback, so the owner's code already sees the control as
    // released.
    const int pressed = *m_pressed;
    m_pressed.reset();
    update();
    if (m_onSelect)
        m_onSelect(m_segments.at(pressed));
}

void AppDocTypeSegmentedControl::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    // No move event follows once the pointer has left, so hover is cleared here. m_pressed stays,
    // as the release still belongs to this widget.
    m_hovered.reset();
    update();
}

bool AppDocTypeSegmentedControl::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        // Passing the segment's rectangle makes Qt hide the tip when the pointer leaves that
        // segment, not only the whole widget.
        if (const std::optional<int> at = segmentAt(help->pos()))
            QToolTip::showText(help->globalPos(), vqLocalized(m_segments.at(*at).title), this,
                               segmentRect(*at));
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}
