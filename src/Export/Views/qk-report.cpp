/*
 * Finds or creates the one report object of a library and lets it open a single sheet at a time.
 * The objects live in a static map that each lookup first clears of closed libraries. While a
 * sheet is open its controller pointer blocks further requests, and the callback given to
 * beginSheet() releases it.
 */
#include "Export/Views/qk-report.h"

#include "Export/Views/qk-report-controller.h"
#include "Export/qk-report-section.h"
#include "Library/qk-folvara-library.h"

#include <QDialog>
#include <map>

QKReport::QKReport(std::weak_ptr<QKFolvaraLibrary> library) : m_library(std::move(library)) { }

std::shared_ptr<QKReport> QKReport::of(const std::shared_ptr<QKFolvaraLibrary> &library)
{
    if (!library)
        return nullptr;
    // One report per open library; the entries of closed libraries are dropped here.
    static std::map<const QKFolvaraLibrary *,
                    std::pair<std::weak_ptr<QKFolvaraLibrary>, std::shared_ptr<QKReport>>>
        reports;
    for (auto it = reports.begin(); it != reports.end();)
        it = it->second.first.expired() ? reports.erase(it) : std::next(it);
    auto &entry = reports[library.get()];
    // A new entry is empty and gets filled here; the lock test ties an entry to the library
    // itself, not just to its address.
    if (!entry.second || entry.first.lock() != library)
        entry = {library, std::make_shared<QKReport>(library)};
    return entry.second;
}

void QKReport::showReport(const std::vector<std::shared_ptr<DocumentSchema>> &documents,
                          QWidget *window)
{
    if (m_reportController || !window)
        return;
    auto *controller = new QKReportController(m_library);
    m_reportController = controller;
    // The weak pointer keeps the callback from prolonging the report's life.
    controller->beginSheet(window, documents, [report = weak_from_this(), controller] {
        if (const auto held = report.lock(); held && held->m_reportController == controller)
            held->m_reportController = nullptr;
    });
}

void QKReport::showLibraryReport(QWidget *window)
{
    if (const auto library = m_library.lock())
        showReport(reportDocumentsOfLibrary(*library), window);
}
