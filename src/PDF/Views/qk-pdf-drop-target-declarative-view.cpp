/*
 * Paints a half-transparent picture with an optional line of text below it, centred as one block.
 * The lock decides the picture, its size and colour, and whether there is text. Painting and the
 * list of painted texts take their positions from the same calculation, so the reported text
 * matches the drawn one.
 */
#include "PDF/Views/qk-pdf-drop-target-declarative-view.h"

#include "Libs/Extensions/localization.h"
#include "PDF/Views/pdf-symbol-icons.h"

#include <QPainter>

namespace {
constexpr int spacing = 20;
constexpr int textSize = 24;
} // namespace

QKPDFDropTargetDeclarativeView::QKPDFDropTargetDeclarativeView(bool isLocked, QWidget *parent)
    : QWidget(parent), m_isLocked(isLocked)
{
    // Lets mouse events through to the widget underneath, so this picture never takes them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void QKPDFDropTargetDeclarativeView::setLocked(bool locked)
{
    if (locked != m_isLocked) {
        m_isLocked = locked;
        update();
    }
}

QString QKPDFDropTargetDeclarativeView::text() const
{
    return m_isLocked ? QString() : vqLocalized(QStringLiteral("Drop missing document here"));
}

// Unlocked at 400 by 300 with text 28 high, the block is 100 + 20 + 28 = 148 high and starts at
// 76; the picture's left edge is at 150 and the text starts at 196. Locked, the picture alone is
// 80 high and starts at 110.
QKPDFDropTargetDeclarativeView::Arrangement QKPDFDropTargetDeclarativeView::arrangement() const
{
    Arrangement parts;
    const int side = m_isLocked ? 80 : 100;
    parts.text.text = text();
    parts.text.font = font();
    parts.text.font.setPixelSize(textSize);
    parts.text.wraps = true;
    const QRect textRoom = rect().adjusted(24, 0, -24, 0);
    // Measured with the same wrapping and alignment that paintEvent draws with; otherwise wrapped
    // lines could need more height than the text's room has.
    const QRect textBox = parts.text.text.isEmpty()
        ? QRect()
        : QFontMetrics(parts.text.font)
              .boundingRect(textRoom, Qt::AlignHCenter | Qt::TextWordWrap, parts.text.text);
    const int height = side + (parts.text.text.isEmpty() ? 0 : spacing + textBox.height());
    const int top = (this->height() - height) / 2;
    parts.picture = QRect((width() - side) / 2, top, side, side);
    parts.text.room
        = QRect(textRoom.left(), top + side + spacing, textRoom.width(), textBox.height());
    return parts;
}

QList<PaintedText> QKPDFDropTargetDeclarativeView::paintedTexts() const
{
    const Arrangement parts = arrangement();
    if (parts.text.text.isEmpty())
        return {};
    return {parts.text};
}

void QKPDFDropTargetDeclarativeView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Arrangement parts = arrangement();
    const QColor ink = m_isLocked ? palette().color(QPalette::PlaceholderText)
                                  : palette().color(QPalette::WindowText);
    const QPixmap picture = pdfSymbolPixmap(m_isLocked ? QStringLiteral("lock.fill")
                                                       : QStringLiteral("DropIconTemplate"),
                                            parts.picture.width(), ink, devicePixelRatioF());
    painter.setOpacity(0.5);
    painter.drawPixmap(parts.picture, picture);
    if (parts.text.text.isEmpty())
        return;
    // The picture's half opacity would otherwise carry over to the text.
    painter.setOpacity(1);
    painter.setFont(parts.text.font);
    painter.setPen(QColor::fromRgbF(0.498f, 0.498f, 0.498f, 1.0f));
    painter.drawText(parts.text.room, Qt::AlignHCenter | Qt::TextWordWrap, parts.text.text);
}
