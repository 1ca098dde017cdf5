/*
 * Supplies the parts that overlays are assembled from: text labels sized by role, symbols painted
 * into pixmaps, a centred column layout and a rich-text link. The functions share no state, and
 * only vqOverlayParagraph builds on another, narrowing the label it gets from vqOverlayLabel. A
 * widget made here belongs to the parent passed in; without one, the caller has to place it under
 * a parent or delete it.
 */
#include "Library/Views/overlay-style.h"

#include "Libs/Extensions/help-link.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

QLabel *vqOverlayLabel(const QString &text, OverlayText role, bool secondary, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    // pointSizeF() is not positive for a font sized in pixels; 10 then serves as the base. From a
    // base of 10, a title gets 16 points, a subtitle 12 and a caption 9, while body text keeps the
    // font as it is.
    const qreal base = font.pointSizeF() > 0 ? font.pointSizeF() : 10;
    switch (role) {
    case OverlayText::title:
        font.setPointSizeF(base * 1.6);
        font.setBold(true);
        break;
    case OverlayText::subtitle:
        font.setPointSizeF(base * 1.2);
        break;
    case OverlayText::body:
        break;
    case OverlayText::caption:
        font.setPointSizeF(base * 0.9);
        break;
    }
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    if (secondary) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
        label->setPalette(palette);
    }
    return label;
}

QLabel *vqOverlayParagraph(const QString &text, OverlayText role, int width, QWidget *parent)
{
    QLabel *label = vqOverlayLabel(text, role, true, parent);
    // A wrapped label asks for little width; it gets the width its text would fill.
    const int natural = label->fontMetrics().horizontalAdvance(text) + 8;
    // With a limit of 400, a text that needs 300 pixels gets a width of 308 and one that needs 900
    // gets 400 and wraps. The measure uses the label's own font, so the role has to be applied
    // first.
    label->setFixedWidth(qMin(width, natural));
    return label;
}

QLabel *vqOverlaySymbol(OverlaySymbol symbol, int size, const QColor &color, QWidget *parent)
{
    const qreal ratio = parent ? parent->devicePixelRatioF() : 1.0;
    // At a ratio of 2, a symbol of size 48 gets 96 by 96 device pixels. Setting the ratio on the
    // pixmap lets the painting below go on in units of 0 to 48.
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's content is undefined until it is filled.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    const qreal line = s / 12.0;
    painter.setPen(QPen(color, line, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    switch (symbol) {
    case OverlaySymbol::lock: {
        // Angles count in sixteenths of a degree, so this is the upper half of the ellipse. Its
        // ends lie at the box's middle, 0.1 + 0.225 = 0.325, where the two straight legs take over
        // down to the body at 0.45.
        painter.drawArc(QRectF(s * 0.3, s * 0.1, s * 0.4, s * 0.45), 0, 180 * 16);
        painter.drawLine(QPointF(s * 0.3, s * 0.325), QPointF(s * 0.3, s * 0.45));
        painter.drawLine(QPointF(s * 0.7, s * 0.325), QPointF(s * 0.7, s * 0.45));
        painter.setBrush(color);
        painter.drawRoundedRect(QRectF(s * 0.2, s * 0.45, s * 0.6, s * 0.45), s * 0.06, s * 0.06);
        break;
    }
    case OverlaySymbol::cloudDownload:
    case OverlaySymbol::cloudFailed: {
        // The outline of two circles on a rounded base, the arrow or the mark through it.
        const auto circle = [](const QRectF &box) {
            QPainterPath path;
            path.addEllipse(box);
            return path;
        };
        QPainterPath base;
        base.addRoundedRect(QRectF(s * 0.1, s * 0.36, s * 0.8, s * 0.26), s * 0.13, s * 0.13);
        // United into one path, the shapes show only their common outline; drawn one by one, their
        // edges would cross inside the cloud.
        const QPainterPath cloud
            = base.united(circle(QRectF(s * 0.18, s * 0.26, s * 0.3, s * 0.3)))
                  .united(circle(QRectF(s * 0.34, s * 0.1, s * 0.38, s * 0.38)));
        painter.drawPath(cloud);
        if (symbol == OverlaySymbol::cloudFailed) {
            painter.drawLine(QPointF(s * 0.5, s * 0.66), QPointF(s * 0.5, s * 0.82));
            // Set only after the cloud is drawn, because a brush would fill the cloud's path as
            // well; here it fills just the dot.
            painter.setBrush(color);
            painter.drawEllipse(QPointF(s * 0.5, s * 0.92), s * 0.035, s * 0.035);
            break;
        }
        painter.drawLine(QPointF(s * 0.5, s * 0.4), QPointF(s * 0.5, s * 0.92));
        painter.drawLine(QPointF(s * 0.38, s * 0.8), QPointF(s * 0.5, s * 0.92));
        painter.drawLine(QPointF(s * 0.62, s * 0.8), QPointF(s * 0.5, s * 0.92));
        break;
    }
    }
    // Painting has to end before the label takes the pixmap, which the painter would otherwise
    // still be using.
    painter.end();
    auto *label = new QLabel(parent);
    label->setPixmap(pixmap);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QVBoxLayout *vqOverlayColumn(QWidget *parent, int spacing, int margin)
{
    // Given a parent, the constructor also installs the layout on it, so the parent must not have
    // a layout yet.
    auto *column = new QVBoxLayout(parent);
    column->setSpacing(spacing);
    column->setContentsMargins(margin, margin, margin, margin);
    column->setAlignment(Qt::AlignCenter);
    return column;
}

QString vqOverlayHelpLink(const QString &anchor, const QString &text)
{
    // Both arguments go in with one call, so a "%1" or "%2" inside the text is not replaced. The
    // text is escaped because the result is read as markup.
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(vqHelpLink(anchor), text.toHtmlEscaped());
}
