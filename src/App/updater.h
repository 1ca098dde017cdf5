#pragma once

#include "App/qeb-bundle-info.h"
#include "Platform/Outside/software-updater.h"

#include <QLocale>
#include <QStringList>
#include <functional>

namespace platform {
class UserDefaults;
}

// The application's update check: the release feed, or the beta feed in beta mode or when
// asked for, with the application's parameters on every request. It announces a newer
// release and never downloads one. One per process; main thread.
class Updater : public platform::SoftwareUpdater, public platform::SoftwareUpdaterDelegate
{
    Q_OBJECT
public:
    static inline const QString releaseFeedPath = QStringLiteral("/updater-macos2");
    static inline const QString betaFeedPath = QStringLiteral("/updater-macos2-beta");

    // What the parameters are made of; tests replace each part.
    struct Environment
    {
        platform::UserDefaults *defaults = nullptr; // the standard store when null
        QebBundleInfo bundle = QebBundleInfo::main();
        std::function<bool()> isBeta;
        std::function<QStringList()> preferredLanguages;
        std::function<QLocale()> locale;
        std::function<QString()> model;
        std::function<QString()> osVersion;
        std::function<QString()> userID;
        Fetch fetch;
    };

    // The process's updater, made at the first call; none without an update host setting.
    static Updater *shared();

    Updater(Environment environment, std::optional<QUrl> updateURL,
            std::optional<QUrl> updateBetaURL);

    const std::optional<QUrl> &updateURL() const { return m_updateURL; }
    const std::optional<QUrl> &updateBetaURL() const { return m_updateBetaURL; }

    // Sets the feed (the beta one when asked or in beta mode) and starts a check the user
    // asked for.
    void check(bool beta);
    void vqCheckForUpdates() { check(false); }
    void vqCheckForBetaUpdates() { check(true); }
    void updateAutomaticUpdatesSettings();

    std::optional<QUrl> feedURL() const override;
    QList<QPair<QString, QString>> feedParameters() override;

    // The hardware model: the DMI product name; "Linux" when the system tells none.
    static QString hardwareModel();
    // The kernel's version as major.minor.patch.
    static QString operatingSystemVersion();

private:
    platform::UserDefaults &defaults() const;

    Environment m_environment;
    std::optional<QUrl> m_updateURL;
    std::optional<QUrl> m_updateBetaURL;
};
