/*
 * Gives an application its support form, its bug report and feature request pages and access to
 * its log. A request for the form may first leave a context in m_supportContext; showSupportForm
 * turns that into the settings of the process-wide SupportKit, presents the window and drops the
 * context. The kit then calls back here around the sending of a message. Product name, form
 * identifier and GitHub project throw in this class, so a subclass has to supply them before the
 * form or the issue pages can be used.
 */
#include "App/qeb-app-delegate.h"

#include "App/qeb-manager.h"
#include "Libs/Extensions/localization.h"
#include "Libs/Extensions/url-open.h"
#include "Libs/Extensions/url-query.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Archive/property-list.h"
#include "Platform/Files/file-reveal.h"
#include "Platform/Foundation/alert-presenter.h"
#include "Platform/Foundation/qeb-log.h"
#include "Platform/Foundation/user-defaults.h"
#include "Settings/UserDefaults/user-defaults-shared.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>
#include <QUuid>
#include <stdexcept>

namespace {

// Ends with a slash because issueURL appends the project name directly.
const QString issueAccount = QStringLiteral("https://github.com/parvello/");
const QString defaultIssueProject = QStringLiteral("folvara-api");
const QString usageStatisticsPage = QStringLiteral("https://stats.parvello.com/folvara");

// Being noreturn lets the getters that call it end without a return statement. The exception's
// text names the getter, as in "githubProjectName missing".
[[noreturn]] void missing(const char *getter)
{
    throw std::logic_error(std::string(getter) + " missing");
}

// The format's %1 becomes the release ID and %2 the user ID, both replaced in one pass. The body
// is percent-encoded because it holds spaces and line breaks (a break becomes %0A), and a raw & or
// # would end it early. The answer is empty only for an empty project name, which
// urlFeatureRequest relies on.
std::optional<QUrl> issueURL(const QString &project, const QString &bodyFormat,
                             const QString &label)
{
    if (project.isEmpty())
        return std::nullopt;
    QebManager &manager = QebManager::sharedManager();
    const QString body = bodyFormat.arg(manager.releaseID(), manager.userID());
    return QUrl(issueAccount + project + QStringLiteral("/issues/new?labels=")
                + QebManager::environmentID() + u',' + label + QStringLiteral("&body=")
                + QString::fromLatin1(QUrl::toPercentEncoding(body)));
}

// No value means that there is no such regular file or that it cannot be opened; an empty file
// gives an empty array instead.
std::optional<QByteArray> readRegularFile(const QString &path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// Never set back, so a later delegate with other defaults does not change the reporting of the
// process.
bool processReportingSetUp = false;

} // namespace

QebAppDelegate::QebAppDelegate(platform::UserDefaults *defaults) : m_defaults(defaults)
{
    // One set-up per process, by its first delegate.
    if (!processReportingSetUp) {
        // The getters below read m_defaults, which the initializer list has already set. Called
        // from a constructor, they run without any override of a subclass, whose part does not
        // exist yet.
        processReportingSetUp = true;
        QebManager &manager = QebManager::sharedManager();
        manager.configureWithReportEndpoint(reportEndpoint(), reportProjectURL(), reportTags());
    }
    // The manager may keep this function longer than the delegate lives; the QPointer turns a late
    // call into one that does nothing.
    QebManager::sharedManager().setSupportFormOpener([self = QPointer<QebAppDelegate>(this)] {
        if (self)
            self->doShowSupportFormAfterCrash(nullptr);
    });
}

QebAppDelegate::~QebAppDelegate()
{
    QebManager::sharedManager().setSupportFormOpener({});
    // The kit is shared, so its delegate is cleared only while it is still this object; another
    // delegate that has since shown the form stays in place.
    if (platform::SupportKit::shared().delegate == this)
        platform::SupportKit::shared().delegate = nullptr;
}

platform::UserDefaults &QebAppDelegate::defaults() const
{
    return m_defaults ? *m_defaults : platform::UserDefaults::standard();
}

QString QebAppDelegate::reportEndpoint() const
{
    // An unset key reads as an empty string, here and in the two getters that follow.
    return defaults().string(DefaultsKey::crashReportEndpoint).value_or(QString());
}

QString QebAppDelegate::reportProjectURL() const
{
    return defaults().string(DefaultsKey::crashReportProjectURL).value_or(QString());
}

QString QebAppDelegate::supportServiceHost() const
{
    return defaults().string(DefaultsKey::supportServiceHost).value_or(QString());
}

bool QebAppDelegate::isBetaBuild() const
{
    return QebManager::sharedManager().isBetaBuild();
}

QString QebAppDelegate::quorelProductName() const
{
    missing("quorelProductName");
}

QString QebAppDelegate::quorelFormIdentifier() const
{
    missing("quorelFormIdentifier");
}

QString QebAppDelegate::githubProjectName() const
{
    missing("githubProjectName");
}

QList<QUrl> &QebAppDelegate::supportDocumentURLs()
{
    // One list for the process, made on the first call. Callers get a reference, so what they
    // change stays changed for the next caller.
    static QList<QUrl> urls;
    return urls;
}

void QebAppDelegate::doShowSupportForm(QObject *sender)
{
    showSupportForm(sender);
}

void QebAppDelegate::doShowSupportFormAfterCrash(QObject *sender)
{
    // Replaces any context still waiting. The presence of the attach key is what counts in
    // showSupportForm, not its value.
    m_supportContext
        = QVariantMap {{subjectTypesKey, QStringList {platform::SupportKit::subjectProblem}},
                       {bodyKey, vqLocalized(QStringLiteral("support.feedbackError"))},
                       {attachLogsKey, true}};
    showSupportForm(sender);
}

void QebAppDelegate::handleSupportURL(const QUrl &url)
{
    if (url.host() != QLatin1String("support"))
        return;
    const QMap<QString, QString> query = vqQueryParameters(url);
    // The mark for a request from outside keeps showSupportForm from attaching anything by itself.
    // With ?threadId=42 the form continues thread 42 with a prepared body; without it, an ordinary
    // empty request opens.
    QVariantMap context {{fromOutsideKey, true}};
    if (const auto thread = query.find(QStringLiteral("threadId")); thread != query.end()) {
        context.insert(threadIdKey, *thread);
        context.insert(bodyKey, vqLocalized(QStringLiteral("support.feedbackSupportUrl")));
    }
    m_supportContext = context;
    showSupportForm(nullptr);
}

void QebAppDelegate::showSupportForm(QObject *)
{
    platform::SupportKit &kit = platform::SupportKit::shared();
    const QVariantMap context = m_supportContext.value_or(QVariantMap());
    // The kit keeps its values between forms, so each one is set again here, including an empty
    // thread ID; otherwise a new request could carry over the last one's thread.
    kit.productName = quorelProductName();
    kit.formIdentifier = quorelFormIdentifier();
    kit.supportedLanguages = {QStringLiteral("en"), QStringLiteral("de")};
    kit.delegate = this;
    kit.subjectTypes = context.contains(subjectTypesKey)
        ? context.value(subjectTypesKey).toStringList()
        : QStringList {platform::SupportKit::subjectSupportRequest};
    kit.threadId = context.contains(threadIdKey)
        ? std::optional<QString>(context.value(threadIdKey).toString())
        : std::nullopt;
    kit.body = context.value(bodyKey).toString();
    // Has to come before the attach calls below, which add to the same list.
    kit.clearAttachments();

    // A beta build attaches both log and preferences, while a release build after a crash attaches
    // the log only. A request from outside attaches neither, even in a beta; the user can still
    // add them from the menu.
    const bool offerOnly = context.contains(fromOutsideKey);
    const bool beta = isBetaBuild() && !offerOnly;
    if (!offerOnly && (context.contains(attachLogsKey) || beta))
        attachConsoleLog();
    if (!offerOnly && (context.contains(attachPrefsKey) || beta))
        attachPreferences();

    // Items of a subclass come first, followed by the two attach items.
    QList<platform::SupportMenuItem> menu;
    quorelModifyMenu(menu);
    const QPointer<QebAppDelegate> self(this);
    menu.append({vqLocalized(QStringLiteral("Attach Preferences")), [self] {
                     if (self)
                         self->attachPreferences();
                 }});
    menu.append({vqLocalized(QStringLiteral("Attach Log Files")), [self] {
                     if (self)
                         self->attachConsoleLog();
                 }});
    kit.menu = menu;

    QMap<QString, QString> info;
    // The general entries go in first, so that a subclass's quorelModifyInfo can see, change or
    // remove them.
    enrichQuorelInfo(info);
    quorelModifyInfo(info);
    kit.metadata = info;
    kit.serviceHost = supportServiceHost();
    kit.setUpload(&QebManager::postJSON);
    kit.presentWindow();
    // The context serves one form only; without this, the next plain request would reopen with the
    // crash text or the old thread.
    m_supportContext.reset();
}

bool QebAppDelegate::holdsSecret(const QString &key)
{
    // Judges the name alone, in any letter case: accessToken and sortKey match, keyboardLayout
    // does not, since a plain "key" counts only at the end. Harmless names can match too and are
    // then left out.
    static const QRegularExpression secret(
        QStringLiteral("token|password|passwd|secret|passphrase|credential|(?:^|[a-z_])key$"
                       "|apikey|accesskey|privatekey"),
        QRegularExpression::CaseInsensitiveOption);
    return key == DefaultsKey::exchangeRateAccessToken || secret.match(key).hasMatch();
}

QVariantMap QebAppDelegate::shareablePreferences(const QVariantMap &all)
{
    QVariantMap result;
    // A new setting that holds a secret needs a name that holdsSecret recognizes, or its own test
    // there, as everything else is copied.
    for (auto entry = all.cbegin(); entry != all.cend(); ++entry) {
        if (!holdsSecret(entry.key()))
            result.insert(entry.key(), entry.value());
    }
    return result;
}

void QebAppDelegate::attachPreferences()
{
    const QVariantMap preferences = shareablePreferences(defaults().dictionaryRepresentation());
    // A failure here is only logged, so the form still opens, without this attachment.
    try {
        platform::SupportKit::shared().addAttachment(
            {QStringLiteral("Preferences.plist"),
             platform::dataFromPropertyList(preferences, platform::PropertyListFormat::xml)});
    } catch (const std::exception &error) {
        vqLog().warning(QStringLiteral("Preferences not attached: ")
                        + QString::fromUtf8(error.what()));
    }
}

void QebAppDelegate::attachConsoleLog()
{
    platform::QebLog &log = platform::QebLog::sharedObject();
    // Writes out what is still buffered, so that the files read below include the latest messages.
    // A log file that does not exist is skipped.
    log.flush();
    for (const QString &path : {log.currentLogFilePath(), log.previousLogFilePath()}) {
        if (const std::optional<QByteArray> bytes = readRegularFile(path))
            platform::SupportKit::shared().addAttachment({QFileInfo(path).fileName(), *bytes});
    }
}

std::optional<QUrl> QebAppDelegate::urlBugReport()
{
    // The name comes from the manager, so doOpenBugReport has to set it first.
    const QString project = QebManager::sharedManager().githubName();
    if (project.isEmpty()) {
        vqLog().error(QStringLiteral("GitHub project name not set, cannot create bug report URL"));
        return std::nullopt;
    }
    return issueURL(project,
                    QStringLiteral("Please describe how the error can be reproduced:\n\n\n"
                                   "App Version Info:\n%1 %2"),
                    QStringLiteral("bug_report"));
}

QUrl QebAppDelegate::urlFeatureRequest()
{
    QString project = QebManager::sharedManager().githubName();
    if (project.isEmpty())
        project = defaultIssueProject;
    // Dereferencing is valid because the fallback above rules out an empty project name.
    return *issueURL(project,
                     QStringLiteral("Please explain your idea to make the app better:\n\n\n"
                                    "App Version Info:\n%1 %2"),
                     QStringLiteral("feature_request"));
}

void QebAppDelegate::doOpenBugReport()
{
    QebManager::sharedManager().setGithubName(githubProjectName());
    // The fully encoded form keeps the escapes that issueURL put in, such as %0A for line breaks.
    if (const std::optional<QUrl> url = urlBugReport())
        vqOpenURLString(url->toString(QUrl::FullyEncoded));
}

void QebAppDelegate::doOpenFeatureRequest()
{
    QebManager::sharedManager().setGithubName(githubProjectName());
    vqOpenURLString(urlFeatureRequest().toString(QUrl::FullyEncoded));
}

void QebAppDelegate::doOpenLogFile()
{
    platform::QebLog &log = platform::QebLog::sharedObject();
    log.flush();
    const QString path = log.currentLogFilePath();
    if (!path.isEmpty())
        platform::revealInFileManager({QUrl::fromLocalFile(path)});
}

void QebAppDelegate::doError()
{
    // The random ID makes each test error distinguishable in the log.
    vqLog().error(QStringLiteral("This is a test error: ")
                  + QUuid::createUuid().toString(QUuid::WithoutBraces));
}

void QebAppDelegate::enrichQuorelInfo(QMap<QString, QString> &info)
{
    QebManager &manager = QebManager::sharedManager();
    const QString user = manager.userID();
    // The link is extended with &, so the project URL is expected to have a query part already.
    // Decoded, the added query reads user:id: followed by the user ID.
    if (const QString project = manager.projectURLString(); !project.isEmpty())
        info.insert(QStringLiteral("Crash Reports"),
                    project + QStringLiteral("&query=user%3Aid%3A") + user);
    info.insert(QStringLiteral("App User UID"), user);
    // For user u1 this is {"aid":"u1"}, which goes into the link as %7B%22aid%22%3A%22u1%22%7D.
    const QByteArray props
        = QJsonDocument(QJsonObject {{QStringLiteral("aid"), user}}).toJson(QJsonDocument::Compact);
    info.insert(QStringLiteral("App Plausible Updates"),
                usageStatisticsPage + QStringLiteral("?props=")
                    + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(props))));
    info.insert(QStringLiteral("Hardware Memory"),
                QStringLiteral("%1 GB").arg(QebManager::systemPhysicalMemoryInGB()));
    // The desktop does not tell which applications run.
    info.insert(QStringLiteral("XX Running Apps"), QString());
}

std::optional<QString> QebAppDelegate::quorelModifySubject(const QString &)
{
    // No value tells supportKitWillSendMessage to leave the subject as it is.
    return std::nullopt;
}

void QebAppDelegate::quorelModifyInfo(QMap<QString, QString> &) { }

void QebAppDelegate::quorelModifyMenu(QList<platform::SupportMenuItem> &) { }

void QebAppDelegate::supportKitWillSendMessage(platform::SupportMessage &message)
{
    // With subject Problem, label Pro and version 2.1 the result is "Problem — Pro Version 2.1".
    // All three are filled in at once, so a %2 typed into the subject stays as typed.
    if (const std::optional<QString> label = quorelModifySubject(message.subject))
        message.subject
            = QStringLiteral("%1 — %2 Version %3")
                  .arg(message.subject, *label,
                       QebManager::sharedManager().bundle().shortVersion.value_or(QString()));
}

void QebAppDelegate::supportKitDidSendMessage(const platform::SupportMessage &)
{
    // Without a presenter installed, the thank-you message is simply not shown.
    if (const std::shared_ptr<platform::AlertPresenter> presenter = platform::alertPresenter())
        presenter->showAlert(vqLocalized(QStringLiteral("support.sent")),
                             vqLocalized(QStringLiteral("support.feedback")));
}
