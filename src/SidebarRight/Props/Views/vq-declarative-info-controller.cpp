/*
 * Hosts one content widget, built by the subclass for the shown document, in a hosting view that
 * is made once. Setting a represented object makes that view with its first content or, if it
 * exists, swaps the content; reloadContent() swaps it for the same document. Each swap is followed
 * by updateViewSize(), which fits the container to the new content.
 */
#include "SidebarRight/Props/Views/vq-declarative-info-controller.h"

#include "Database/Schema/document-schema.h"
#include "Libs/LoggingCommon/logger.h"

#include <QVBoxLayout>

void VqDeclarativeInfoController::buildView(QWidget *view, QVBoxLayout *column)
{
    view->resize(318, 0);
    column->setContentsMargins(0, 0, 0, 0);
}

void VqDeclarativeInfoController::setRepresentedObject(const QVariant &value)
{
    QKInfoField::setRepresentedObject(value);
    const auto shown = document();
    if (!shown)
        return;
    if (m_hostingView) {
        setContent(createDeclarativeView(shown));
        updateViewSize();
    } else {
        setupDeclarativeView();
    }
}

void VqDeclarativeInfoController::setupDeclarativeView()
{
    if (m_hostingView)
        return;
    const auto shown = document();
    if (!shown) {
        vqLog().debug(QStringLiteral("\u26a0\ufe0f %1: representedObject is nil or not a "
                                     "DocumentSchema")
                          .arg(QString::fromLatin1(metaObject()->className())));
        return;
    }
    QWidget *container = view();
    auto *hosting = new QWidget(container);
    hosting->setObjectName(QStringLiteral("hostingView"));
    auto *layout = new QVBoxLayout(hosting);
    layout->setContentsMargins(20, 0, 20, 0);
    layout->setSpacing(0);
    static_cast<QVBoxLayout *>(container->layout())->addWidget(hosting);
    // Must be set before setContent(), which returns early without a hosting view and would leave
    // the new content out of the layout.
    m_hostingView = hosting;
    setContent(createDeclarativeView(shown));
    updateViewSize();
}

void VqDeclarativeInfoController::setContent(QWidget *content)
{
    if (!m_hostingView)
        return;
    // Deleting at once takes the old content out of the layout before the new one is added and
    // measured.
    delete m_content.data();
    m_content = content;
    if (content)
        m_hostingView->layout()->addWidget(content);
}

void VqDeclarativeInfoController::reloadContent()
{
    if (const auto shown = document(); shown && m_hostingView) {
        setContent(createDeclarativeView(shown));
        updateViewSize();
    }
}

void VqDeclarativeInfoController::updateViewSize()
{
    if (!m_hostingView)
        return;
    QWidget *container = view();
    QLayout *layout = m_hostingView->layout();
    // Brings the layout up to date, so that the height below counts content added just before.
    layout->activate();
    const int width = std::max(container->width(), 1);
    // Wrapping content is measured at the present width, taken as at least 1 for a container that
    // has none yet.
    const int height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width)
                                                   : layout->totalSizeHint().height();
    container->resize(container->width(), height);
}
