#pragma once

#include "Lists/document-list-action-host.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

// Sharing the list's documents: their PDFs as files in their assets' temporary folders (a copy
// made by an earlier share is reused), offered in a menu of the application's own four items
// first, then sent by e-mail with the files attached or shown in the file manager. Main
// thread.
class QKDocumentShare
{
public:
    using Documents = QKDocumentListActionHost::Documents;

    // One of the application's own items at the head of the share menu.
    struct OwnItem
    {
        QString title; // localisation key
        QString image; // icon resource name
        QString command; // the list action it sends
    };
    static const QList<OwnItem> &ownItems();

    // The files to share: the selected documents', else all listed; documents without a file
    // are left out. With no file at all the user is told "No documents to share" and none is
    // answered.
    static std::optional<QList<QUrl>> filesToShare(QKDocumentListActionHost &host);
    // Starts the desktop's mail composer with the files attached; false when it cannot start.
    static bool sendByEmail(const QList<QUrl> &files);
    static void showInFileManager(const QList<QUrl> &files);
};
