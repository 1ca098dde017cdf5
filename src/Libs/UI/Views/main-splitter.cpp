#include "Libs/UI/Views/main-splitter.h"

#include <QSplitter>

QSplitter *vqMakeMainSplitter(QWidget *parent)
{
    auto *splitter = new QSplitter(Qt::Horizontal, parent);
    splitter->setObjectName(QStringLiteral("mainSplit"));
    splitter->setChildrenCollapsible(false);
    splitter->setHandleWidth(1);
    splitter->setStyleSheet(
        QStringLiteral("QSplitter::handle { background-color: palette(mid); }"));
    return splitter;
}
