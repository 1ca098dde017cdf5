/*
 * Puts the export's user interface on the screen as widgets and registers it through
 * exportUserInterface(). The export sheet is run by a controller held here, replaced at each new
 * export. The save panel owns itself instead: it opens without blocking, and the choice comes back
 * through a callback when it closes.
 */
#include "Export/Views/export-widgets-interface.h"

#include "Export/Views/export-dialog-controller.h"
#include "Export/export-user-interface.h"

#include <QFileDialog>
#include <QPageSize>
#include <QPointer>
#include <QPrinterInfo>

namespace {

class ExportWidgetsInterface final : public ExportUserInterface
{
public:
    void showExportDialog(const std::shared_ptr<QKFolvaraLibrary> &library, QObject *window,
                          std::function<void(bool)> done) override
    {
        // The controller of the last sheet goes when the next export starts.
        m_controller = std::make_unique<ExportDialogController>(library);
        // A window that is null or not a QWidget becomes a null parent here.
        m_controller->show(qobject_cast<QWidget *>(window), std::move(done));
    }

    void showSavePanel(QObject *window, const QStringList &extensions, bool folders,
                       const QString &defaultName, std::function<void(const QUrl &)> done) override
    {
        auto *panel = new QFileDialog(qobject_cast<QWidget *>(window));
        panel->setAttribute(Qt::WA_DeleteOnClose);
        panel->setAcceptMode(QFileDialog::AcceptSave);
        panel->setWindowModality(Qt::WindowModal);
        panel->selectFile(defaultName);
        // Extensions "pdf" and "csv" give the filter "*.pdf *.csv" and the default suffix "pdf",
        // so the first in the list decides what a name typed without a suffix gets.
        if (!folders && !extensions.isEmpty()) {
            QStringList patterns;
            for (const QString &extension : extensions)
                patterns.append(QStringLiteral("*.") + extension);
            panel->setNameFilter(patterns.join(QLatin1Char(' ')));
            panel->setDefaultSuffix(extensions.first());
        }
        // The dialog drawn by Qt itself, which is what runs here, never emits urlSelected:
        // the choice is read when it closes.
        QObject::connect(panel, &QDialog::finished, panel,
                         [panel, done = std::move(done)](int result) {
                             // The panel deletes itself on close, so the selection is taken out
                             // here. A cancelled panel ends without a call to `done`.
                             const QList<QUrl> chosen = panel->selectedUrls();
                             if (result == QDialog::Accepted && !chosen.isEmpty())
                                 done(chosen.first());
                         });
        panel->open();
    }

    // The size is in points, so A4 gives 595 × 842. A missing default printer, an invalid page
    // size and an empty definition size give nullopt.
    std::optional<QSizeF> defaultPrinterPaperSize() const override
    {
        const QPrinterInfo printer = QPrinterInfo::defaultPrinter();
        if (printer.isNull())
            return std::nullopt;
        const QPageSize size = printer.defaultPageSize();
        if (!size.isValid())
            return std::nullopt;
        return size.definitionSize().isEmpty() ? std::nullopt
                                               : std::optional<QSizeF>(size.size(QPageSize::Point));
    }

private:
    // Keeps the controller alive after showExportDialog() has returned.
    std::unique_ptr<ExportDialogController> m_controller;
};

} // namespace

void installExportUserInterface()
{
    exportUserInterface().set(std::make_shared<ExportWidgetsInterface>());
}
