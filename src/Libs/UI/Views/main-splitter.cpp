/*
 * Creates horizontal splitters with one shared divider look, and sets a content pane's least width
 * through its box layout.
 */
#include "Libs/UI/Views/main-splitter.h"

#include "Libs/LoggingCommon/logger.h"

#include <QSplitter>
#include <QVBoxLayout>

QSplitter *vqMakeMainSplitter(QWidget *parent)
{
    QSplitter *splitter = vqMakeLineSplitter(parent);
    splitter->setObjectName(QStringLiteral("mainSplit"));
    return splitter;
}

QSplitter *vqMakeLineSplitter(QWidget *parent)
{
    auto *splitter = new QSplitter(Qt::Horizontal, parent);
    splitter->setChildrenCollapsible(false);
    splitter->setHandleWidth(1);
    // The colour comes from the palette, so the line follows a palette change.
    splitter->setStyleSheet(
        QStringLiteral("QSplitter::handle { background-color: palette(mid); }"));
    return splitter;
}

void vqSetMainContentLeastWidth(QWidget *content, int width)
{
    auto *box = qobject_cast<QVBoxLayout *>(content->layout());
    // Only a pane without a layout gets a new one; another kind of layout is kept and takes the
    // fallback below.
    if (!box && !content->layout()) {
        box = new QVBoxLayout(content);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(0);
    }
    if (!box) {
        vqLog().error(QStringLiteral("#ui the main content's layout is no vertical box"));
        content->setMinimumWidth(width);
        return;
    }
    // A strut of a vertical box is a least width that the box's items can exceed.
    box->addStrut(width);
}
