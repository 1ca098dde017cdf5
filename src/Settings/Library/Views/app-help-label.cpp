/*
 * Lays out a settings row from a help link and a control, and passes questions about the link's
 * address, label and hover state on to the link, which holds that state.
 */
#include "Settings/Library/Views/app-help-label.h"

#include "Libs/Extensions/help-link.h"
#include "Settings/Library/Views/app-help-link.h"

#include <QHBoxLayout>

AppHelpLabel::AppHelpLabel(const QString &label, const QString &anchor, QWidget *content,
                           QWidget *parent)
    : QWidget(parent), m_content(content)
{
    m_link = new AppHelpLink(label, QUrl(vqHelpLink(anchor)), {}, this);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_link, 0, Qt::AlignVCenter);
    // The stretch takes the spare width, so the link and the control sit at opposite ends of the
    // row.
    row->addStretch(1);
    // The control is optional; without one the row holds just the link.
    if (m_content) {
        m_content->setParent(this);
        row->addWidget(m_content, 0, Qt::AlignVCenter);
    }
}

const QUrl &AppHelpLabel::url() const
{
    return m_link->url();
}

QLabel *AppHelpLabel::linkLabel() const
{
    return m_link->textLabel();
}

bool AppHelpLabel::isHovering() const
{
    return m_link->isHovering();
}

double AppHelpLabel::symbolOpacity() const
{
    return m_link->symbolOpacity();
}
