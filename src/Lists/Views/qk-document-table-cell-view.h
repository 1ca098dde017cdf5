#pragma once

#include "Lists/document-row-marks.h"

#include <QPointer>
#include <QStringList>
#include <memory>
#include <optional>

class DocumentSchema;
class QKDocumentListViewController;

// One row of the document list as the row delegate paints it: the row's document, the list
// that shows it (its node decides the marks) and the marks laid out for the row's width.
// Main thread only.
class QKDocumentTableCellView
{
public:
    const std::shared_ptr<DocumentSchema> &objectValue() const { return m_objectValue; }
    // Lays the marks out for the new document.
    void setObjectValue(std::shared_ptr<DocumentSchema> document);
    QKDocumentListViewController *delegate() const { return m_delegate; }
    void setDelegate(QKDocumentListViewController *list) { m_delegate = list; }
    int width() const { return m_width; }
    void setWidth(int width) { m_width = width; }

    // Lays the marks out again; with uids only when the row's document is among them. False
    // when nothing was laid out (no document, no uid, not named).
    bool updateLayout(const std::optional<QStringList> &uids = std::nullopt);
    const QKDocumentRowMarks &marks() const { return m_marks; }
    void prepareForReuse();

private:
    std::shared_ptr<DocumentSchema> m_objectValue;
    QPointer<QKDocumentListViewController> m_delegate;
    int m_width = 0;
    QKDocumentRowMarks m_marks;
};
