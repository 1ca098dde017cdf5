#pragma once

#include <QPointer>
#include <memory>
#include <vector>

class DocumentSchema;
class QKFolvaraLibrary;
class QKReportController;
class QWidget;

// The report of one open library: opens the report sheet for a list of documents on a
// window, one sheet at a time. The document list's doReport: calls
// QKReport::of(library)->showReport(documents, window), the library menu
// showLibraryReport(window). Main thread.
class QKReport : public std::enable_shared_from_this<QKReport>
{
public:
    explicit QKReport(std::weak_ptr<QKFolvaraLibrary> library);

    // The library's report, made on first use; none for no library.
    static std::shared_ptr<QKReport> of(const std::shared_ptr<QKFolvaraLibrary> &library);

    // Opens the sheet on `window`; does nothing while this library's sheet is open, or
    // without a window.
    void showReport(const std::vector<std::shared_ptr<DocumentSchema>> &documents, QWidget *window);
    // The library menu's command: the report of the library's active documents.
    void showLibraryReport(QWidget *window);
    QKReportController *reportController() const { return m_reportController; }

private:
    std::weak_ptr<QKFolvaraLibrary> m_library;
    QPointer<QKReportController> m_reportController;
};
