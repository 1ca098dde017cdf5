/*
 * Joins the scanner's window controller to the application delegate: the delegate's calls show or
 * close the window, and scanned PNG data comes back through the scan delegate interface and is
 * passed on.
 */
#include "App/Views/app-scanner-window.h"

#include "Import/Scanner/Views/qeb-scan-delegate.h"
#include "Import/Scanner/Views/scanner-window-controller.h"

#include <QPointer>

namespace {

class AppScannerWindow final : public CocoaAppDelegate::ScannerWindow, public QebScanDelegate
{
public:
    AppScannerWindow(CocoaAppDelegate &delegate, bool showFileType)
        : m_delegate(&delegate),
          m_controller(std::make_unique<ScannerWindowController>(showFileType))
    {
        m_controller->setDelegate(this);
    }
    // Detached before the members are destroyed, so the controller cannot call back into a
    // half-destroyed object.
    ~AppScannerWindow() override { m_controller->setDelegate(nullptr); }

    void showWindow() override { m_controller->showWindow(); }
    void closeWindow() override
    {
        if (m_controller->window())
            m_controller->window()->close();
    }
    void handleScanData(const QByteArray &png) override
    {
        // Null once the application delegate is gone; the scan is then dropped.
        if (m_delegate)
            m_delegate->handleScanData(png);
    }

private:
    QPointer<CocoaAppDelegate> m_delegate;
    std::unique_ptr<ScannerWindowController> m_controller;
};

} // namespace

std::unique_ptr<CocoaAppDelegate::ScannerWindow> makeAppScannerWindow(CocoaAppDelegate &delegate,
                                                                      bool showFileType)
{
    return std::make_unique<AppScannerWindow>(delegate, showFileType);
}
