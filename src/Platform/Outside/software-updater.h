#pragma once

#include "Platform/Foundation/error.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace platform {

// A feed that is not the update feed's JSON.
class UpdateFeedError : public Error
{
public:
    explicit UpdateFeedError(const QString &message) : Error(message) { }
};

// One release the feed offers.
struct UpdateItem
{
    QString version;
    QString build;
    QString notes;
    QUrl downloadPage;
};

class SoftwareUpdaterDelegate
{
public:
    virtual ~SoftwareUpdaterDelegate() = default;
    // Name and value pairs sent with each feed request, in order.
    virtual QList<QPair<QString, QString>> feedParameters() = 0;
    virtual bool shouldPromptForPermissionToCheckForUpdates() { return false; }
};

// Tells the user of a newer release; the widget layer installs it.
class UpdateAnnouncer
{
public:
    virtual ~UpdateAnnouncer() = default;
    virtual void announceUpdate(const UpdateItem &item) = 0;
    // After a check the user asked for: nothing newer, or the feed could not be read.
    virtual void reportNoUpdate(const std::optional<QString> &error) = 0;
};

// The update check: reads the feed, and announces a release newer than the running one
// (its notes and download page). It never downloads or runs anything.
//
// The feed is JSON: {"items": [{"version": "2.2", "build": "400", "notes": "…",
// "downloadPage": "https://…"}, …]}. Requests carry the delegate's parameters as query items.
// Main thread; a check's read runs on a worker.
class SoftwareUpdater : public QObject
{
    Q_OBJECT
public:
    // Reads the feed at the address (throws on failure: no answer, a status other than 200).
    using Fetch = std::function<QByteArray(const QUrl &, const QString &userAgent)>;

    SoftwareUpdater(QString currentVersion, QString currentBuild, Fetch fetch);

    static void setAnnouncer(std::shared_ptr<UpdateAnnouncer> announcer);

    virtual std::optional<QUrl> feedURL() const { return m_feedURL; }
    virtual void setFeedURL(const std::optional<QUrl> &url) { m_feedURL = url; }
    std::optional<QUrl> storedFeedURL() const { return m_feedURL; }

    QString userAgent;
    bool sendsSystemProfile = false;
    // Kept for the settings; a newer release is only announced either way.
    bool automaticallyDownloadsUpdates = false;
    SoftwareUpdaterDelegate *updaterDelegate = nullptr;

    bool automaticallyChecksForUpdates() const { return m_timer.isActive(); }
    void setAutomaticallyChecksForUpdates(bool on);
    int updateCheckInterval() const { return m_intervalSeconds; }
    void setUpdateCheckInterval(int seconds);

    // A check the user asked for (says when nothing is newer) and a silent one.
    void checkForUpdates();
    void checkForUpdatesInBackground();

    // The request address: the feed with the delegate's parameters; none without a feed.
    std::optional<QUrl> requestURL() const;
    // One whole check, waited for: the newer release announced, or none. Failures are
    // logged (and told when the user asked).
    std::optional<UpdateItem> checkNow(bool userInitiated);

    // The newest item of a feed; throws UpdateFeedError for anything but the feed's JSON.
    static std::optional<UpdateItem> newestItem(const QByteArray &feed);
    // Whether version a (with build) comes after version b: numeric components, then builds.
    static bool isNewer(const QString &versionA, const QString &buildA, const QString &versionB,
                        const QString &buildB);

private:
    void checkOnWorker(bool userInitiated);
    static std::optional<UpdateItem> readNewer(const std::optional<QUrl> &url, const Fetch &fetch,
                                               const QString &agent, const QString &version,
                                               const QString &build, std::optional<QString> &error);
    static void announce(const std::optional<UpdateItem> &newer,
                         const std::optional<QString> &error, bool userInitiated);

    QString m_currentVersion;
    QString m_currentBuild;
    Fetch m_fetch;
    std::optional<QUrl> m_feedURL;
    QTimer m_timer;
    int m_intervalSeconds = 86400;
    bool m_checking = false;
};

} // namespace platform
