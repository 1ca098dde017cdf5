#include "Libs/UI/Views/qk-segmented-control.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QToolButton>

QKSegmentedControl::QKSegmentedControl(const QStringList &titles, QWidget *parent)
    : QWidget(parent), m_group(new QButtonGroup(this))
{
    setFocusPolicy(Qt::StrongFocus);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < titles.size(); ++i) {
        auto *segment = new QToolButton(this);
        // A title is shown as it is: "&" marks no mnemonic here.
        segment->setText(QString(titles.at(i)).replace(QLatin1Char('&'), QStringLiteral("&&")));
        segment->setCheckable(true);
        segment->setAutoRaise(false);
        // The control takes the focus as a whole; a segment is chosen by click or arrows.
        segment->setFocusPolicy(Qt::NoFocus);
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        m_group->addButton(segment, i);
        layout->addWidget(segment);
    }
    m_group->setExclusive(true);
    // The chosen segment on the accent colour, so that it reads in the dark theme too.
    setStyleSheet(QStringLiteral(
        "QToolButton { border: 1px solid palette(mid); background: palette(button);"
        " padding: 3px 10px; }"
        "QToolButton:checked { background: palette(highlight); color: palette(highlighted-text);"
        " border-color: palette(highlight); }"
        // Locked: flat on the window, the chosen segment on the mid tone, and the titles in
        // the full text colour, so that the kind still reads while it cannot be changed.
        "QToolButton:disabled { background: palette(window); color: palette(window-text); }"
        "QToolButton:disabled:checked { background: palette(mid); border-color: palette(mid); }"));
    if (auto *first = m_group->button(0))
        first->setChecked(true);
    connect(m_group, &QButtonGroup::idClicked, this, [this](int index) {
        setSelectedIndex(index);
        Q_EMIT segmentActivated(index);
    });
}

void QKSegmentedControl::setSelectedIndex(int index)
{
    auto *segment = m_group->button(index);
    if (!segment)
        return;
    segment->setChecked(true);
    if (index == m_selected)
        return;
    m_selected = index;
    Q_EMIT selectedIndexChanged(index);
}

int QKSegmentedControl::count() const
{
    return int(m_group->buttons().size());
}

QString QKSegmentedControl::titleAt(int index) const
{
    auto *segment = m_group->button(index);
    return segment ? segment->text().replace(QStringLiteral("&&"), QStringLiteral("&")) : QString();
}

void QKSegmentedControl::keyPressEvent(QKeyEvent *event)
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
        const int step = (event->key() == Qt::Key_Right) != rtl ? 1 : -1;
        const int index = m_selected + step;
        if (index >= 0 && index < count()) {
            setSelectedIndex(index);
            Q_EMIT segmentActivated(index);
        }
        return;
    }
    QWidget::keyPressEvent(event);
}
