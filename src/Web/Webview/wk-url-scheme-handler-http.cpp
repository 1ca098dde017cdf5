/*
 * Answers each request with one file of the content folder, read whole into memory. startTask
 * turns the address path into a cleaned file path, checks it against the folder both as text and
 * with links resolved, then reports response, data and finish; a failure ends the task with a
 * single didFailWithError instead. mimeType chooses the Content-Type from the extension alone, not
 * from the content.
 */
#include "Web/Webview/wk-url-scheme-handler-http.h"

#include "Platform/Foundation/ut-type.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

QString WKURLSchemeHandlerHTTP::mimeType(const QString &fileName)
{
    // Only the part after the last dot counts: "app.min.js" gives "js".
    const QString extension = QFileInfo(fileName).suffix();
    if (const std::optional<platform::UTType> type
        = platform::UTType::fromFilenameExtension(extension);
        type && type->conforms(platform::UTType::data())) {
        if (const std::optional<QString> mime = type->preferredMIMEType())
            return *mime;
    }
    static const QHash<QString, QString> byExtension {
        {QStringLiteral("html"), QStringLiteral("text/html")},
        {QStringLiteral("htm"), QStringLiteral("text/html")},
        {QStringLiteral("xml"), QStringLiteral("text/xml")},
        {QStringLiteral("js"), QStringLiteral("application/javascript")},
        {QStringLiteral("css"), QStringLiteral("text/css")},
        {QStringLiteral("png"), QStringLiteral("image/png")},
        {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("gif"), QStringLiteral("image/gif")},
        {QStringLiteral("svg"), QStringLiteral("image/svg+xml")},
        {QStringLiteral("json"), QStringLiteral("application/json")},
    };
    // The keys are lower case, so "PNG" is looked up as "png"; a missing or unlisted extension
    // gives the general binary type.
    return byExtension.value(extension.toLower(), QStringLiteral("application/octet-stream"));
}

void WKURLSchemeHandlerHTTP::startTask(const platform::URLSchemeTaskPtr &task)
{
    const std::optional<QUrl> url = task->request().url;
    if (!url) {
        task->didFailWithError({errorDomain, 404, QStringLiteral("No address")});
        return;
    }
    // Decoded first, so an encoded "%2e%2e" is resolved like "..".
    QStringList components = url->path(QUrl::FullyDecoded).split(QLatin1Char('/'));
    // "/css/app.css" splits into "", "css" and "app.css"; the empty first part goes.
    if (!components.isEmpty() && components.first().isEmpty())
        components.removeFirst();
    const QString relative = components.join(QLatin1Char('/'));

    const QString root = QDir::cleanPath(m_webContentURL.toLocalFile());
    // Resolves ".." before the comparison: under a root /web, "../x" becomes /x, which is not
    // inside.
    const QString path = QDir::cleanPath(root + QLatin1Char('/') + relative);
    const auto inside = [](const QString &candidate, const QString &folder) {
        // The added slash keeps a sibling such as /web2 from counting as part of /web.
        return candidate == folder || candidate.startsWith(folder + QLatin1Char('/'));
    };
    const QFileInfo info(path);
    // Empty when the root does not exist. That needs its own test below, because with an empty
    // folder inside() would accept any absolute path.
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    if (!inside(path, root) || !info.exists() || canonicalRoot.isEmpty()
        || !inside(info.canonicalFilePath(), canonicalRoot)) {
        task->didFailWithError({errorDomain, 404, QStringLiteral("Not found")});
        return;
    }
    const QString mime = mimeType(info.fileName());
    QFile file(path);
    if (info.isDir() || !file.open(QIODevice::ReadOnly)) {
        task->didFailWithError(
            {QStringLiteral("NSCocoaErrorDomain"), 256,
             info.isDir() ? QStringLiteral("The item is a folder") : file.errorString()});
        return;
    }
    const QByteArray data = file.readAll();
    platform::URLResponse response;
    response.url = *url;
    response.statusCode = 200;
    response.httpVersion = QStringLiteral("HTTP/1.1");
    response.headers = {{QStringLiteral("Content-Type"), mime},
                        {QStringLiteral("Content-Length"), QString::number(data.size())}};
    // didFinish has to come last: JobTask replies there with the type and bytes it has gathered so
    // far.
    task->didReceiveResponse(response);
    task->didReceiveData(data);
    task->didFinish();
}
