#pragma once

#include <memory>
#include <vector>

class DocumentSchema;

// What the dashboard reads of the document list it is shown beside. The list makes the
// dashboard and implements this, so the dashboard needs no part of the list. Main thread only.
class DashboardDocumentList
{
public:
    virtual ~DashboardDocumentList() = default;

    // The selected documents, or every listed one when nothing is selected.
    virtual std::vector<std::shared_ptr<DocumentSchema>> activeRecords() const = 0;
    // Nothing selected, or every listed document selected.
    virtual bool isFullySelected() const = 0;
};
