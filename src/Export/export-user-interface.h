#pragma once

#include "Platform/Foundation/installed-service.h"

#include <QList>
#include <QObject>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QKFolvaraLibrary;

// What the export asks of the interface, which folvara_ui installs at start-up and tests
// replace with a recorder: the export dialog and the save panel as window-modal sheets, and the
// default printer's paper. Without one the export runs headless: no dialog or panel is shown
// (their completions are never called) and the paper follows the locale. Main thread.
class ExportUserInterface
{
public:
    virtual ~ExportUserInterface() = default;

    // Shows the export dialog of the library on `window` (a widget, or none); `done` is called
    // once, with true for Export and false for Cancel.
    virtual void showExportDialog(const std::shared_ptr<QKFolvaraLibrary> &library, QObject *window,
                                  std::function<void(bool exportChosen)> done)
        = 0;
    // Shows a save panel on `window` offering `defaultName`, limited to the file-name
    // extensions `extensions` ("zip"), or to folders when `folders` is set; `done` is called
    // with the chosen URL only when the user confirms.
    virtual void showSavePanel(QObject *window, const QStringList &extensions, bool folders,
                               const QString &defaultName, std::function<void(const QUrl &)> done)
        = 0;
    // The paper size of the default printer in points; none without a printer.
    virtual std::optional<QSizeF> defaultPrinterPaperSize() const { return std::nullopt; }
};

platform::InstalledService<ExportUserInterface> &exportUserInterface();
