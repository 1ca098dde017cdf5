#pragma once

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

// One segment of AppDocTypeSegmentedControl: its tooltip (a localisation key), its icon (a
// path in a unit square, filled) and its colour.
struct CustomSegmentedControlSegment
{
    int rawValue = 0;
    QString title;
    QPainterPath icon;
    QColor color;
};

// The document kinds as segments, in this order.
enum class DoctypeSegment : int { debit = 0, credit = 1, document = 2 };
// None outside 0 to 2.
std::optional<DoctypeSegment> doctypeSegmentFromRawValue(int raw);
CustomSegmentedControlSegment doctypeSegment(DoctypeSegment segment);
QList<CustomSegmentedControlSegment> doctypeSegmentAllCases();

// A row of icon-only segments drawn by the program: the selected one filled with its colour
// and a white icon, hover and press shown by the colour's opacity, a tooltip per segment.
// The control never moves the selection itself: a click calls onSelect with the pressed
// segment (wherever the button is released) and the owner passes the new selection back.
// Main thread.
class AppDocTypeSegmentedControl : public QWidget
{
    Q_OBJECT
public:
    using Select = std::function<void(const CustomSegmentedControlSegment &segment)>;

    AppDocTypeSegmentedControl(QList<CustomSegmentedControlSegment> segments, int selectedSegment,
                               Select onSelect, QWidget *parent = nullptr);

    const QList<CustomSegmentedControlSegment> &segments() const { return m_segments; }
    // The index of the segment drawn as selected.
    int selectedSegment() const { return m_selected; }
    void setSelectedSegment(int index);
    std::optional<int> hoveredSegment() const { return m_hovered; }
    std::optional<int> pressedSegment() const { return m_pressed; }

    // The rectangle of a segment, and the segment at a point (none outside the row).
    QRect segmentRect(int index) const;
    std::optional<int> segmentAt(const QPoint &point) const;
    // The background colour of a segment in its present state.
    QColor segmentBackground(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool event(QEvent *event) override;

private:
    QList<CustomSegmentedControlSegment> m_segments;
    int m_selected = 0;
    Select m_onSelect;
    std::optional<int> m_hovered;
    std::optional<int> m_pressed;
};
