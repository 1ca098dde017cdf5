/*
 * Ties a label's raised look to its layout keys. Loading a layout and setValueForKey() go through
 * one shared key table, which ends in setRaised().
 */
#include "Libs/UI/Views/qk-label.h"

#include "Libs/UI/layout-key-table.h"

#include <QGraphicsDropShadowEffect>

namespace {
const LayoutKeyTable<QKLabel> &labelKeys()
{
    // Built on the first call and shared by every label; either name leads to the same setter.
    static const LayoutKeyTable<QKLabel> keys {
        {{QStringLiteral("shadow"), QStringLiteral("raised")},
         [](QKLabel &label, const QVariant &value) { label.setRaised(value.toBool()); }},
    };
    return keys;
}
} // namespace

QKLabel::QKLabel(QWidget *parent) : QKLabel(QString(), parent) { }

QKLabel::QKLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void QKLabel::awakeFromLayout()
{
    labelKeys().applyProperties(*this, *this);
}

bool QKLabel::setValueForKey(const QString &key, const QVariant &value)
{
    return labelKeys().apply(*this, key, value);
}

void QKLabel::setRaised(bool raised)
{
    m_raised = raised;
    if (!raised) {
        // Setting null also deletes the effect installed before.
        setGraphicsEffect(nullptr);
        return;
    }
    // Embossed: a light copy one pixel below the text.
    auto *emboss = new QGraphicsDropShadowEffect(this);
    emboss->setBlurRadius(0);
    emboss->setOffset(0, 1);
    emboss->setColor(QColor(255, 255, 255, 160));
    // The label owns the effect and deletes the previous one, so repeated calls leave just one.
    setGraphicsEffect(emboss);
}
