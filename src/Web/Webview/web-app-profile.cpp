/*
 * Prepares the web engine for the application's pages. vqRegisterWebSchemes() has to run before
 * the application object exists, vqWebAppProfile() after it, because the profile takes that object
 * as its parent. The profile serves "app-http" from the content folder and injects the shim, while
 * "app-rest" requests that reach the engine itself are refused, as the real ones travel over the
 * web channel. vqIsAppOrigin() is the test the channel endpoint applies to a page.
 */
#include "Web/Webview/web-app-profile.h"

#include "Libs/LoggingCommon/logger.h"
#include "Platform/Foundation/user-defaults.h"
#include "Settings/UserDefaults/user-defaults-shared.h"
#include "Web/Webview/web-engine-scheme-adapter.h"
#include "Web/Webview/wk-url-scheme-handler-http.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlScheme>

namespace {

// A missing resource is logged and read as an empty string, so the caller carries on without that
// part.
QString readResource(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        vqLog().error(QStringLiteral("#web Missing resource ") + path);
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

// Answers every request of the REST scheme that did not come through the page's shim.
class RestRefusal final : public platform::URLSchemeHandler
{
public:
    void startTask(const platform::URLSchemeTaskPtr &task) override
    {
        vqLog().warning(QStringLiteral("#web app-rest request outside the channel refused"));
        task->didFailWithError({QStringLiteral("de.vantrell.error"), 404, QStringLiteral("Fail")});
    }
    // Nothing to stop: startTask() has already answered by the time it returns.
    void stopTask(const platform::URLSchemeTaskPtr &) override { }
};

} // namespace

void vqRegisterWebSchemes()
{
    for (const char *name : {"app-http", "app-rest"}) {
        QWebEngineUrlScheme scheme(name);
        scheme.setSyntax(QWebEngineUrlScheme::Syntax::HostAndPort);
        scheme.setDefaultPort(8080);
        scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
        QWebEngineUrlScheme::registerScheme(scheme);
    }
}

QString vqWebContentFolder()
{
    QStringList candidates;
    if (const QString configured = qEnvironmentVariable("FOLVARA_WEBCONTENT_DIR");
        !configured.isEmpty())
        candidates.append(configured);
    candidates.append(QCoreApplication::applicationDirPath()
                      + QStringLiteral("/../share/folvara/WebContent"));
#ifdef FOLVARA_BUILT_WEBCONTENT_DIR
    candidates.append(QStringLiteral(FOLVARA_BUILT_WEBCONTENT_DIR));
#endif
    // The first folder holding an index.html wins, so a configured folder without one is passed
    // over and the search goes on. A program in /opt/app/bin gets
    // /opt/app/share/folvara/WebContent, with the ".." resolved.
    for (const QString &candidate : candidates) {
        if (QFileInfo(candidate + QStringLiteral("/index.html")).isFile())
            return QDir::cleanPath(QFileInfo(candidate).absoluteFilePath());
    }
    return {};
}

bool vqIsAppOrigin(const QUrl &pageUrl)
{
    if (pageUrl.scheme() == QLatin1String("app-http"))
        return true;
    return pageUrl.scheme() == QLatin1String("http") && pageUrl.host() == QLatin1String("localhost")
        && platform::UserDefaults::standard().boolValue(DefaultsKey::webappUseLocalhost);
}

QWebEngineProfile *vqWebAppProfile()
{
    static QWebEngineProfile *profile = nullptr;
    if (profile)
        return profile;
    // No storage name: nothing of the pages is kept on disk.
    profile = new QWebEngineProfile(QCoreApplication::instance());

    const QString folder = vqWebContentFolder();
    // Without a folder "app-http" gets no handler, yet the profile is still kept and returned, so
    // the folder is not searched for again.
    if (folder.isEmpty())
        vqLog().error(QStringLiteral("WebContent not found"));
    else
        profile->installUrlSchemeHandler(
            "app-http",
            new WebEngineSchemeAdapter(
                std::make_shared<WKURLSchemeHandlerHTTP>(QUrl::fromLocalFile(folder)), profile));
    profile->installUrlSchemeHandler(
        "app-rest", new WebEngineSchemeAdapter(std::make_shared<RestRefusal>(), profile));

    QWebEngineScript shim;
    shim.setName(QStringLiteral("vqAppInterface"));
    // Runs before the page's own scripts and in their JavaScript world, the same one the
    // controller gives the web channel, so those scripts can use what the shim defines.
    shim.setInjectionPoint(QWebEngineScript::DocumentCreation);
    shim.setWorldId(QWebEngineScript::MainWorld);
    shim.setRunsOnSubFrames(false);
    // qwebchannel.js comes first because it defines QWebChannel for the code after it; the newline
    // keeps the last line of one file from running into the next.
    shim.setSourceCode(readResource(QStringLiteral(":/qtwebchannel/qwebchannel.js"))
                       + QStringLiteral("\n")
                       + readResource(QStringLiteral(":/Webview/page-shim.js")));
    profile->scripts()->insert(shim);
    return profile;
}
