/*
 * Fetches a JSON feed, picks its highest release and tells the installed announcer when that
 * release is later than the running one. A check builds its request address first, then
 * readNewer() fetches, parses and compares, and announce() reports. Checks started by the timer or
 * by the two public check methods read on a pool thread and return to the main queue to report,
 * while checkNow() does it all on the calling thread. The announcer is shared by every updater in
 * the process.
 */
#include "Platform/Outside/software-updater.h"

#include "Platform/Foundation/qeb-log.h"
#include "Platform/QebKit/qeb-queue.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QThreadPool>
#include <QUrlQuery>
#include <QVersionNumber>

namespace platform {

namespace {

std::shared_ptr<UpdateAnnouncer> &installedAnnouncer()
{
    static std::shared_ptr<UpdateAnnouncer> announcer;
    return announcer;
}

// Lets a feed write a version or build as a JSON number: 400 becomes "400". Other types and
// missing keys give an empty string.
QString textOf(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toDouble());
    return QString();
}

} // namespace

SoftwareUpdater::SoftwareUpdater(QString currentVersion, QString currentBuild, Fetch fetch)
    : m_currentVersion(std::move(currentVersion)), m_currentBuild(std::move(currentBuild)),
      m_fetch(std::move(fetch))
{
    connect(&m_timer, &QTimer::timeout, this, [this] { checkForUpdatesInBackground(); });
}

void SoftwareUpdater::setAnnouncer(std::shared_ptr<UpdateAnnouncer> announcer)
{
    installedAnnouncer() = std::move(announcer);
}

// The running timer is itself the setting that automaticallyChecksForUpdates() returns. The first
// check comes one full interval after this call, and switching on again restarts the wait.
void SoftwareUpdater::setAutomaticallyChecksForUpdates(bool on)
{
    if (on)
        m_timer.start(m_intervalSeconds * 1000);
    else
        m_timer.stop();
}

void SoftwareUpdater::setUpdateCheckInterval(int seconds)
{
    // At least one second, because a timer of zero would fire on every pass of the event loop.
    m_intervalSeconds = std::max(seconds, 1);
    // Restarts only a running timer, so changing the interval doesn't switch automatic checks on.
    if (m_timer.isActive())
        m_timer.start(m_intervalSeconds * 1000);
}

void SoftwareUpdater::checkForUpdates()
{
    checkOnWorker(true);
}

void SoftwareUpdater::checkForUpdatesInBackground()
{
    checkOnWorker(false);
}

void SoftwareUpdater::checkOnWorker(bool userInitiated)
{
    // One worker check at a time: a request made meanwhile is dropped, not queued. The flag is
    // touched only here and in the block sent to the main queue, so it has no lock; checkNow()
    // ignores it.
    if (m_checking)
        return;
    m_checking = true;
    // The parameters and the address are read here, on the main thread.
    const std::optional<QUrl> url = requestURL();
    const QPointer<SoftwareUpdater> self(this);
    // The worker gets copies of all it needs and calls a static method, so it never reads the
    // updater, which may be destroyed during the fetch.
    QThreadPool::globalInstance()->start([self, url, userInitiated, fetch = m_fetch,
                                          agent = userAgent, version = m_currentVersion,
                                          build = m_currentBuild] {
        std::optional<QString> error;
        const std::optional<UpdateItem> newer = readNewer(url, fetch, agent, version, build, error);
        QebQueue::main(
            [self, newer, error, userInitiated] {
                if (!self)
                    return;
                // Cleared before announcing, so an announcer that asks for another check from its
                // callback isn't turned away.
                self->m_checking = false;
                announce(newer, error, userInitiated);
            },
            true);
    });
}

// Uses no member, which lets it run on a worker. Failures come back as text in the error argument
// and the result is then empty; an empty result without an error means nothing newer.
std::optional<UpdateItem> SoftwareUpdater::readNewer(const std::optional<QUrl> &url,
                                                     const Fetch &fetch, const QString &agent,
                                                     const QString &version, const QString &build,
                                                     std::optional<QString> &error)
{
    try {
        // Thrown so that a missing address is logged and reported the same way as a failed fetch.
        if (!url)
            throw UpdateFeedError(QStringLiteral("No update feed is set up"));
        std::optional<UpdateItem> newer = newestItem(fetch(*url, agent));
        // An equal release is dropped too: with 2.2 build 400 running, a feed topped by 2.2 build
        // 400 yields nothing.
        if (newer && !isNewer(newer->version, newer->build, version, build))
            newer.reset();
        return newer;
    } catch (const std::exception &failure) {
        error = QString::fromUtf8(failure.what());
        QebLog::sharedObject().log(3, QStringLiteral("Update check failed: ") + *error);
    }
    return std::nullopt;
}

void SoftwareUpdater::announce(const std::optional<UpdateItem> &newer,
                               const std::optional<QString> &error, bool userInitiated)
{
    // The local copy keeps the announcer alive during the call even if another is installed
    // meanwhile.
    const std::shared_ptr<UpdateAnnouncer> announcer = installedAnnouncer();
    if (!announcer)
        return;
    // A newer release is told after both kinds of check. The other outcomes, errors included, are
    // told only when the user asked; a silent check leaves them to the log.
    if (newer)
        announcer->announceUpdate(*newer);
    else if (userInitiated)
        announcer->reportNoUpdate(error);
}

std::optional<QUrl> SoftwareUpdater::requestURL() const
{
    std::optional<QUrl> url = feedURL();
    if (!url || url->isEmpty())
        return std::nullopt;
    if (updaterDelegate) {
        // Starts from the query already in the feed address, so its items stay and the delegate's
        // follow them.
        QUrlQuery query(*url);
        // Values are encoded first because Qt leaves a plus sign alone in a query and many servers
        // read it as a space: "a+b" is sent as "a%2Bb". Names are added as given.
        for (const auto &[name, value] : updaterDelegate->feedParameters())
            query.addQueryItem(name, QString::fromLatin1(QUrl::toPercentEncoding(value)));
        url->setQuery(query);
    }
    return url;
}

// Blocks its caller for the whole fetch and announces before it returns.
std::optional<UpdateItem> SoftwareUpdater::checkNow(bool userInitiated)
{
    std::optional<QString> error;
    const std::optional<UpdateItem> newer
        = readNewer(requestURL(), m_fetch, userAgent, m_currentVersion, m_currentBuild, error);
    announce(newer, error, userInitiated);
    return newer;
}

std::optional<UpdateItem> SoftwareUpdater::newestItem(const QByteArray &feed)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(feed, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        throw UpdateFeedError(QStringLiteral("The update feed is no JSON object"));
    const QJsonValue items = document.object().value(QStringLiteral("items"));
    if (!items.isArray())
        throw UpdateFeedError(QStringLiteral("The update feed has no list of items"));
    std::optional<UpdateItem> newest;
    for (const QJsonValue &entry : items.toArray()) {
        // An entry that is no object becomes an empty one, has no version and is skipped below, so
        // one bad entry doesn't spoil the feed.
        const QJsonObject object = entry.toObject();
        UpdateItem item {textOf(object.value(QStringLiteral("version"))),
                         textOf(object.value(QStringLiteral("build"))),
                         object.value(QStringLiteral("notes")).toString(),
                         QUrl(object.value(QStringLiteral("downloadPage")).toString())};
        const QString scheme = item.downloadPage.scheme();
        // Only items that name a version and a web page to go to.
        if (item.version.isEmpty() || (scheme != u"https" && scheme != u"http"))
            continue;
        // The feed needs no order. Of two items equal in version and build the first stays, since
        // only a strictly later one replaces it.
        if (!newest || isNewer(item.version, item.build, newest->version, newest->build))
            newest = item;
    }
    // Empty when no item qualified, which is not an error.
    return newest;
}

bool SoftwareUpdater::isNewer(const QString &versionA, const QString &buildA,
                              const QString &versionB, const QString &buildB)
{
    // Compares number by number, so 2.10 comes after 2.9, which a text comparison would reverse.
    const int byVersion = QVersionNumber::compare(QVersionNumber::fromString(versionA),
                                                  QVersionNumber::fromString(versionB));
    if (byVersion != 0)
        return byVersion > 0;
    // Decides only between equal versions, as numbers: 1000 is later than 999. Text that is no
    // number counts as 0.
    return buildA.toLongLong() > buildB.toLongLong();
}

} // namespace platform
