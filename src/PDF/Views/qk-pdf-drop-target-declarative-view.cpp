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

void QKPDFDropTargetDeclarativeView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int side = m_isLocked ? 80 : 100;
    const QColor ink = m_isLocked ? palette().color(QPalette::PlaceholderText)
                                  : palette().color(QPalette::WindowText);
    const QPixmap picture = pdfSymbolPixmap(m_isLocked ? QStringLiteral("lock.fill")
                                                       : QStringLiteral("DropIconTemplate"),
                                            side, ink, devicePixelRatioF());

    QFont font = this->font();
    font.setPixelSize(textSize);
    const QString words = text();
    const QRect textRoom = rect().adjusted(24, 0, -24, 0);
    const QRect textBox = words.isEmpty()
        ? QRect()
        : QFontMetrics(font).boundingRect(textRoom, Qt::AlignHCenter | Qt::TextWordWrap, words);
    const int height = side + (words.isEmpty() ? 0 : spacing + textBox.height());
    const int top = (this->height() - height) / 2;

    painter.setOpacity(0.5);
    painter.drawPixmap(QRect((width() - side) / 2, top, side, side), picture);
    if (words.isEmpty())
        return;
    painter.setOpacity(1);
    painter.setFont(font);
    painter.setPen(QColor::fromRgbF(0.498f, 0.498f, 0.498f, 1.0f));
    painter.drawText(
        QRect(textRoom.left(), top + side + spacing, textRoom.width(), textBox.height()),
        Qt::AlignHCenter | Qt::TextWordWrap, words);
}
