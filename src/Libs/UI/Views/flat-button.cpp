/*
 * Draws a checkable button from colours that are computed ahead of painting. Setters, setOn() and
 * the mouse handlers lead to animateColors(), which sets a start and a target colour for five
 * slots; the fade's valueChanged handler mixes them into m_shown and asks for a repaint.
 * paintEvent() reads only those shown colours and the positions from layoutFor(). The checked flag
 * of QAbstractButton is the on state, so code that changes it here calls animateColors()
 * afterwards to bring the colours along.
 */
#include "Libs/UI/Views/flat-button.h"

#include "Libs/UI/image-drawing.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {
// The slots 0 to 3 are the ColorRole values; this one follows them and exists only in the shown
// and fade arrays, not in m_colors.
constexpr int alternateSlot = 4;

double r(double value)
{
    return std::round(value); // halves away from zero
}

// Blends each channel, alpha included, for t from 0 to 1. An invalid colour counts as transparent,
// which is black with alpha 0: halfway from there to opaque white is mid grey at half alpha.
QColor mix(const QColor &from, const QColor &to, double t)
{
    const QColor a = from.isValid() ? from.toRgb() : QColor(Qt::transparent);
    const QColor b = to.isValid() ? to.toRgb() : QColor(Qt::transparent);
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}
} // namespace

// Computes positions from sizes alone, so it needs no widget. With an icon beside the title, the
// free width is split in three and rounded: for width 100, title 40 and icon 16 the gap is 44 / 3,
// rounded to 15. Position left then puts the icon at x 15 and the title at 100 - 40 - 6 = 54;
// position right puts them at 69 and 2.
FlatButton::Layout FlatButton::layoutFor(ImagePosition position, QSizeF bounds, QSizeF titleSize,
                                         QSizeF iconSize, QPointF currentIconOrigin)
{
    const double W = bounds.width();
    const double H = bounds.height();
    const double tw = titleSize.width();
    const double th = titleSize.height();
    const double iw = iconSize.width();
    const double ih = iconSize.height();
    // The table's vertical positions count from the bottom; Qt's from the top.
    const auto fromTop = [H](double y, double height) { return H - y - height; };
    switch (position) {
    case ImagePosition::left: {
        // Rounding happens before the flip to Qt's direction, so an odd pixel ends up below:
        // height 25 and icon 16 give 4.5, rounded to 5 from the bottom, which is 4 from the top.
        const double gap = r((W - (tw + iw)) / 3);
        return {{gap, fromTop(r((H - ih) / 2), ih)}, {W - tw - 6, fromTop(r((H - th) / 2), th)}};
    }
    case ImagePosition::right: {
        const double gap = r((W - (tw + iw)) / 3);
        return {{W - iw - gap, fromTop(r((H - ih) / 2), ih)}, {2, fromTop(r((H - th) / 2), th)}};
    }
    case ImagePosition::below: {
        const double gap = r((H - (th + ih)) / 3);
        return {{r((W - iw) / 2), fromTop(H - gap - ih, ih)}, {r((W - tw) / 2), fromTop(2, th)}};
    }
    case ImagePosition::above: {
        const double gap = r((H - (th + ih)) / 3);
        return {{r((W - iw) / 2), fromTop(gap, ih)}, {r((W - tw) / 2), fromTop(H - th - 2, th)}};
    }
    // For none and imageOnly the title is centred and the icon origin is handed back as given.
    default:
        return {currentIconOrigin, {r((W - tw) / 2), fromTop(r((H - th) / 2), th)}};
    }
}

FlatButton::FlatButton(QWidget *parent) : QAbstractButton(parent)
{
    // Without this, setChecked() has no effect and the button could not hold its on state.
    setCheckable(true);
    m_colors[int(ColorRole::border)][0] = Qt::darkGray;
    m_colors[int(ColorRole::border)][1] = Qt::white;
    m_colors[int(ColorRole::button)][0] = Qt::white;
    m_colors[int(ColorRole::button)][1] = Qt::white;
    m_colors[int(ColorRole::icon)][0] = Qt::gray;
    m_colors[int(ColorRole::icon)][1] = Qt::black;
    m_colors[int(ColorRole::text)][0] = Qt::gray;
    m_colors[int(ColorRole::text)][1] = Qt::gray;
    // Shown colours start transparent; the first animateColors() call gives them their real
    // values.
    for (QColor &shown : m_shown)
        shown = Qt::transparent;
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        const double t = value.toDouble();
        // Runs on each animation step, with t going from 0 to 1 between the colours that
        // animateColors() stored.
        for (int slot = 0; slot < 5; ++slot) {
            // The text colour changes at once.
            if (slot != int(ColorRole::text))
                m_shown[slot] = mix(m_fadeFrom[slot], m_fadeTo[slot], t);
        }
        update();
    });
}

// Counts only the first image, with 30 added to the width and 12 to the height: a 40 wide title
// and a 16 wide image ask for 86.
QSize FlatButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(text()) + m_image.width() + 30,
                 std::max(metrics.height(), m_image.height()) + 12);
}

void FlatButton::setMomentary(bool momentary)
{
    m_momentary = momentary;
    animateColors(isOn());
}

void FlatButton::setGlowRadius(double radius)
{
    m_glowRadius = radius;
    animateColors(isOn());
}

void FlatButton::setGlowOpacity(float opacity)
{
    m_glowOpacity = opacity;
    animateColors(isOn());
}

void FlatButton::setCornerRadius(double radius)
{
    m_cornerRadius = radius;
    update();
}

void FlatButton::setBorderWidth(double width)
{
    m_borderWidth = width;
    update();
}

QColor FlatButton::color(ColorRole role, bool on) const
{
    return m_colors[int(role)][on ? 1 : 0];
}

// Starts a fade towards the current state's colours even if the changed colour belongs to the
// other state.
void FlatButton::setColor(ColorRole role, bool on, const QColor &color)
{
    m_colors[int(role)][on ? 1 : 0] = color;
    animateColors(isOn());
}

QColor FlatButton::shownColor(ColorRole role) const
{
    return m_shown[int(role)];
}

bool FlatButton::glowShown() const
{
    return m_glowShown.alpha() > 0;
}

void FlatButton::setImagePosition(ImagePosition position)
{
    m_imagePosition = position;
    update();
}

// The size hint depends on this image, so the parent layout is told too; the second image does not
// enter the hint.
void FlatButton::setImage(const QImage &image)
{
    m_image = image;
    updateGeometry();
    update();
}

// Fade targets take the second icon into account from the next animateColors() call on.
void FlatButton::setAlternateImage(const QImage &image)
{
    m_alternateImage = image;
    update();
}

// Setting the state it already has does nothing, so no fade restarts. A real change does not emit
// clicked(), which is left to the mouse release.
void FlatButton::setOn(bool on)
{
    if (on == isOn())
        return;
    setChecked(on);
    animateColors(on);
}

// Restarts the fade towards the given state's colours. It begins at the colours on screen, so
// reversing a running fade causes no jump.
void FlatButton::animateColors(bool on)
{
    m_colorsApplied = true;
    m_fade.stop();
    const int state = on ? 1 : 0;
    for (int slot = 0; slot < 5; ++slot)
        m_fadeFrom[slot] = m_shown[slot];
    m_fadeTo[int(ColorRole::button)] = m_colors[int(ColorRole::button)][state];
    // The targets are copies, so a running fade keeps its end colours until the next call here.
    m_fadeTo[int(ColorRole::border)] = m_colors[int(ColorRole::border)][state];
    m_fadeTo[int(ColorRole::text)] = m_colors[int(ColorRole::text)][state];
    if (!m_alternateImage.isNull()) {
        // The two icons cross-fade.
        m_fadeTo[int(ColorRole::icon)]
            = on ? QColor(Qt::transparent) : m_colors[int(ColorRole::icon)][0];
        m_fadeTo[alternateSlot] = on ? m_colors[int(ColorRole::icon)][1] : QColor(Qt::transparent);
    } else {
        m_fadeTo[int(ColorRole::icon)] = m_colors[int(ColorRole::icon)][state];
        m_fadeTo[alternateSlot] = Qt::transparent;
    }
    // Text skips the fade and takes its target now, matching the handler that leaves this slot
    // alone.
    m_shown[int(ColorRole::text)] = m_fadeTo[int(ColorRole::text)];
    // A glow needs both a radius and an opacity above zero. It borrows the icon's on colour and
    // switches without fading.
    if (m_glowRadius > 0 && m_glowOpacity > 0)
        m_glowShown = on ? m_colors[int(ColorRole::icon)][1] : QColor(Qt::transparent);
    else
        m_glowShown = Qt::transparent;
    const double seconds = on ? m_onDuration : m_offDuration;
    // With the initial durations, turning on lands here and is immediate, while turning off fades
    // for 0.1 s, or 100 ms.
    if (seconds <= 0) {
        for (int slot = 0; slot < 5; ++slot)
            m_shown[slot] = m_fadeTo[slot];
        update();
        return;
    }
    m_fade.setStartValue(0.0);
    m_fade.setEndValue(1.0);
    m_fade.setDuration(int(seconds * 1000));
    m_fade.start();
}

// Uses the first image's size for the icon; paintEvent() draws the second image at the same
// origin, so images of equal size overlap exactly.
FlatButton::Layout FlatButton::currentLayout() const
{
    const QFontMetricsF metrics(font());
    const QSizeF titleSize(metrics.horizontalAdvance(text()), metrics.height());
    return layoutFor(m_imagePosition, size(), titleSize, m_image.size());
}

void FlatButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.5);
    // A pen is centred on its path, so the frame moves in by half the border width to keep the
    // line inside the widget: 0.5 for a width of 1.
    const QRectF frame = QRectF(rect()).adjusted(m_borderWidth / 2, m_borderWidth / 2,
                                                 -m_borderWidth / 2, -m_borderWidth / 2);
    // Drawn first, so that background and border lie on top. No brush is set yet, so this is only
    // a ring, as wide as the glow radius.
    if (m_glowShown.alpha() > 0) {
        QColor glow = m_glowShown;
        // The opacity replaces the colour's own alpha.
        glow.setAlphaF(m_glowOpacity);
        painter.setPen(QPen(glow, m_glowRadius));
        painter.drawRoundedRect(frame, m_cornerRadius, m_cornerRadius);
    }
    painter.setPen(m_borderWidth > 0 ? QPen(m_shown[int(ColorRole::border)], m_borderWidth)
                                     : QPen(Qt::NoPen));
    painter.setBrush(m_shown[int(ColorRole::button)]);
    painter.drawRoundedRect(frame, m_cornerRadius, m_cornerRadius);

    const Layout layout = currentLayout();
    if (!m_image.isNull() && m_imagePosition != ImagePosition::none) {
        painter.drawImage(layout.iconOrigin,
                          vqImageWithColor(m_image, m_shown[int(ColorRole::icon)]));
        if (!m_alternateImage.isNull())
            painter.drawImage(layout.iconOrigin,
                              vqImageWithColor(m_alternateImage, m_shown[alternateSlot]));
    }
    // The text origin is a top-left corner, but drawText() at a point expects the baseline, hence
    // the added ascent.
    if (!text().isEmpty() && m_imagePosition != ImagePosition::imageOnly) {
        painter.setPen(m_shown[int(ColorRole::text)]);
        painter.setFont(font());
        const QFontMetricsF metrics(font());
        painter.drawText(QPointF(layout.titleOrigin.x(), layout.titleOrigin.y() + metrics.ascent()),
                         text());
    }
}

void FlatButton::flip()
{
    setChecked(!isChecked());
    animateColors(isChecked());
}

// The base handler is not called, so these handlers alone decide when the state flips and
// clicked() is sent.
void FlatButton::mousePressEvent(QMouseEvent *event)
{
    if (!isEnabled() || event->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    m_inside = true;
    flip();
}

void FlatButton::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return;
    const bool inside = rect().contains(event->position().toPoint());
    if (inside == m_inside)
        return;
    m_inside = inside;
    // Clearing m_pressed makes the later release do nothing, and moving back in does not resume
    // the press.
    if (!inside) {
        // Leaving cancels the press and restores the state.
        flip();
        m_pressed = false;
    }
}

// The signal carries the state after any flip back: starting from off, a momentary button sends
// false and a toggle button sends true.
void FlatButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed || event->button() != Qt::LeftButton)
        return;
    m_pressed = false;
    if (m_momentary)
        flip();
    Q_EMIT clicked(isChecked());
}

void FlatButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange) {
        // Mouse events over a disabled button go to what lies beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents, !isEnabled());
        update();
    }
    QAbstractButton::changeEvent(event);
}
