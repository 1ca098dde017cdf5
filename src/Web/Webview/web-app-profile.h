#pragma once

#include <QString>
#include <QUrl>

class QWebEngineProfile;

// The web engine's side of the web-app views: one off-the-record profile for all of them,
// with the "app-http" files of the content folder, the page shim of the bridge and the REST
// scheme. The schemes must be registered before the application object exists.

// Registers "app-http" and "app-rest". Before QApplication; once.
void vqRegisterWebSchemes();
// The profile, made at first use. Main thread.
QWebEngineProfile *vqWebAppProfile();
// The web application's folder: FOLVARA_WEBCONTENT_DIR when set, else beside the program
// ("../share/folvara/WebContent"), else the one the build made. Empty when none exists.
QString vqWebContentFolder();
// Whether a page of this address may talk to the application: the app's own "app-http"
// pages, and the development server on localhost while "WebappUseLocalhost" is on.
bool vqIsAppOrigin(const QUrl &pageUrl);
