/*
 * Draws a clickable help link and switches it between its resting and highlighted look. Pointer
 * events arrive in event(), which calls setHovering on entering and leaving and opens the address
 * on a left click. setHovering is the one place that changes colours and opacity, so the label and
 * the symbol stay in step. The symbol exists only if the style asks for it, and code that uses it
 * checks for null first.
 */
#include "Settings/Library/Views/app-help-link.h"

#include <QDesktopServices>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace {

// Faint at rest, yet at the 4.5:1 of text against the window in the light and the dark look.
constexpr double faintSymbol = 0.6;
constexpr int labelSpacing = 4;

// A question mark in a circle, in the text colour of its palette: the help symbol, drawn so
// that it needs no icon theme or font glyph.
class HelpSymbol : public QWidget
{
public:
    explicit HelpSymbol(QWidget *parent) : QWidget(parent)
    {
        // The side follows the font once, at construction: a line height of 18 gives a square of
        // 16 by 16 pixels.
        const int side = fontMetrics().height() - 2;
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Read at every paint, so the palette that setHovering assigns recolours the symbol
        // without further code.
        const QColor colour = palette().color(QPalette::WindowText);
        painter.setPen(QPen(colour, 1.2));
        // The 1.2 wide pen reaches 0.6 to either side of the outline; the inset of 0.8 keeps the
        // whole stroke inside the widget instead of cutting it off at the edge.
        painter.drawEllipse(QRectF(rect()).adjusted(0.8, 0.8, -0.8, -0.8));
        QFont font = painter.font();
        font.setPixelSize(int(height() * 0.7));
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("?"));
    }
};

} // namespace

AppHelpLink::AppHelpLink(const QString &label, const QUrl &url, Style style, QWidget *parent)
    : QWidget(parent), m_url(url), m_style(style)
{
    setCursor(Qt::PointingHandCursor);
    setToolTip(m_url.toString());
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(labelSpacing);
    m_text = new QLabel(label, this);
    if (m_style.semibold) {
        QFont font = m_text->font();
        font.setWeight(QFont::DemiBold);
        m_text->setFont(font);
    }
    layout->addWidget(m_text, 0, Qt::AlignVCenter);
    if (m_style.showsSymbol) {
        m_symbol = new HelpSymbol(this);
        // The symbol owns the effect. symbolOpacity and setHovering cast it back to this type
        // unchecked, so it must not be replaced by an effect of another kind.
        m_symbol->setGraphicsEffect(new QGraphicsOpacityEffect(m_symbol));
        layout->addWidget(m_symbol, 0, Qt::AlignVCenter);
    }
    // Comes last because it uses the label and the symbol's effect; it gives both their resting
    // look.
    setHovering(false);
}

double AppHelpLink::symbolOpacity() const
{
    if (!m_symbol)
        return 0;
    return static_cast<QGraphicsOpacityEffect *>(m_symbol->graphicsEffect())->opacity();
}

bool AppHelpLink::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Enter:
        // A link that does not highlight passes false here, so isHovering() stays false even while
        // the pointer is over it.
        setHovering(m_style.highlights);
        break;
    case QEvent::Leave:
        setHovering(false);
        break;
    case QEvent::MouseButtonRelease: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // Qt sends the release to the widget that was pressed, even when the pointer has left it.
        // The position test lets the user drop a click by dragging away before releasing.
        if (mouse->button() == Qt::LeftButton && rect().contains(mouse->position().toPoint()))
            QDesktopServices::openUrl(m_url);
        break;
    }
    default:
        break;
    }
    return QWidget::event(event);
}

void AppHelpLink::setHovering(bool hovering)
{
    m_hovering = hovering;
    if (m_symbol)
        static_cast<QGraphicsOpacityEffect *>(m_symbol->graphicsEffect())
            ->setOpacity(hovering ? 1.0 : faintSymbol);
    // Starts from this widget's own palette, which is left unchanged, and not from the label's.
    // Otherwise the accent colour set while hovering would be read back as the resting colour.
    QPalette linkPalette = palette();
    const QColor colour = hovering ? linkPalette.color(QPalette::Highlight)
                                   : linkPalette.color(QPalette::WindowText);
    linkPalette.setColor(QPalette::WindowText, colour);
    m_text->setPalette(linkPalette);
    if (m_symbol)
        m_symbol->setPalette(linkPalette);
}
