#pragma once

#include <QString>
#include <QStringView>
#include <QUrl>
#include <optional>

namespace platform {

// A folder of resources that the program reads at run time: the stand-in of the platform's
// bundle. Its root is a folder of the file system or a prefix of the Qt resources compiled
// into the program (":/Resources"); a resource is a file or a folder directly inside it.
class Bundle
{
public:
    // The application's own resources: what the program's .qrc files place under
    // ":/Resources".
    static Bundle mainBundle();

    explicit Bundle(QString resourcePath);

    // The root: a file-system path or ":/…".
    const QString &resourcePath() const { return m_resourcePath; }

    // The path of "<name>.<extension>" in the root, or nothing when nothing exists there.
    // An empty extension looks for "<name>" itself.
    std::optional<QString> pathForResource(QStringView name, QStringView extension) const;
    // The same as a URL: "file:" for the file system, "qrc:" for compiled resources.
    std::optional<QUrl> urlForResource(QStringView name, QStringView extension) const;

private:
    QString m_resourcePath;
};

// The path QFile opens for a URL that urlForResource() gave ("qrc:/a" → ":/a"); the local
// path of any other file URL; empty for other schemes.
QString bundleResourcePath(const QUrl &url);

} // namespace platform
