#pragma once

#include <QString>
#include <QVariantMap>

// The names of the in-process notifications that carry changes between the views, posted to
// and observed on the default notification centre. Their payloads belong to the posters.
namespace NotificationName {

// The user-info key of a notification's object when that is a value (a uid, a list of uids)
// rather than the sender, which the centre compares by address only.
inline const QString objectKey = QStringLiteral("object");

// The user-info key naming the library a request for the views is meant for (selecting a
// document or a node, renewing the views): the address of the library's main context, which
// every window of the library knows. A request without it is heard by every library window.
inline const QString libraryKey = QStringLiteral("library");

inline QVariantMap scopedToLibrary(const void *mainContext, QVariantMap userInfo = {})
{
    userInfo.insert(libraryKey, QVariant::fromValue(quintptr(mainContext)));
    return userInfo;
}

// Whether a window of the library with that main context is to act on the request.
inline bool isForLibrary(const QVariantMap &userInfo, const void *mainContext)
{
    const auto scope = userInfo.constFind(libraryKey);
    return scope == userInfo.constEnd() || scope->value<quintptr>() == quintptr(mainContext);
}

inline const QString vqDidImportItem = QStringLiteral("vq_didImportItem");
inline const QString vqDidChangeSearchString = QStringLiteral("vq_didChangeSearchString");
inline const QString vqWillUpdateWatchedFoldersList
    = QStringLiteral("vq_willUpdateWatchedFoldersList");
inline const QString vqDidChangeDocumentCount = QStringLiteral("vq_didChangeDocumentCount");
inline const QString vqShouldCheckDocumentCount = QStringLiteral("vq_shouldCheckDocumentCount");
inline const QString vqDidChangeCurrencyUsed = QStringLiteral("vq_didChangeCurrencyUsed");
inline const QString vqShouldUpdateView = QStringLiteral("vq_shouldUpdateView");
inline const QString vqShouldUpdateBadge = QStringLiteral("vq_shouldUpdateBadge");
inline const QString vqShouldUpdatePDFView = QStringLiteral("vq_shouldUpdatePDFView");
inline const QString vqShouldUpdateConfirmButton = QStringLiteral("vq_shouldUpdateConfirmButton");
inline const QString vqShouldUpdateProgressUI = QStringLiteral("vq_shouldUpdateProgressUI");
inline const QString vqShouldUpdateValueHighlights
    = QStringLiteral("vq_shouldUpdateValueHighlights");
inline const QString vqShouldSaveDocument = QStringLiteral("vq_shouldSaveDocument");
inline const QString vqShouldUpdateTableCell = QStringLiteral("vq_shouldUpdateTableCell");
inline const QString vqShouldSelectDocumentByUID = QStringLiteral("vq_shouldSelectDocumentByUID");
inline const QString vqShouldPerformPayment = QStringLiteral("vq_shouldPerformPayment");
inline const QString vqDidFinishStartupSync = QStringLiteral("vq_didFinishStartupSync");
inline const QString vqDidUpdateRecords = QStringLiteral("vq_didUpdateRecords");
inline const QString vqDidChangeRevisionSafetyMode
    = QStringLiteral("vq_didChangeRevisionSafetyMode");
inline const QString vqDidUpdateDocumentsSelection
    = QStringLiteral("vq_didUpdateDocumentsSelection");
inline const QString vqShouldUpdateTree = QStringLiteral("vq_shouldUpdateTree");
inline const QString vqShouldUpdateTreeCell = QStringLiteral("vq_shouldUpdateTreeCell");
inline const QString vqShouldSelectTreeNode = QStringLiteral("vq_shouldSelectTreeNode");
inline const QString vqSetTreeNodeTitle = QStringLiteral("vq_setTreeNodeTitle");
inline const QString vqShowTreeItemPopover = QStringLiteral("vq_showTreeItemPopover");
inline const QString vqDidUpdateTreeNodeSelection = QStringLiteral("vq_didUpdateTreeNodeSelection");
inline const QString vqShouldSelectFilter = QStringLiteral("vq_shouldSelectFilter");
inline const QString vqStartWebServer = QStringLiteral("vq_startWebServer");

} // namespace NotificationName
