/*
 * Ties the platform's software updater to this application: picks the feed address, fetches the
 * feed over HTTP and supplies the request parameters. shared() builds both addresses from the host
 * setting; the constructor fills the gaps in the environment, sets up the base class and starts a
 * first background check. Later checks go through check(), which sets the feed before the base
 * class starts. The object is also its own delegate, so feedURL() and feedParameters() must be
 * able to answer before the constructor's last step.
 */
#include "App/updater.h"

#include "App/qeb-manager.h"
#include "Libs/Extensions/app-info.h"
#include "Libs/Extensions/http-client.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Foundation/user-defaults.h"
#include "Settings/UserDefaults/user-defaults-shared.h"

#include <QFile>
#include <QRegularExpression>
#include <QSysInfo>

namespace {

constexpr int intervalSeconds = 240;
// Beta mode asks for a check four times as often as the release feed: 240 / 60 = 4.
constexpr int betaIntervalSeconds = 60;

// An answer other than 200 is turned into an UpdateFeedError, so an error page's body is never
// returned as a feed.
QByteArray fetchFeed(const QUrl &url, const QString &)
{
    // Never destroyed: its network thread must not be ended after the application object.
    static auto *client = new VqHttpClient(VqHttpClient::Limits {});
    const VqHttpClient::Response answer = client->get(url);
    if (answer.statusCode != 200)
        throw platform::UpdateFeedError(
            QStringLiteral("The update server answered %1").arg(answer.statusCode));
    return answer.body;
}

// A blank host gives no URL. A bare host name gets https in front, a value with its own scheme
// keeps it, and setPath() replaces any path the setting carried.
std::optional<QUrl> feedOnHost(const QString &host, const QString &path)
{
    if (host.trimmed().isEmpty())
        return std::nullopt;
    QUrl url(host.contains(QStringLiteral("://")) ? host : QStringLiteral("https://") + host);
    url.setPath(path);
    return url;
}

} // namespace

Updater *Updater::shared()
{
    // The initialiser runs once and its result stays, also when it is null: a host set later takes
    // effect at the next start, and callers must expect null.
    static Updater *updater = []() -> Updater * {
        const QString host = platform::UserDefaults::standard()
                                 .string(DefaultsKey::updateServerHost)
                                 .value_or(QString());
        if (host.trimmed().isEmpty()) {
            vqLog().info(QStringLiteral("No update server is set up: updates are not checked"));
            return nullptr;
        }
        return new Updater(Environment {}, feedOnHost(host, releaseFeedPath),
                           feedOnHost(host, betaFeedPath));
    }();
    return updater;
}

// Base classes are initialised before members, so the versions and the fetch function are read
// from `environment` before m_environment moves it away.
Updater::Updater(Environment environment, std::optional<QUrl> updateURL,
                 std::optional<QUrl> updateBetaURL)
    : platform::SoftwareUpdater(environment.bundle.shortVersion.value_or(QString()),
                                environment.bundle.version.value_or(QString()),
                                environment.fetch ? environment.fetch
                                                  : platform::SoftwareUpdater::Fetch(fetchFeed)),
      m_environment(std::move(environment)), m_updateURL(std::move(updateURL)),
      m_updateBetaURL(std::move(updateBetaURL))
{
    // Calling an empty std::function throws, so each missing part gets its default here, before
    // isBeta() is called below and before a check can ask for the parameters.
    Environment &env = m_environment;
    if (!env.isBeta)
        env.isBeta = [] { return vqIsBeta(); };
    if (!env.preferredLanguages)
        env.preferredLanguages = [] { return QLocale().uiLanguages(); };
    if (!env.locale)
        env.locale = [] { return QLocale(); };
    if (!env.model)
        env.model = hardwareModel;
    if (!env.osVersion)
        env.osVersion = operatingSystemVersion;
    if (!env.userID)
        env.userID = [] { return QebManager::sharedManager().userID(); };

    const bool beta = env.isBeta();
    vqLog().info(env.bundle.releaseID() + QStringLiteral(", isBeta = ")
                 + (beta ? QStringLiteral("true") : QStringLiteral("false")));
    setFeedURL(beta ? m_updateBetaURL : m_updateURL);
    userAgent = env.bundle.releaseID();
    sendsSystemProfile = false;
    automaticallyDownloadsUpdates = defaults().boolValue(DefaultsKey::automaticallyUpdate);
    setUpdateCheckInterval(beta ? betaIntervalSeconds : intervalSeconds);
    setAutomaticallyChecksForUpdates(true);
    updaterDelegate = this;
    // Comes last: the feed, user agent, interval and delegate must be in place when the first
    // check starts.
    checkForUpdatesInBackground();
}

platform::UserDefaults &Updater::defaults() const
{
    return m_environment.defaults ? *m_environment.defaults : platform::UserDefaults::standard();
}

void Updater::check(bool beta)
{
    // Beta mode wins over the argument: check(false) still takes the beta feed there.
    setFeedURL(beta || m_environment.isBeta() ? m_updateBetaURL : m_updateURL);
    const std::optional<QUrl> url = storedFeedURL();
    vqLog().debug(QStringLiteral("check for updates: ")
                  + (url ? url->toString() : QStringLiteral("nil")));
    checkForUpdates();
}

void Updater::updateAutomaticUpdatesSettings()
{
    // The constructor reads this setting once; a later change reaches the updater through this
    // call.
    automaticallyDownloadsUpdates = defaults().boolValue(DefaultsKey::automaticallyUpdate);
    vqLog().debug(QStringLiteral("automatic updates: ")
                  + (automaticallyDownloadsUpdates ? QStringLiteral("on") : QStringLiteral("off")));
}

std::optional<QUrl> Updater::feedURL() const
{
    // In beta mode the stored address is ignored; otherwise it comes first, with the release feed
    // as the fallback.
    if (m_environment.isBeta())
        return m_updateBetaURL;
    const std::optional<QUrl> stored = storedFeedURL();
    return stored ? stored : m_updateURL;
}

QList<QPair<QString, QString>> Updater::feedParameters()
{
    const Environment &env = m_environment;
    const QStringList languages = env.preferredLanguages();
    const QLocale locale = env.locale();
    // A locale without a territory, such as plain "C", is sent as "XX", so the parameter is never
    // left empty for it.
    const QString region = locale.territory() == QLocale::AnyTerritory
        ? QStringLiteral("XX")
        : QLocale::territoryToCode(locale.territory());
    QList<QPair<QString, QString>> parameters {
        {QStringLiteral("rn"), env.bundle.releaseID()},
        {QStringLiteral("os"), env.osVersion()},
        {QStringLiteral("lang"), languages.isEmpty() ? QStringLiteral("en") : languages.first()},
        {QStringLiteral("locale"), locale.name()},
        {QStringLiteral("region"), region},
        {QStringLiteral("model"), env.model()},
        {QStringLiteral("version"), env.bundle.shortVersion.value_or(QStringLiteral("0.0"))},
        {QStringLiteral("build"), env.bundle.version.value_or(QStringLiteral("0"))},
    };
    // Sent only when the store has a value; the other parameters are always present.
    if (const std::optional<QString> cid = defaults().string(DefaultsKey::cid))
        parameters.append({QStringLiteral("cid"), *cid});
    parameters.append({QStringLiteral("aid"), env.userID()});
    return parameters;
}

QString Updater::hardwareModel()
{
    QFile file(QStringLiteral("/sys/class/dmi/id/product_name"));
    if (file.open(QIODevice::ReadOnly)) {
        // The system file ends with a line break, which trimming removes; a blank name falls
        // through to "Linux".
        const QString name = QString::fromUtf8(file.readAll()).trimmed();
        if (!name.isEmpty())
            return name;
    }
    return QStringLiteral("Linux");
}

QString Updater::operatingSystemVersion()
{
    static const QRegularExpression numbers(QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?"));
    const QRegularExpressionMatch match = numbers.match(QSysInfo::kernelVersion());
    // A group that did not match counts as 0: "6.8.0-45-generic" gives 6.8.0, "6.8" gives 6.8.0,
    // and text without a leading number gives 0.0.0.
    const auto part = [&](int n) {
        const QString text = match.captured(n);
        return text.isEmpty() ? QStringLiteral("0") : text;
    };
    return part(1) + u'.' + part(2) + u'.' + part(3);
}
