#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

class QThreadPool;

// One attachment of a share: a file named on the command line, or a web address. Its registered
// type identifiers are, for a file, its type in the type registry followed by the types that
// type conforms to (sorted), for a web address "public.url" alone, for a file that does not
// exist none.
//
// Loading delivers, on a thread of the pool, the file's URL (the file itself: the caller copies
// it before its handler returns) or the web address, or an error text.
class ShareItemProvider
{
public:
    // A command-line argument: a URL with a scheme other than "file", else a path (relative to
    // `workingDirectory`) or a file URL.
    static ShareItemProvider fromArgument(const QString &argument, const QString &workingDirectory);

    const QStringList &registeredTypeIdentifiers() const { return m_registered; }
    bool hasItemConformingToTypeIdentifier(const QString &identifier) const;

    using LoadHandler
        = std::function<void(const std::optional<QUrl> &url, const std::optional<QString> &error)>;
    void loadFileRepresentation(const QString &identifier, QThreadPool &pool,
                                LoadHandler handler) const;

    // The URL as the log prints it.
    const QUrl &url() const { return m_url; }

private:
    QUrl m_url;
    QStringList m_registered;
};

// One shared item with its attachments: here each argument is an item of one attachment.
struct ShareExtensionItem
{
    QList<ShareItemProvider> attachments;
};
