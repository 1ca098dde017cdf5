#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

// Which addresses a page that is rendered to PDF may load, its own address included. Pages
// come from outside (mails, downloaded HTML, web sites), so each gets only what it needs:
// inline data always; remote http(s) addresses only when allowed; local files only inside one
// readable folder (and its sub-folders), or the one file the page itself was written to. Every
// other scheme is refused. A value type; safe to read from any thread.
class WebLoadPolicy
{
public:
    bool remoteLoads = false;
    // A folder whose files the page may read; none: no file access at all.
    std::optional<QString> readableFolder;
    // Single files the page may read wherever they lie (the page's own temporary file).
    QStringList readableFiles;

    bool allows(const QUrl &url) const;
};
