#pragma once

#include "Lists/Views/qk-document-list-view-controller.h"

// The document list as a table of columns; it keeps its sort with its columns, not in the
// list's sort defaults. Main thread only.
class QKDocumentTableViewController : public QKDocumentListViewController
{
    Q_OBJECT
public:
    explicit QKDocumentTableViewController(std::shared_ptr<QKFolvaraLibrary> library = nullptr,
                                           QObject *parent = nullptr);

    bool restoresSortFromDefaults() const override { return false; }
};
