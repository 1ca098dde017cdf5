/*
 * Describes the two settings panes for the window that lists them. Titles and icons are resolved
 * when a description is requested, while a pane's widget is built only when its makeContent runs.
 */
#include "Settings/UserDefaults/Views/settings-pane-item.h"

#include "Platform/QebKit/qeb-localize.h"
#include "Settings/UserDefaults/Views/general-screen.h"
#include "Settings/UserDefaults/Views/ocr-screen.h"

namespace {

SettingsPaneItem item(const char *identifier, const char *titleKey,
                      std::initializer_list<const char *> themeIcons,
                      std::function<QWidget *()> make)
{
    QIcon image;
    // The first icon the theme has wins; with none, the image stays null.
    for (const char *name : themeIcons) {
        image = QIcon::fromTheme(QString::fromLatin1(name));
        if (!image.isNull())
            break;
    }
    const QString key = QString::fromLatin1(titleKey);
    const QString title = platform::lc(key);
    // A title equal to its key counts as untranslated and gives no description.
    return SettingsPaneItem {QString::fromLatin1(identifier), title, image,
                             title == key ? QString() : title, std::move(make)};
}

} // namespace

SettingsPaneItem generalPaneItem()
{
    return item("general", "g.general", {"preferences-system", "preferences-other"},
                [] { return new GeneralScreen; });
}

SettingsPaneItem ocrPaneItem()
{
    return item("ocr", "g.ocr", {"scanner", "document-scan", "edit-find"},
                [] { return new OcrScreen; });
}
