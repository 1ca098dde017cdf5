/*
 * Turns dragged table rows into one copy drag. vqStartDocumentDrag asks vqPasteboardWriterForRow
 * for a writer per row, has vqDraggingSessionWillBegin queue the temporary copies, then runs the
 * drag with all writers in one mime object. Rows are indexes into the arranged documents, so both
 * lists must describe the same state of the table.
 */
#include "Database/Pasteboard/document-drag-source.h"

#include "Database/Pasteboard/pasteboard-helper.h"
#include "Libs/LoggingCommon/logger.h"

#include <QDrag>

namespace {

std::vector<std::shared_ptr<DocumentSchema>>
documentsOfRows(const QList<int> &rows,
                const std::vector<std::shared_ptr<DocumentSchema>> &arranged)
{
    std::vector<std::shared_ptr<DocumentSchema>> documents;
    for (const int row : rows) {
        // Rows outside the arranged documents are skipped, so the result can be shorter than the
        // list of rows.
        if (row >= 0 && std::size_t(row) < arranged.size())
            documents.push_back(arranged[std::size_t(row)]);
    }
    return documents;
}

} // namespace

std::optional<VqPasteboardFilePromiseProvider>
vqPasteboardWriterForRow(int row, const std::vector<std::shared_ptr<DocumentSchema>> &arranged,
                         const QList<int> &selectedRows, const QRect &rowRect,
                         const std::shared_ptr<QKFolvaraLibrary> &library)
{
    if (row < 0 || std::size_t(row) >= arranged.size() || rowRect.isEmpty() || rowRect.width() <= 0
        || rowRect.height() <= 0 || !library)
        return std::nullopt;
    const std::shared_ptr<DocumentSchema> &document = arranged[std::size_t(row)];
    std::vector<std::shared_ptr<DocumentSchema>> set;
    if (!selectedRows.contains(row)) {
        set.push_back(document);
    } else {
        // The row is in the selection, so the sorted list has a first element. With rows 5, 2 and
        // 7 selected, row 2 gets documents 2, 5 and 7, while rows 5 and 7 get an empty set.
        QList<int> sorted = selectedRows;
        std::sort(sorted.begin(), sorted.end());
        if (sorted.first() == row)
            set = documentsOfRows(sorted, arranged);
    }
    return PasteboardHelper::shared().writer(document, set, library);
}

void vqDraggingSessionWillBegin(const QList<int> &rows,
                                const std::vector<std::shared_ptr<DocumentSchema>> &arranged,
                                const std::shared_ptr<QKFolvaraLibrary> &library)
{
    const std::vector<std::shared_ptr<DocumentSchema>> documents = documentsOfRows(rows, arranged);
    if (library)
        PasteboardHelper::shared().scheduleTemporaryAssetCopies(documents, library);
    vqLog().debug(QStringLiteral("Drag started with %1 items").arg(documents.size()));
}

void vqDraggingSessionEnded(Qt::DropAction operation)
{
    vqLog().debug(QStringLiteral("Drag ended with operation: %1").arg(int(operation)));
}

Qt::DropAction vqStartDocumentDrag(QObject *source, const QList<int> &rows,
                                   const std::vector<std::shared_ptr<DocumentSchema>> &arranged,
                                   const QList<int> &selectedRows,
                                   const std::function<QRect(int row)> &rowRect,
                                   const std::shared_ptr<QKFolvaraLibrary> &library)
{
    std::vector<VqPasteboardFilePromiseProvider> writers;
    for (const int row : rows) {
        // Without a rowRect function each row gets an empty rectangle, which the writer refuses,
        // so no drag starts.
        if (auto writer = vqPasteboardWriterForRow(row, arranged, selectedRows,
                                                   rowRect ? rowRect(row) : QRect(), library))
            writers.push_back(std::move(*writer));
    }
    if (writers.empty() || !source)
        return Qt::IgnoreAction;
    // Must come before exec(), which returns only once the drag is over.
    vqDraggingSessionWillBegin(rows, arranged, library);
    auto *drag = new QDrag(source);
    // The drag takes ownership of the mime data, and Qt deletes the drag object itself.
    drag->setMimeData(new VqPasteboardMimeData(std::move(writers)));
    const Qt::DropAction action = drag->exec(Qt::CopyAction);
    vqDraggingSessionEnded(action);
    return action;
}
