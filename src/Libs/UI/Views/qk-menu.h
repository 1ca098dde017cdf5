#pragma once

#include <QMenu>

// A menu that translates itself once its layout has been loaded.
class QKMenu : public QMenu
{
    Q_OBJECT
public:
    using QMenu::QMenu;
    void awakeFromLayout();
};
