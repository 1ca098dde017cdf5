#include "Library/Views/overlay-style.h"

#include "Libs/Extensions/help-link.h"

#include <QVBoxLayout>

QLabel *vqOverlayLabel(const QString &text, OverlayText role, bool secondary, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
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

QVBoxLayout *vqOverlayColumn(QWidget *parent, int spacing, int margin)
{
    auto *column = new QVBoxLayout(parent);
    column->setSpacing(spacing);
    column->setContentsMargins(margin, margin, margin, margin);
    column->setAlignment(Qt::AlignCenter);
    return column;
}

QString vqOverlayHelpLink(const QString &anchor, const QString &text)
{
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(vqHelpLink(anchor), text.toHtmlEscaped());
}
