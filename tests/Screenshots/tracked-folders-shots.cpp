// The watched-folders tab of the library settings, with three folders of this machine.
#include "Database/Schema/source-schema.h"
#include "Library/library-test-support.h"
#include "Platform/Store/managed-object-context.h"
#include "Settings/Library/Views/qk-settings-tracked-folders.h"
#include "Settings/UserDefaults/device-id.h"
#include "screenshot-registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QVBoxLayout>

namespace {

// One open library for all shots of the pane, closed while the application object still
// exists.
libtest::Shell *shotShell = nullptr;

std::shared_ptr<QKFolvaraLibrary> libraryWithFolders()
{
    static std::shared_ptr<QKFolvaraLibrary> library = [] {
        shotShell = new libtest::Shell;
        qAddPostRoutine([] {
            library.reset();
            delete std::exchange(shotShell, nullptr);
        });
        auto opened = shotShell->openReady(libtest::makeLibraryFolder());
        if (!opened)
            return opened;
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
            QDir().mkpath(path);
            if (entry.hasFile)
                QFile(path + QStringLiteral("/invoice.pdf")).open(QIODevice::WriteOnly);
            auto source = vqInsertRecord<SourceSchema>(*opened->mainContext(), {},
                                                       QString::fromUtf8(entry.title));
            source->setDid(vqDeviceId());
            source->setFolderPath(path);
            source->setMode(2);
            source->setDeleteAfterImport(entry.deleteAfterImport);
        }
        opened->mainContext()->save();
        return opened;
    }();
    return library;
}

const screenshots::Registration trackedFoldersShot {{
    QStringLiteral("settings-tracked-folders"),
    [] {
        auto window = std::make_unique<QWidget>();
        window->setWindowTitle(QStringLiteral("Watched Folders"));
        auto *pane = new QKSettingsTrackedFolders(libraryWithFolders(), window.get());
        auto *layout = new QVBoxLayout(window.get());
        layout->addWidget(pane->view());
        window->resize(640, 420);
        return window;
    },
}};

} // namespace
