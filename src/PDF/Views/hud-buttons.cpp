/*
 * Draws the HUD's buttons and divider by hand. Both button classes pass through setUp() once for
 * size, tool tip and click action, and through drawSymbol() on each paint. Their setters only
 * store a new value and ask for a repaint; the look is worked out from the stored values in
 * paintEvent().
 */
#include "PDF/Views/hud-buttons.h"

#include "PDF/Views/pdf-symbol-icons.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// The symbol's square for a label of that font size (the symbol's ascent and descent).
constexpr int symbolSize(int fontSize)
{
    return fontSize + 4;
}

// Centres the symbol in the widget: font size 15 gives a 19 pixel square, which in a 32 pixel
// button starts at (32 - 19) / 2 = 6. The opacity stays set on the painter, so anything to be
// drawn at full strength must come before this call.
void drawSymbol(QWidget &widget, QPainter &painter, const QString &icon, int fontSize,
                double opacity)
{
    const int size = symbolSize(fontSize);
    const QPixmap pixmap
        = pdfSymbolPixmap(icon, size, Qt::white, widget.devicePixelRatioF(), QColor(40, 40, 40));
    painter.setOpacity(opacity);
    const QRect box((widget.width() - size) / 2, (widget.height() - size) / 2, size, size);
    painter.drawPixmap(box, pixmap);
}

// Must be called from the constructor body of the button's own class: sizeHint() is virtual and
// would give the base class's size if called from a base constructor. An empty action is allowed
// and makes the click do nothing.
void setUp(QAbstractButton &button, const QString &help, std::function<void()> action)
{
    button.setToolTip(help);
    // A click leaves the keyboard focus where it was.
    button.setFocusPolicy(Qt::NoFocus);
    button.setCursor(Qt::ArrowCursor);
    button.setFixedSize(button.sizeHint());
    QObject::connect(&button, &QAbstractButton::clicked, &button, [action = std::move(action)] {
        if (action)
            action();
    });
}

} // namespace

HUDButton::HUDButton(const QString &icon, const QString &help, bool isActive,
                     std::function<void()> action, QWidget *parent)
    : QAbstractButton(parent), m_icon(icon), m_isActive(isActive)
{
    setUp(*this, help, std::move(action));
}

void HUDButton::setIconName(const QString &icon)
{
    if (icon != m_icon) {
        m_icon = icon;
        update();
    }
}

void HUDButton::setActive(bool active)
{
    if (active != m_isActive) {
        m_isActive = active;
        update();
    }
}

void HUDButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    drawSymbol(*this, painter, m_icon, 15, m_isActive ? 1.0 : 0.85);
}

HUDModeButton::HUDModeButton(const QString &icon, bool isSelected, const QString &help,
                             std::function<void()> action, QWidget *parent)
    : QAbstractButton(parent), m_icon(icon), m_isSelected(isSelected)
{
    setUp(*this, help, std::move(action));
}

void HUDModeButton::setSelected(bool selected)
{
    if (selected != m_isSelected) {
        m_isSelected = selected;
        update();
    }
}

void HUDModeButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The square is painted before the symbol, while the painter still has full opacity.
    if (m_isSelected) {
        QPainterPath square;
        square.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(square, QColor::fromRgbF(1, 1, 1, 0.2f));
    }
    drawSymbol(*this, painter, m_icon, 14, m_isSelected ? 1.0 : 0.5);
}

HUDDivider::HUDDivider(QWidget *parent) : QWidget(parent)
{
    setFixedSize(sizeHint());
}

void HUDDivider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgbF(1, 1, 1, 0.3f));
}
