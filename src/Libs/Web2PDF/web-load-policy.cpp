#include "Libs/Web2PDF/web-load-policy.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The path with "." and ".." resolved and the links of its existing part followed, so that
// neither a ".." nor a link inside the folder leads out of it, even to an item that does not
// exist (yet).
QString resolvedPath(const QString &path)
{
    QString existing = QDir::cleanPath(path);
    QString rest;
    while (!existing.isEmpty()) {
        const QString canonical = QFileInfo(existing).canonicalFilePath();
        if (!canonical.isEmpty())
            return rest.isEmpty() ? canonical : QDir::cleanPath(canonical + u'/' + rest);
        const qsizetype slash = existing.lastIndexOf(u'/');
        if (slash < 0)
            break;
        const QString name = existing.mid(slash + 1);
        rest = rest.isEmpty() ? name : name + u'/' + rest;
        existing = slash == 0 ? QStringLiteral("/") : existing.left(slash);
        if (existing == u"/" && QFileInfo(existing).canonicalFilePath().isEmpty())
            break;
    }
    return QDir::cleanPath(path);
}

bool isInside(const QString &path, const QString &folder)
{
    const QString root = resolvedPath(folder);
    if (root.isEmpty())
        return false;
    const QString resolved = resolvedPath(path);
    return resolved == root || resolved.startsWith(root.endsWith(u'/') ? root : root + u'/');
}

} // namespace

bool WebLoadPolicy::allows(const QUrl &url) const
{
    const QString scheme = url.scheme().toLower();
    if (scheme == u"data" || scheme == u"about" || scheme == u"blob")
        return true;
    if (scheme == u"http" || scheme == u"https")
        return remoteLoads;
    if (scheme != u"file" || !url.host().isEmpty())
        return false;
    const QString path = url.toLocalFile();
    if (path.isEmpty())
        return false;
    for (const QString &file : readableFiles) {
        if (resolvedPath(path) == resolvedPath(file))
            return true;
    }
    return readableFolder && isInside(path, *readableFolder);
}
