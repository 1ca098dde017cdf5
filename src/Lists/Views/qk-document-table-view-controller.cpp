#include "Lists/Views/qk-document-table-view-controller.h"

QKDocumentTableViewController::QKDocumentTableViewController(
    std::shared_ptr<QKFolvaraLibrary> library, QObject *parent)
    : QKDocumentListViewController(std::move(library), parent)
{ }
