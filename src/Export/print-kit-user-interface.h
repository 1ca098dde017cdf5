#pragma once

#include "Platform/Foundation/installed-service.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

// The print kit's small window while printing and saving wait or run: a progress bar and a
// cancel button. Main thread.
class PrintKitBusyWindow
{
public:
    virtual ~PrintKitBusyWindow() = default;
    virtual void show() = 0;
    virtual void orderOut() = 0;
    // Determinate from here on: `value` of `maximum` pages done.
    virtual void setProgress(int maximum, int value) = 0;
};

// One paper as a printer reports it; a size dimension that cannot be had is 0 or less.
struct PrinterPaperInfo
{
    QString identifier;
    QString displayName;
    QSizeF size; // points
};

// A PDF to print through the platform's print panel.
struct PDFPrintJob
{
    QByteArray pdf;
    QSizeF paperSize; // points, as the pages were laid out
    bool landscape = false;
    bool scaleToFit = false; // false: the pages at their own size
    QString jobTitle;
    QObject *window = nullptr; // the panel is a sheet on it; none: a window of its own
    // Called once, after the panel ended (printed or cancelled).
    std::function<void(bool printed)> done;
};

// What the print kit asks of the interface, which folvara_ui installs at start-up and tests
// replace with a recorder: the busy window, the print panel and the printers' paper lists.
// Without one the kit runs headless: no window, nothing printed. Main thread.
class PrintKitUserInterface
{
public:
    virtual ~PrintKitUserInterface() = default;

    // `cancel` is what the window's cancel button does.
    virtual std::unique_ptr<PrintKitBusyWindow> makeBusyWindow(std::function<void()> cancel) = 0;
    virtual void printPDF(PDFPrintJob job) = 0;
    // A save panel for a PDF on `window` offering `defaultName`; `finished` is called once,
    // with the chosen URL, or none when the user cancelled.
    virtual void showSavePDFPanel(QObject *window, const QString &defaultName,
                                  std::function<void(const std::optional<QUrl> &)> finished)
        = 0;
    // The local printers' names; none when the list cannot be made.
    virtual std::optional<QStringList> printerNames() const { return QStringList(); }
    // The papers of a printer; none when its list cannot be had.
    virtual std::optional<QList<PrinterPaperInfo>> printerPapers(const QString &) const
    {
        return std::nullopt;
    }
};

platform::InstalledService<PrintKitUserInterface> &printKitUserInterface();
