/*
 * Turns the controller's library into its settings view, or into an empty widget without one.
 */
#include "Settings/Library/Views/library-settings-view-controller.h"

#include "Settings/Library/Views/library-settings-view.h"

QWidget *LibrarySettingsViewController::loadView()
{
    if (const auto shown = library())
        return new LibrarySettingsView(shown);
    return new QWidget;
}
