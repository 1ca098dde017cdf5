#pragma once

#include "Lists/Views/qk-document-list-view-controller.h"

// The document list as a table with columns. Main thread.
class QKDocumentTableViewController : public QKDocumentListViewController
{
    Q_OBJECT
public:
    explicit QKDocumentTableViewController(std::shared_ptr<QKFolvaraLibrary> library = nullptr,
                                           QObject *parent = nullptr);
};
