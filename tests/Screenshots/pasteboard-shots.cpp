// The library window with its import menu open, and the scanner window with the test
// backend's scanner chosen.
#include "Import/Scanner/Views/qeb-scan-view-controller.h"
#include "Import/Scanner/Views/scanner-window-controller.h"
#include "Library/Views/qk-folvara-window-controller.h"
#include "Library/qk-folvara-library.h"
#include "Platform/Scan/scanner-device.h"
#include "library-window-host.h"
#include "screenshot-registry.h"
#include "support/test-environment.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The loaded window with the import menu drawn open below the toolbar's import button: a
// popup menu is a window of its own, so here it is laid into the picture as a child.
class ImportMenuShot : public screenshots::LibraryWindowHost
{
public:
    ImportMenuShot() : LibraryWindowHost(State::loaded)
    {
        m_menu = controller()->importMenu();
        m_menu->setParent(this, Qt::Widget);
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        LibraryWindowHost::showEvent(event);
        placeMenu();
    }
    void resizeEvent(QResizeEvent *event) override
    {
        LibraryWindowHost::resizeEvent(event);
        placeMenu();
    }

private:
    void placeMenu()
    {
        QToolButton *button = nullptr;
        for (auto *candidate : controller()->toolbar()->findChildren<QToolButton *>()) {
            if (candidate->defaultAction()
                && candidate->defaultAction()->objectName() == u"importButton")
                button = candidate;
        }
        const QPoint at = button ? button->mapTo(this, QPoint(0, button->height())) : QPoint(8, 40);
        m_menu->adjustSize();
        m_menu->move(at);
        m_menu->show();
        m_menu->raise();
    }

    QMenu *m_menu;
};

const screenshots::Registration importMenuShot {{
    QStringLiteral("library-window-import-menu"),
    [] { return std::make_unique<ImportMenuShot>(); },
}};

// The scanner window on the test backend: its two virtual scanners listed, the first chosen.
class ScannerShot : public QWidget
{
public:
    ScannerShot() : m_controller(false)
    {
        static const QString config = [] {
            const QString folder = testenv::makeTempFolder(QStringLiteral("sane"));
            QFile file(QDir(folder).filePath(QStringLiteral("dll.conf")));
            file.open(QIODevice::WriteOnly);
            file.write("test\n");
            return folder;
        }();
        qputenv("SANE_CONFIG_DIR", config.toUtf8());
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        QWidget *window = m_controller.window();
        window->setParent(this, Qt::Widget);
        layout->addWidget(window);
        setMinimumSize(ScannerWindowController::minimumWindowSize());
        resize(ScannerWindowController::minimumWindowSize());
        setWindowTitle(window->windowTitle());
        QebScanViewController *pane = m_controller.scanViewController();
        pane->showDevices(platform::scannerDevices());
        pane->selectDevice(0);
        auto *mode = pane->findChild<QComboBox *>(QStringLiteral("mode"));
        for (int n = 0; n < 400 && mode->count() == 0; ++n)
            QTest::qWait(5);
    }

private:
    ScannerWindowController m_controller;
};

const screenshots::Registration scannerShot {{
    QStringLiteral("scanner-window"),
    [] { return std::make_unique<ScannerShot>(); },
    {ScannerWindowController::minimumWindowSize(), QSize(960, 600)},
}};

} // namespace
