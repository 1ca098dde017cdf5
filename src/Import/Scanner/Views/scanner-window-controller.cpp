/*
 * Wraps a QebScanViewController in a top-level window and guards its closing. The constructor
 * builds the widgets and installs this object as the window's event filter, so a close request
 * reaches eventFilter, which asks windowShouldClose and, when the close goes ahead, drops the
 * delegate. The widgets are held through QPointer, so the methods test them before use and cope
 * with widgets that are already gone.
 */
#include "Import/Scanner/Views/scanner-window-controller.h"

#include "Import/Scanner/Views/qeb-scan-delegate.h"
#include "Import/Scanner/Views/qeb-scan-view-controller.h"
#include "Libs/Extensions/localization.h"
#include "Platform/Foundation/alert-presenter.h"

#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>

ScannerWindowController::ScannerWindowController(bool fileMode, QObject *parent) : QObject(parent)
{
    // Has no parent widget, because the controller's own parent is a plain QObject; the destructor
    // therefore deletes the window, and its child widgets with it.
    m_window = new QWidget(nullptr, Qt::Window);
    m_window->setObjectName(QStringLiteral("ScannerWindowController"));
    m_window->setWindowTitle(
        vqLocalized(QStringLiteral("scanner.title"), QStringLiteral("Scanner")));
    m_window->setMinimumSize(minimumWindowSize());
    m_window->resize(760, 480);
    auto *layout = new QVBoxLayout(m_window);
    m_scanViewController = new QebScanViewController(fileMode, m_window);
    layout->addWidget(m_scanViewController, 1);
    m_infoLabel = new QLabel(m_window);
    m_infoLabel->setObjectName(QStringLiteral("infoLabel"));
    m_infoLabel->setText(
        fileMode ? vqLocalized(
            QStringLiteral("scanner.info.files"),
            QStringLiteral("Each page is saved as a file, imported and then removed."))
                 : vqLocalized(
                     QStringLiteral("scanner.info"),
                     QStringLiteral("Each scanned page becomes a document of the open library.")));
    m_infoLabel->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(m_infoLabel);
    m_window->installEventFilter(this);
}

ScannerWindowController::~ScannerWindowController()
{
    // The QPointer is null when the window was already deleted elsewhere, which avoids a second
    // delete.
    if (m_window) {
        m_window->removeEventFilter(this);
        delete m_window.data();
    }
}

bool ScannerWindowController::isFileMode() const
{
    return m_scanViewController && m_scanViewController->isFileMode();
}

void ScannerWindowController::setDelegate(QebScanDelegate *delegate)
{
    if (m_scanViewController)
        m_scanViewController->setDelegate(delegate);
}

QebScanDelegate *ScannerWindowController::delegate() const
{
    return m_scanViewController ? m_scanViewController->delegate() : nullptr;
}

void ScannerWindowController::showWindow()
{
    if (!m_window)
        return;
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    if (m_scanViewController)
        m_scanViewController->refreshDevices();
}

bool ScannerWindowController::windowShouldClose()
{
    if (!m_scanViewController || !m_scanViewController->busy())
        return true;
    const std::shared_ptr<platform::AlertPresenter> presenter = platform::alertPresenter();
    // Without a presenter nobody can be asked, which counts as a refusal: the scan goes on and the
    // window stays.
    const bool interrupt = presenter
        && presenter->confirm(
            vqLocalized(QStringLiteral("Scanner busy")),
            vqLocalized(QStringLiteral("Interrupt the current scanner task and close window?")),
            vqLocalized(QStringLiteral("OK")), vqLocalized(QStringLiteral("Cancel")));
    if (!interrupt)
        return false;
    m_scanViewController->cancel();
    return true;
}

bool ScannerWindowController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Close) {
        if (!windowShouldClose()) {
            // A close event starts out accepted, so swallowing it is not enough; ignoring it is
            // what keeps the window open.
            event->ignore();
            return true;
        }
        // Closing hides the window without deleting it, so after a later showWindow the delegate
        // stays unset until setDelegate is called.
        if (m_scanViewController)
            m_scanViewController->setDelegate(nullptr);
    }
    return QObject::eventFilter(watched, event);
}
