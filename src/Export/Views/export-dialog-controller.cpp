/*
 * Builds the export dialog, connects its models to the library's local settings and reports the
 * outcome through one callback. Each show() replaces the previous window along with its view and
 * models, which are children of the dialog, so the raw pointers are valid only as long as m_window
 * is. The library is held weakly throughout: if it is gone, saved columns are neither loaded nor
 * stored.
 */
#include "Export/Views/export-dialog-controller.h"

#include "Database/Schema/local-schema.h"
#include "Export/Views/export-dialog-view.h"
#include "Export/column-config.h"
#include "Export/columns-config-view-model.h"
#include "Export/export-settings-model.h"
#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/localization.h"

#include <QDialog>
#include <QVBoxLayout>

ExportDialogController::ExportDialogController(std::weak_ptr<QKFolvaraLibrary> library,
                                               QObject *parent)
    : QObject(parent), m_library(std::move(library))
{ }

ExportDialogController::~ExportDialogController()
{
    // The dialog belongs to the parent widget, not to this object. If that parent has already
    // destroyed it, the QPointer is null and the delete does nothing.
    delete m_window;
}

void ExportDialogController::show(QWidget *parent, std::function<void(bool)> onComplete)
{
    m_onComplete = std::move(onComplete);
    delete m_window;
    m_window = new QDialog(parent);
    m_window->setWindowTitle(vqLocalized(QStringLiteral("Export")));
    m_window->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    m_window->setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    m_settings = new ExportSettingsModel(m_library, m_window);
    m_columns = new ColumnsConfigViewModel(m_library, m_window);
    const std::weak_ptr<QKFolvaraLibrary> library = m_library;
    if (const auto open = library.lock()) {
        const auto local = open->settingsLocal();
        m_columns->loadColumns(local ? savedColumnList(local->vqExportColumns()) : std::nullopt);
    }
    // Set after the initial load, so loading cannot write the list back. The weak pointer is
    // captured so that the open dialog does not keep the library alive.
    m_columns->onChange = [library](const QVariantList &columns) {
        if (const auto open = library.lock()) {
            if (const auto local = open->settingsLocal())
                local->setVqExportColumns(columns);
        }
    };

    m_view = new ExportDialogView(m_settings, m_columns, m_window);
    auto *layout = new QVBoxLayout(m_window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    // The view fixes its own size in its constructor, so size() is already final before anything
    // is shown.
    m_window->setFixedSize(m_view->size());

    QPointer<QDialog> dialog = m_window;
    connect(m_view, &ExportDialogView::exportRequested, m_window, &QDialog::accept);
    connect(m_view, &ExportDialogView::cancelRequested, m_window, &QDialog::reject);
    connect(m_window, &QDialog::finished, this, [this](int result) {
        // Emptied before the call, so the callback cannot run a second time.
        if (auto done = std::exchange(m_onComplete, nullptr))
            done(result == QDialog::Accepted);
    });
    m_window->open();
}
