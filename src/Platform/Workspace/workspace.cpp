// GIO's headers use Qt's keywords as names, so they come before any Qt header.
#include "Platform/Workspace/workspace.h"

#include <QFileInfo>
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <memory>

namespace platform {

namespace {

// Gives back the one reference that the pointer owns; unique_ptr does not call it for null.
struct ObjectUnref
{
    void operator()(gpointer object) const { g_object_unref(object); }
};
using AppInfoPtr = std::unique_ptr<GDesktopAppInfo, ObjectUnref>;

// Brings both spellings of an id to the file name form: "org.example.Bank" and
// "org.example.Bank.desktop" give the latter. An empty result means the id was refused, as for one
// with a slash, which would name a path rather than an entry.
QString desktopFileId(const QString &id)
{
    const QString trimmed = id.trimmed();
    if (trimmed.isEmpty() || trimmed.contains(u'/') || trimmed == u"." || trimmed == u"..")
        return {};
    return trimmed.endsWith(QLatin1String(".desktop")) ? trimmed
                                                       : trimmed + QLatin1String(".desktop");
}

AppInfoPtr appInfoForId(const QString &id)
{
    const QString fileId = desktopFileId(id);
    if (fileId.isEmpty())
        return nullptr;
    // GIO answers null when it finds no entry of this id. A hidden entry counts as deleted in the
    // desktop entry standard, so it is treated the same way.
    AppInfoPtr info(g_desktop_app_info_new(fileId.toUtf8().constData()));
    if (info && g_desktop_app_info_get_is_hidden(info.get()))
        return nullptr;
    return info;
}

QString fromUtf8(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

} // namespace

std::optional<DesktopApplication> Workspace::applicationForId(const QString &id)
{
    const AppInfoPtr info = appInfoForId(id);
    if (!info)
        return std::nullopt;
    GAppInfo *app = G_APP_INFO(info.get());
    DesktopApplication result;
    // The normalised id ends with the suffix by now, so cutting it is sound for either spelling.
    // sizeof counts the terminating zero too: 9 - 1 = 8 characters.
    result.id = desktopFileId(id).chopped(int(sizeof(".desktop") - 1));
    result.displayName = fromUtf8(g_app_info_get_display_name(app));
    result.filePath = fromUtf8(g_desktop_app_info_get_filename(info.get()));
    // The icon is borrowed from the application info and must not be released here.
    if (GIcon *icon = g_app_info_get_icon(app)) {
        if (G_IS_THEMED_ICON(icon)) {
            // A themed icon lists its names in order of preference, so the first is taken.
            const gchar *const *names = g_themed_icon_get_names(G_THEMED_ICON(icon));
            if (names && names[0])
                result.iconName = QString::fromUtf8(names[0]);
        } else if (G_IS_FILE_ICON(icon)) {
            // The path is a fresh allocation that must be freed, or null for a file without a
            // local path; fromUtf8() and g_free() both accept null.
            char *path = g_file_get_path(g_file_icon_get_file(G_FILE_ICON(icon)));
            result.iconName = fromUtf8(path);
            g_free(path);
        }
    }
    return result;
}

QIcon Workspace::icon(const DesktopApplication &application)
{
    if (application.iconName.isEmpty())
        return {};
    if (QFileInfo(application.iconName).isAbsolute())
        return QIcon(application.iconName);
    return QIcon::fromTheme(application.iconName);
}

bool Workspace::openUrls(const QList<QUrl> &urls, const DesktopApplication &application,
                         QString *error)
{
    // The entry is looked up again by id, so it may be gone although the caller still holds its
    // description.
    const AppInfoPtr info = appInfoForId(application.id);
    if (!info) {
        if (error)
            *error = QStringLiteral("No application with the id \"%1\"").arg(application.id);
        return false;
    }
    // The texts must outlive the list, which only points at them.
    QList<QByteArray> texts;
    for (const QUrl &url : urls)
        texts.append(url.toEncoded());
    GList *list = nullptr;
    for (const QByteArray &text : texts)
        list = g_list_append(list, const_cast<char *>(text.constData()));
    GError *gerror = nullptr;
    const gboolean started = g_app_info_launch_uris(G_APP_INFO(info.get()), list, nullptr, &gerror);
    // Frees the list's nodes alone; the strings belong to `texts`.
    g_list_free(list);
    if (!started) {
        if (error)
            *error = gerror ? QString::fromUtf8(gerror->message) : QString();
        if (gerror)
            g_error_free(gerror);
        return false;
    }
    return true;
}

bool Workspace::openFile(const QString &path, const DesktopApplication &application, QString *error)
{
    // A relative path is resolved against the current directory first, since the file URL needs an
    // absolute one.
    return openUrls({QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath())}, application, error);
}

} // namespace platform
