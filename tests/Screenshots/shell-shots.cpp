// The application's own windows: the library chooser and the library window in each state of
// its opening (loading, password with an error, download 1 of 3) and loaded.
#include "App/Views/qk-chooser-window.h"
#include "Library/Views/qk-folvara-window-controller.h"
#include "Library/Views/vq-icloud-download-view-controller.h"
#include "Library/Views/vq-unlock-view-controller.h"
#include "Library/qk-folvara-library.h"
#include "Libs/UI/Views/vq-view.h"
#include "library-window-host.h"
#include "screenshot-registry.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QTest>
#include <QUrl>

namespace {

using screenshots::LibraryWindowHost;

// The chooser gets its entries through a callback, so the picture does not depend on which
// libraries were opened on this machine.
const screenshots::Registration chooserShot {{
    QStringLiteral("shell-chooser"),
    [] {
        QKChooserWindow::Actions actions;
        actions.recentDocuments = [] {
            QVariantList entries;
            for (const char *name : {"Office", "Household 2024", "Club Treasury"}) {
                // Only the text of the path is used: fileName() cuts "Office.folvara-space" out of
                // it without looking at the disk, so these folders need not exist.
                const QString path = QStringLiteral("/home/ada/Documents/")
                    + QString::fromLatin1(name) + QStringLiteral(".folvara-space");
                entries.append(QVariantMap {{QStringLiteral("title"), QFileInfo(path).fileName()},
                                            {QStringLiteral("path"), path},
                                            {QStringLiteral("url"), QUrl::fromLocalFile(path)}});
            }
            return entries;
        };
        return std::make_unique<QKChooserWindow>(actions);
    },
}};

// The host without an argument stands for the window still opening; the loaded state is asked for
// by name further down.
const screenshots::Registration loadingShot {{
    QStringLiteral("shell-window-loading"),
    [] { return std::make_unique<LibraryWindowHost>(); },
}};

// Reaches the error by a real attempt: the field is filled, submitted and refused. The text must
// be set before submit().
const screenshots::Registration passwordShot {{
    QStringLiteral("shell-window-password-error"),
    [] {
        auto host = std::make_unique<LibraryWindowHost>();
        auto *unlock = new VqUnlockViewController;
        // Refuses whatever is typed, so the attempt ends in the error state without a real
        // encrypted library.
        unlock->onUnlock = [](const QString &) { return false; };
        host->controller()->loadingOverlay()->setViewController(unlock);
        unlock->passwordField()->setText(QStringLiteral("guess"));
        unlock->submit();
        // Gives the attempt up to 200 × 5 ms, about one second, to finish. qWait runs the event
        // loop, which a plain sleep would not, so results delivered through events can arrive; the
        // limit keeps a stuck attempt from hanging the program.
        for (int n = 0; n < 200 && unlock->isUnlocking(); ++n)
            QTest::qWait(5);
        return host;
    },
}};

// The counts are set by hand, 1 of 3, so nothing is downloaded and the progress stays where the
// picture needs it.
const screenshots::Registration downloadShot {{
    QStringLiteral("shell-window-download"),
    [] {
        auto host = std::make_unique<LibraryWindowHost>();
        auto *download = new VqICloudDownloadViewController;
        host->controller()->loadingOverlay()->setViewController(download);
        download->progress().setTotalFiles(3);
        download->progress().setDownloadedFiles(1);
        return host;
    },
}};

// Same host as the loading shot, but past the opening.
const screenshots::Registration loadedShot {{
    QStringLiteral("shell-window-loaded"),
    [] { return std::make_unique<LibraryWindowHost>(LibraryWindowHost::State::loaded); },
}};

} // namespace
