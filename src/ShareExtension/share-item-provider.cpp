/*
 * Turns a command-line argument into an attachment with a URL and type identifiers, answers
 * whether it conforms to a wanted type, and delivers its URL on a pool thread. The types are
 * worked out once, when the argument is parsed; whether the file can be delivered is checked at
 * load time.
 */
#include "ShareExtension/share-item-provider.h"

#include "Platform/Foundation/ut-type-registry.h"
#include "Platform/Foundation/ut-type.h"

#include <QDir>
#include <QFileInfo>
#include <QThreadPool>
#include <algorithm>

ShareItemProvider ShareItemProvider::fromArgument(const QString &argument,
                                                  const QString &workingDirectory)
{
    ShareItemProvider provider;
    const QUrl asUrl(argument, QUrl::StrictMode);
    // A scheme of two letters or more: a drive letter or a relative path is no web address.
    if (asUrl.isValid() && asUrl.scheme().size() > 1 && !asUrl.isLocalFile()) {
        provider.m_url = asUrl;
        provider.m_registered = {platform::UTType::url().identifier()};
        return provider;
    }
    const QString path = asUrl.isLocalFile() ? asUrl.toLocalFile()
                                             : QDir(workingDirectory).absoluteFilePath(argument);
    // cleanPath resolves dots: "../a.pdf" seen from /home/u/docs becomes /home/u/a.pdf.
    provider.m_url = QUrl::fromLocalFile(QDir::cleanPath(path));
    const std::optional<platform::UTType> type
        = platform::UTTypeRegistry::shared().typeOfFile(provider.m_url.toLocalFile());
    // Without a type the provider keeps its URL but registers nothing, so no type test succeeds on
    // it.
    if (!type)
        return provider;
    // The file's own type must stay first, because the share sheet takes the first entry as the
    // type of an image.
    provider.m_registered = QStringList {type->identifier()} + type->supertypeIdentifiers();
    return provider;
}

bool ShareItemProvider::hasItemConformingToTypeIdentifier(const QString &identifier) const
{
    // An identifier that UTType cannot resolve is compared as plain text instead.
    const std::optional<platform::UTType> wanted = platform::UTType::fromIdentifier(identifier);
    if (!wanted)
        return m_registered.contains(identifier);
    return std::any_of(m_registered.begin(), m_registered.end(), [&](const QString &registered) {
        const auto type = platform::UTType::fromIdentifier(registered);
        return type && type->conforms(*wanted);
    });
}

void ShareItemProvider::loadFileRepresentation(const QString &identifier, QThreadPool &pool,
                                               LoadHandler handler) const
{
    // The task copies the URL and the identifier, so it does not depend on this provider staying
    // alive.
    pool.start([url = m_url, identifier, handler = std::move(handler)] {
        if (!url.isLocalFile()) {
            handler(url, std::nullopt);
            return;
        }
        const QFileInfo file(url.toLocalFile());
        // Folders are refused, but a pipe or device passes this test and is dealt with by the
        // receiver. Each path through the task calls the handler once, which the caller's load
        // counting relies on.
        if (!file.exists() || file.isDir()) {
            handler(std::nullopt,
                    QStringLiteral("No file of type %1 at %2").arg(identifier, file.filePath()));
            return;
        }
        handler(url, std::nullopt);
    });
}
