#pragma once

#include "Platform/Outside/support-kit.h"

#include <QList>
#include <QObject>
#include <QUrl>
#include <QVariantMap>
#include <optional>

namespace platform {
class UserDefaults;
}

// The base of the application delegate chain (QebAppDelegate → CocoaAppDelegate →
// QKAppDelegate): the report set-up, made once per process when the first delegate is made,
// and the support half: the support form with its one-shot context and its attachments, the
// issue links and the log file. Its subclass supplies the product's values. Main thread.
class QebAppDelegate : public QObject, public platform::SupportKitDelegate
{
    Q_OBJECT
public:
    // Keys of the support context.
    static inline const QString subjectTypesKey = QStringLiteral("subjectTypes");
    static inline const QString threadIdKey = QStringLiteral("threadId");
    static inline const QString bodyKey = QStringLiteral("body");
    static inline const QString attachLogsKey = QStringLiteral("attachLogs");
    static inline const QString attachPrefsKey = QStringLiteral("attachPrefs");
    // Set by links from outside: nothing is attached unasked, whatever the build.
    static inline const QString fromOutsideKey = QStringLiteral("fromOutside");

    explicit QebAppDelegate(platform::UserDefaults *defaults = nullptr);
    ~QebAppDelegate() override;

    // The settings of the report and support services (empty: nothing is sent).
    QString reportEndpoint() const;
    QString reportProjectURL() const;
    QVariantMap reportTags() const { return {}; }
    QString supportServiceHost() const;
    // A beta build (its version holds a "b"): the form then attaches the logs unasked.
    virtual bool isBetaBuild() const;

    // The product's values; the base throws ("quorelProductName missing").
    virtual QString quorelProductName() const;
    virtual QString quorelFormIdentifier() const;
    virtual QString githubProjectName() const;

    void setSupportContext(const std::optional<QVariantMap> &context)
    {
        m_supportContext = context;
    }
    const std::optional<QVariantMap> &supportContext() const { return m_supportContext; }

    // The files offered as "Attach Selected Documents" with the next form.
    static QList<QUrl> &supportDocumentURLs();

    virtual void doShowSupportForm(QObject *sender);
    void doShowSupportFormAfterCrash(QObject *sender);
    // An application URL with the host "support": continues the conversation "threadId"
    // when given. Such links come from any web page, so nothing is attached unasked.
    void handleSupportURL(const QUrl &url);
    void showSupportForm(QObject *sender);
    void attachPreferences();
    void attachConsoleLog();
    void doOpenBugReport();
    void doOpenFeatureRequest();
    void doOpenLogFile();
    // Logs a test error, which becomes an error report.
    void doError();

    // The user defaults as "Preferences.plist" sends them: without the settings that hold a
    // secret (tokens, passwords, keys).
    static QVariantMap shareablePreferences(const QVariantMap &all);
    static bool holdsSecret(const QString &key);

    // The issue pages: none for a bug report without a project name.
    static std::optional<QUrl> urlBugReport();
    static QUrl urlFeatureRequest();
    // The standard metadata of every support message.
    static void enrichQuorelInfo(QMap<QString, QString> &info);

    void supportKitWillSendMessage(platform::SupportMessage &message) override;
    void supportKitDidSendMessage(const platform::SupportMessage &message) override;

protected:
    platform::UserDefaults &defaults() const;
    virtual std::optional<QString> quorelModifySubject(const QString &subject);
    virtual void quorelModifyInfo(QMap<QString, QString> &info);
    virtual void quorelModifyMenu(QList<platform::SupportMenuItem> &menu);

private:
    platform::UserDefaults *m_defaults;
    std::optional<QVariantMap> m_supportContext;
};
