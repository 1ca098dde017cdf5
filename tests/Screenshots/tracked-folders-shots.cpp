// The watched-folders tab of the library settings, with three folders of this machine.
#include "Database/Schema/source-schema.h"
#include "Library/library-test-support.h"
#include "Platform/Store/managed-object-context.h"
#include "Settings/Library/Views/qk-settings-tracked-folders.h"
#include "Settings/UserDefaults/device-id.h"
#include "screenshot-registry.h"
#include "shot-library.h"

#include <QDir>
#include <QFile>
#include <QVBoxLayout>

namespace {

// The static is filled on the first call and reused for every theme and size, so the folders and
// records are made once. The result is null when the library did not open.
std::shared_ptr<QKFolvaraLibrary> libraryWithFolders()
{
    static screenshots::ShotLibrary<> shots([](const auto &library, auto &) {
        // The folders live under a temporary folder, so the picture neither needs nor touches the
        // user's own: "/Scans/Inbox" becomes a path below it.
        const QString home = testenv::makeTempFolder(QStringLiteral("shots"));
        const struct
        {
            const char *title;
            const char *folder;
            bool hasFile;
            bool deleteAfterImport;
        } folders[] = {
            {"Scanner inbox", "/Scans/Inbox", false, true},
            {"Downloads", "/Downloads", true, false},
            {"Receipts 2024", "/Documents/Receipts/2024", true, false},
        };
        for (const auto &entry : folders) {
            const QString path = home + QString::fromUtf8(entry.folder);
            // Creates the missing parents too, as "/Documents/Receipts/2024" needs.
            QDir().mkpath(path);
            // Opening for writing creates an empty file, and the temporary QFile closes it at the
            // end of the statement. The scanner inbox gets none, so the list has both an empty
            // folder and folders with a file.
            if (entry.hasFile)
                QFile(path + QStringLiteral("/invoice.pdf")).open(QIODevice::WriteOnly);
            auto source = vqInsertRecord<SourceSchema>(*library->mainContext(), {},
                                                       QString::fromUtf8(entry.title));
            // Ties the record to this device, so that it counts as one of this machine's folders.
            source->setDid(vqDeviceId());
            source->setFolderPath(path);
            source->setMode(2);
            source->setDeleteAfterImport(entry.deleteAfterImport);
        }
        library->mainContext()->save();
    });
    return shots.library();
}

const screenshots::Registration trackedFoldersShot {{
    QStringLiteral("settings-tracked-folders"),
    [] {
        auto window = std::make_unique<QWidget>();
        window->setWindowTitle(QStringLiteral("Watched Folders"));
        auto *pane = new QKSettingsTrackedFolders(libraryWithFolders(), window.get());
        auto *layout = new QVBoxLayout(window.get());
        // The window owns the pane through the parent given above; only the pane's view goes into
        // the layout.
        layout->addWidget(pane->view());
        window->resize(640, 420);
        return window;
    },
}};

} // namespace
