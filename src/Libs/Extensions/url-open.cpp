/*
 * Parses a text strictly as a URL and hands it to the desktop.
 */
#include "Libs/Extensions/url-open.h"

#include <QDesktopServices>
#include <QUrl>

bool vqOpenURLString(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid())
        return false;
    return QDesktopServices::openUrl(url);
}
