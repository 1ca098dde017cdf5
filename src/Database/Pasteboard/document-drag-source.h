#pragma once

#include "Database/Pasteboard/pasteboard-file-promise-provider.h"

#include <QList>
#include <QRect>
#include <Qt>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class DocumentSchema;
class QKFolvaraLibrary;
class QObject;

// The drag source of the document table, for the document list to call: the table's rows as
// its arranged documents, its selection as sorted row numbers. Main thread.

// The writer of a dragged row. The set it carries: only this document when the row is not
// selected; every selected document (in row order) when it is the first selected row;
// nothing when it is selected but not the first, so the set travels once. Nothing for a row
// outside the arranged documents, with an empty rectangle, or without library.
std::optional<VqPasteboardFilePromiseProvider>
vqPasteboardWriterForRow(int row, const std::vector<std::shared_ptr<DocumentSchema>> &arranged,
                         const QList<int> &selectedRows, const QRect &rowRect,
                         const std::shared_ptr<QKFolvaraLibrary> &library);

// The start of a drag of the rows: their temporary copies are queued; logs the count.
void vqDraggingSessionWillBegin(const QList<int> &rows,
                                const std::vector<std::shared_ptr<DocumentSchema>> &arranged,
                                const std::shared_ptr<QKFolvaraLibrary> &library);
void vqDraggingSessionEnded(Qt::DropAction operation);

// The whole drag: the rows' writers as one pasteboard, run as a copy drag from `source`.
// `rowRect` gives each row's rectangle in the table. Answers the receiver's action.
Qt::DropAction vqStartDocumentDrag(QObject *source, const QList<int> &rows,
                                   const std::vector<std::shared_ptr<DocumentSchema>> &arranged,
                                   const QList<int> &selectedRows,
                                   const std::function<QRect(int row)> &rowRect,
                                   const std::shared_ptr<QKFolvaraLibrary> &library);
