/*
 * Passes the menu to vqLocalizeObject() once its layout is loaded.
 */
#include "Libs/UI/Views/qk-menu.h"

#include "Libs/UI/Views/ui-localize.h"

void QKMenu::awakeFromLayout()
{
    vqLocalizeObject(this);
}
