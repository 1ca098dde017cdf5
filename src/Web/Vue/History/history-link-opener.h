#pragma once

#include <QString>
#include <QUrl>
#include <memory>

class QKFolvaraLibrary;

// What the history page may open when the user clicks a link: web addresses (http, https),
// mail addresses and existing files of document types (PDF, images, mail messages, XML
// invoices). Anything else is refused with the alert "history.urlDidNotOpen", so that a
// forged change line can never make the desktop run a program, a script or a desktop entry;
// a file that is not there gets "history.fileDoesNotExists" with its display path. Main thread.
class HistoryLinkOpener
{
public:
    enum class Verdict { open, missingFile, refused };
    static Verdict verdict(const QUrl &url);

    // The page's "openUrl": opens the address or shows why not; true when it was opened.
    static bool openUrl(const QString &text);
    // The page's "openAsset": a temporary copy of an asset of `library` opened on the desktop.
    // Only asset addresses ("asset://…") are read, and only from that library's folder.
    static bool openAsset(const std::shared_ptr<QKFolvaraLibrary> &library, const QString &url);

    // How a missing file is named to the user: "iCloud Drive…" inside the cloud folder,
    // "~/…" under the home folder, else the path itself (vqDisplayPath).
    static QString displayPath(const QUrl &fileUrl);
};
