/*
 * Stacks a help link as header above the section's content, with one flag deciding whether the
 * header shows the symbol and highlights.
 */
#include "Settings/Library/Views/app-help-section.h"

#include "Settings/Library/Views/app-help-link.h"

#include <QVBoxLayout>

AppHelpSection::AppHelpSection(const QString &label, const QUrl &url, QWidget *content,
                               bool hasSection, QWidget *parent)
    : QWidget(parent), m_content(content)
{
    m_header = new AppHelpLink(
        label, url, {.semibold = true, .showsSymbol = hasSection, .highlights = hasSection}, this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Left alignment keeps the header at its natural width, so the empty space beside the title
    // neither highlights nor reacts to clicks.
    column->addWidget(m_header, 0, Qt::AlignLeft);
    if (m_content) {
        m_content->setParent(this);
        column->addWidget(m_content);
    }
}
