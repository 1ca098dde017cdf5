/*
 * Lays out a wrapped warning above a centred red button and runs the given callback when that
 * button is clicked.
 */
#include "SidebarRight/Views/qk-unlock-popover-view.h"

#include "Libs/Extensions/localization.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QKUnlockPopoverView::QKUnlockPopoverView(std::function<void()> onUnlock, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("unlockPopover"));
    // The width is fixed, so a longer translation of the warning wraps and makes the popover
    // taller, not wider.
    setFixedWidth(280);
    auto *stack = new QVBoxLayout(this);
    stack->setSpacing(12);
    auto *warning = new QLabel(vqLocalized(QStringLiteral("gobd.unlockWarningMessage")), this);
    warning->setWordWrap(true);
    warning->setForegroundRole(QPalette::PlaceholderText);
    stack->addWidget(warning);
    auto *row = new QHBoxLayout;
    row->addStretch();
    m_unlock = new QPushButton(vqLocalized(QStringLiteral("gobd.unlockButton")), this);
    m_unlock->setObjectName(QStringLiteral("confirmUnlockButton"));
    m_unlock->setDefault(true);
    m_unlock->setStyleSheet(QStringLiteral(
        "QPushButton { background: #d93025; color: white; border-radius: 5px; padding: 4px 14px; }"
        "QPushButton:pressed { background: #b3261e; }"));
    row->addWidget(m_unlock);
    row->addStretch();
    stack->addLayout(row);
    // The callback must not be empty, since calling an empty std::function throws. Closing the
    // popover isn't done here.
    connect(m_unlock, &QPushButton::clicked, this, std::move(onUnlock));
}
