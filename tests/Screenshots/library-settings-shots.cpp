// The library settings as the library window shows them: the general and properties tabs of a
// library with three tax rates and a warning in its log.
#include "Database/Schema/settings-schema.h"
#include "Library/library-test-support.h"
#include "Libs/LoggingCommon/user-log-store.h"
#include "Platform/Store/managed-object-context.h"
#include "Settings/Library/Token/default-templates.h"
#include "Settings/Library/Views/library-settings-view.h"
#include "screenshot-registry.h"
#include "shot-library.h"

namespace {

// Shows the library settings once for each registered tab, all on the same sample library. Each
// registration calls `settingsOn`, which makes a new view, while `settingsLibrary` hands out one
// library that is built on first use and then shared. A change made to that library for one tab
// would therefore show in the others too.
std::shared_ptr<QKFolvaraLibrary> settingsLibrary()
{
    // A function-local static is built once, on the first call, so the setup is not repeated for
    // later tabs.
    static screenshots::ShotLibrary<> shots([](const auto &library, auto &) {
        auto settings = SettingsSchema::vqSingleton(*library->mainContext());
        settings->vqSetTaxRatesList(
            {{QStringLiteral("19"), {19}}, {QStringLiteral("7"), {7}}, {QStringLiteral("0"), {0}}});
        settings->setSCurrency(QStringLiteral("EUR"));
        vqSetDefaultTemplates(*settings);
        // Saved after the rates, the currency and the templates are all set, so one save covers
        // them.
        library->mainContext()->save();
        // Gives the log tab an entry to show.
        library->userLog().warn(QStringLiteral("Exchange rates could not be loaded"));
    });
    return shots.library();
}

std::unique_ptr<QWidget> settingsOn(LibrarySettingsTab tab)
{
    auto view = std::make_unique<LibrarySettingsView>(settingsLibrary());
    view->setWindowTitle(QStringLiteral("Library Settings"));
    // The tab is chosen on the finished view, before it is handed over for its picture.
    view->selectTab(tab);
    view->setMinimumSize(640, 480);
    return view;
}

// The view is made inside the lambda, so registering at program start opens no library.
const screenshots::Registration generalTab {{
    QStringLiteral("settings-general"),
    [] { return settingsOn(LibrarySettingsTab::general); },
}};

const screenshots::Registration propertiesTab {{
    QStringLiteral("settings-properties"),
    [] { return settingsOn(LibrarySettingsTab::properties); },
}};

const screenshots::Registration bankingTab {{
    QStringLiteral("settings-banking"),
    [] { return settingsOn(LibrarySettingsTab::banking); },
}};

const screenshots::Registration foldersTab {{
    QStringLiteral("settings-folders"),
    [] { return settingsOn(LibrarySettingsTab::observedFolders); },
}};

const screenshots::Registration templatesTab {{
    QStringLiteral("settings-templates"),
    [] { return settingsOn(LibrarySettingsTab::templates); },
}};

const screenshots::Registration logTab {{
    QStringLiteral("settings-log-tab"),
    [] { return settingsOn(LibrarySettingsTab::log); },
}};

} // namespace
