// The application's own windows: the library chooser and the library window in each state of
// its opening (loading, password with an error, download 1 of 3) and loaded.
#include "App/Views/qk-chooser-window.h"
#include "Library/Views/qk-folvara-window-controller.h"
#include "Library/Views/vq-icloud-download-view-controller.h"
#include "Library/Views/vq-unlock-view-controller.h"
#include "Library/qk-folvara-library.h"
#include "Libs/UI/Views/qk-window.h"
#include "Libs/UI/Views/vq-view.h"
#include "Tree/Views/qk-main-view-controller.h"
#include "screenshot-registry.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The shot holds the window's controller and its library: the window lies in a host that the
// program deletes, which takes the controller (and with it the window) along.
class WindowHost : public QWidget
{
public:
    WindowHost()
    {
        m_library = std::make_shared<QKFolvaraLibrary>();
        m_library->setFileURL(
            QUrl::fromLocalFile(QStringLiteral("/home/ada/Office.folvara-space")));
        m_controller = new QKFolvaraWindowController(m_library);
        m_controller->setParent(this);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        QKWindow *window = m_controller->window();
        window->setParent(this, Qt::Widget);
        layout->addWidget(window);
        setMinimumSize(QKFolvaraWindowController::minimumWindowSize());
        resize(1280, 800);
        setWindowTitle(window->windowTitle());
    }
    QKFolvaraWindowController *controller() const { return m_controller; }

private:
    std::shared_ptr<QKFolvaraLibrary> m_library;
    QKFolvaraWindowController *m_controller;
};

const screenshots::Registration chooserShot {{
    QStringLiteral("shell-chooser"),
    [] {
        QKChooserWindow::Actions actions;
        actions.recentDocuments = [] {
            QVariantList entries;
            for (const char *name : {"Office", "Household 2024", "Club Treasury"}) {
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

const screenshots::Registration loadingShot {{
    QStringLiteral("shell-window-loading"),
    [] { return std::make_unique<WindowHost>(); },
}};

const screenshots::Registration passwordShot {{
    QStringLiteral("shell-window-password-error"),
    [] {
        auto host = std::make_unique<WindowHost>();
        auto *unlock = new VqUnlockViewController;
        unlock->onUnlock = [](const QString &) { return false; };
        host->controller()->loadingOverlay()->setViewController(unlock);
        unlock->passwordField()->setText(QStringLiteral("guess"));
        unlock->submit();
        for (int n = 0; n < 200 && unlock->isUnlocking(); ++n)
            QTest::qWait(5);
        return host;
    },
}};

const screenshots::Registration downloadShot {{
    QStringLiteral("shell-window-download"),
    [] {
        auto host = std::make_unique<WindowHost>();
        auto *download = new VqICloudDownloadViewController;
        host->controller()->loadingOverlay()->setViewController(download);
        download->progress().setTotalFiles(3);
        download->progress().setDownloadedFiles(1);
        return host;
    },
}};

const screenshots::Registration loadedShot {{
    QStringLiteral("shell-window-loaded"),
    [] {
        QKFolvaraWindowController::setMainContentFactory(
            [](std::shared_ptr<QKFolvaraLibrary> library) -> VqViewControllerBase * {
                return new QKMainViewController(std::move(library));
            });
        auto host = std::make_unique<WindowHost>();
        host->controller()->finishLoading();
        return host;
    },
}};

} // namespace
