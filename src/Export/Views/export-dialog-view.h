#pragma once

#include <QHash>
#include <QWidget>

class ColumnsConfigView;
class ColumnsConfigViewModel;
class ExportSettingsModel;
class QAbstractButton;
class QCheckBox;
class QPushButton;
class QRadioButton;

// The content of the export sheet, 720 × 520: the outputs and options on the left (each check
// box stores its setting at once), the column list editor with "Reset" on the right, and a
// footer with the help button, "Cancel" (Escape) and "Export..." (Return, enabled while an
// output is chosen). Sub-options are disabled, keeping their values, while their output is
// off. The view owns neither model.
class ExportDialogView : public QWidget
{
    Q_OBJECT
public:
    ExportDialogView(ExportSettingsModel *settings, ColumnsConfigViewModel *columns,
                     QWidget *parent = nullptr);

    // The check box of a setting ("lExportPDF", …), the radio buttons of the PDF mode.
    QCheckBox *checkBox(const QString &key) const { return m_boxes.value(key); }
    QRadioButton *singlePdfButton() const { return m_single; }
    QRadioButton *combinedPdfButton() const { return m_combined; }
    QPushButton *exportButton() const { return m_export; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *resetButton() const { return m_reset; }
    QAbstractButton *helpButton() const { return m_help; }
    ColumnsConfigView *columnsView() const { return m_columnsView; }

    // The help page of the export.
    static QUrl helpUrl();

Q_SIGNALS:
    void exportRequested();
    void cancelRequested();

private:
    void refresh();

    ExportSettingsModel *m_settings;
    ColumnsConfigViewModel *m_columns;
    QHash<QString, QCheckBox *> m_boxes;
    QRadioButton *m_single = nullptr;
    QRadioButton *m_combined = nullptr;
    QPushButton *m_export = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_reset = nullptr;
    QAbstractButton *m_help = nullptr;
    ColumnsConfigView *m_columnsView = nullptr;
};
