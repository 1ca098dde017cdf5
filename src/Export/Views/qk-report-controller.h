#pragma once

#include "Export/qk-report-section.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ColumnsConfigView;
class ColumnsConfigViewModel;
class DocumentSchema;
class QCheckBox;
class QDialog;
class QKFolvaraLibrary;
class QLabel;
class QLineEdit;
class QPushButton;
class SFPrintClipView;
class SFPrintDocument;

// The report sheet of one library: the report's options, its column list and a live preview
// of the table of the given documents, printed or saved as PDF, optionally followed by the
// documents' own PDFs (as stored, or formatted by the export). Options and columns are kept in
// the library's local settings on every change, so the next report opens with them.
//
// Main thread, except the attachment step, which runs on the print document's queue once the
// report's pages are written and holds the controller weakly. The controller goes (deleteLater)
// once its sheet has ended and no queued print or save is left.
class QKReportController : public QObject
{
    Q_OBJECT
public:
    using Documents = std::vector<std::shared_ptr<DocumentSchema>>;

    explicit QKReportController(std::weak_ptr<QKFolvaraLibrary> library, QObject *parent = nullptr);
    ~QKReportController() override;

    // Builds the sheet on `parent` (none: a window of its own), shows the documents' report
    // and returns at once; `ended` runs when the sheet ends.
    void beginSheet(QWidget *parent, const Documents &documents, std::function<void()> ended);
    // The sheet's window built and filled, not shown.
    void buildWindow(QWidget *parent, const Documents &documents);

    QDialog *window() const { return m_window; }
    SFPrintClipView *preview() const { return m_preview; }
    QLabel *conversionNote() const { return m_conversionNote; }
    ColumnsConfigViewModel *columns() const { return m_columns; }
    const std::shared_ptr<SFPrintDocument> &printDocument() const { return m_printDocument; }
    const ReportOptions &options() const { return m_options; }
    QLineEdit *titleField() const { return m_title; }
    QCheckBox *optionBox(const QString &name) const;

    void setRepresentedObject(const Documents &documents);
    void setTitleString(const QString &title);
    void setShowSum(bool on);
    void setShowSign(bool on);
    void setShowLandscape(bool on);
    void setAttach(bool on);
    void setAttachFormatted(bool on);

    // --- actions
    void doPrintReport();
    // Saves as PDF, then closes the sheet (also when the save panel is cancelled).
    void doSaveDocument();
    // Saves as PDF; the sheet stays.
    void saveDocumentAs();
    void doCancel();
    void didChangeColConfig();

    void loadSettings();
    void saveSettingsAndRebuild();
    void buildReport();
    // Prints (url none) or saves the report; see the class comment for the attachments.
    void doPDF(const std::optional<QUrl> &url, bool print);
    void printJoinedPDF(const QUrl &url, bool formatted, const std::optional<QUrl> &cleanupURL);
    void saveReport(std::function<void()> after);
    void endSheet(int returnCode);

private:
    void setOption(bool ReportOptions::*option, bool on);
    void optionsChanged();
    // The controls show the options.
    void showOptions();
    void releaseWhenIdle();
    // The attachment step, on the print document's queue.
    static void attachDocuments(QPointer<QKReportController> controller, Documents documents,
                                QUrl reportFile, QUrl target, bool print, bool callerGaveURL,
                                bool formatted);

    std::weak_ptr<QKFolvaraLibrary> m_library;
    Documents m_documents;
    ReportOptions m_options;
    bool m_isInitializing = true;
    QFont m_baseFont;
    std::shared_ptr<SFPrintDocument> m_printDocument;
    std::optional<QUrl> m_pendingCleanupURL;
    bool m_sheetEnded = false;
    std::function<void()> m_ended;

    QPointer<QDialog> m_window;
    ColumnsConfigViewModel *m_columns = nullptr;
    ColumnsConfigView *m_columnsView = nullptr;
    SFPrintClipView *m_preview = nullptr;
    QLabel *m_conversionNote = nullptr; // how many rows lack a conversion, when any do
    QLineEdit *m_title = nullptr;
    QMap<QString, QCheckBox *> m_boxes;
};
