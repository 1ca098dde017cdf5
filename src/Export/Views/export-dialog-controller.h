#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class ColumnsConfigViewModel;
class ExportDialogView;
class ExportSettingsModel;
class QDialog;
class QKFolvaraLibrary;
class QWidget;

// The export sheet of one library: a window-modal dialog over the parent window holding an
// ExportDialogView with its own settings and column models. The column list is loaded from the
// library's saved export columns and stored back on every change. onComplete runs once when
// the sheet ends: true for Export, false for Cancel (or Escape, or closing the window).
// Main thread.
class ExportDialogController : public QObject
{
    Q_OBJECT
public:
    explicit ExportDialogController(std::weak_ptr<QKFolvaraLibrary> library,
                                    QObject *parent = nullptr);
    ~ExportDialogController() override;

    // Builds the sheet on `parent` (none: a window of its own) and shows it; returns at once.
    void show(QWidget *parent, std::function<void(bool exportChosen)> onComplete);

    QDialog *window() const { return m_window; }
    ExportDialogView *view() const { return m_view; }
    ExportSettingsModel *settings() const { return m_settings; }
    ColumnsConfigViewModel *columns() const { return m_columns; }

private:
    std::weak_ptr<QKFolvaraLibrary> m_library;
    QPointer<QDialog> m_window;
    ExportDialogView *m_view = nullptr;
    ExportSettingsModel *m_settings = nullptr;
    ColumnsConfigViewModel *m_columns = nullptr;
    std::function<void(bool)> m_onComplete;
};
