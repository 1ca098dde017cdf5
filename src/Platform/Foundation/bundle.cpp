/*
 * Looks resources up by name and extension directly under a root, which is a folder or a Qt
 * resource prefix. urlForResource() builds on pathForResource(), and bundleResourcePath() turns
 * such a URL back into a path.
 */
#include "Platform/Foundation/bundle.h"

#include <QFileInfo>

namespace platform {

Bundle Bundle::mainBundle()
{
    return Bundle(QStringLiteral(":/Resources"));
}

Bundle::Bundle(QString resourcePath) : m_resourcePath(std::move(resourcePath))
{
    // The limit of 2 keeps the bare resource root ":/" whole.
    while (m_resourcePath.size() > 2 && m_resourcePath.endsWith(u'/'))
        m_resourcePath.chop(1);
}

std::optional<QString> Bundle::pathForResource(QStringView name, QStringView extension) const
{
    // A name that climbs out of the root or into a sub-folder names no resource of it.
    if (name.isEmpty() || name.contains(u'/') || name == u"." || name == u".."
        || extension.contains(u'/'))
        return std::nullopt;
    QString path = m_resourcePath + u'/' + name.toString();
    if (!extension.isEmpty())
        path += u'.' + extension.toString();
    if (!QFileInfo::exists(path))
        return std::nullopt;
    return path;
}

std::optional<QUrl> Bundle::urlForResource(QStringView name, QStringView extension) const
{
    const std::optional<QString> path = pathForResource(name, extension);
    if (!path)
        return std::nullopt;
    if (path->startsWith(u':')) {
        QUrl url;
        url.setScheme(QStringLiteral("qrc"));
        // ":/Resources/a.png" becomes "qrc:/Resources/a.png". setPath() takes the text as decoded,
        // so a "%" in a name stays literal.
        url.setPath(path->mid(1));
        return url;
    }
    // A relative root is made absolute for the file URL.
    return QUrl::fromLocalFile(QFileInfo(*path).absoluteFilePath());
}

QString bundleResourcePath(const QUrl &url)
{
    if (url.scheme() == u"qrc")
        return u':' + url.path();
    if (url.isLocalFile())
        return url.toLocalFile();
    return {};
}

} // namespace platform
