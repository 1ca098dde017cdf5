#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace platform {

struct SupportAttachment
{
    QString fileName;
    QByteArray data;
};

// An extra entry of the form's attachment menu.
struct SupportMenuItem
{
    QString title;
    std::function<void()> action;
};

// One message as it leaves for the support service.
struct SupportMessage
{
    QString subject;
    QString body;
    QString email;
    std::optional<QString> threadId;
    QMap<QString, QString> metadata;
    QList<SupportAttachment> attachments;
};

// Told before a message leaves (it may change it) and after the service took it.
class SupportKitDelegate
{
public:
    virtual ~SupportKitDelegate() = default;
    virtual void supportKitWillSendMessage(SupportMessage &message) = 0;
    virtual void supportKitDidSendMessage(const SupportMessage &message) = 0;
};

class SupportKit;

// Shows the form; the widget layer installs it, tests a recorder. present() returns at once
// with the form shown.
class SupportFormPresenter
{
public:
    virtual ~SupportFormPresenter() = default;
    virtual void present(SupportKit &kit) = 0;
};

// The support form's kit: what the form offers (subjects, body, the conversation to continue,
// the attachment menu, the metadata sent along), the attachments gathered for the next
// message, and the upload to the support service. Without a service host nothing is sent and
// the form says so. Main thread.
class SupportKit : public QObject
{
    Q_OBJECT
public:
    static inline const QString subjectProblem = QStringLiteral("Problem");
    static inline const QString subjectSupportRequest = QStringLiteral("Support Request");

    // The transport of one message: its JSON body POSTed to the address; the error text when
    // the service did not take it. It may block: it runs on a worker thread.
    using Upload = std::function<std::optional<QString>(const QUrl &, const QByteArray &)>;
    // The outcome of a send: the error text, none when the message has left.
    using SendDone = std::function<void(const std::optional<QString> &error)>;

    static SupportKit &shared();
    static void setFormPresenter(std::shared_ptr<SupportFormPresenter> presenter);

    QString productName;
    QString formIdentifier;
    QStringList supportedLanguages;
    SupportKitDelegate *delegate = nullptr;
    QStringList subjectTypes;
    std::optional<QString> threadId;
    QString body;
    QList<SupportMenuItem> menu;
    QMap<QString, QString> metadata;
    QString serviceHost; // "https://host" or a bare host name; empty: nothing is sent

    void setUpload(Upload upload) { m_upload = std::move(upload); }

    // Shows the form through the installed presenter (logged without one).
    void presentWindow();
    bool isPresented() const { return m_presented; }
    void setPresented(bool presented) { m_presented = presented; }

    void addAttachment(const SupportAttachment &attachment);
    void removeAttachment(int index);
    const QList<SupportAttachment> &attachments() const { return m_attachments; }
    void clearAttachments();

    // The address messages go to: the host's "/api/v1/messages"; empty without a host.
    QUrl messagesURL() const;
    // The delegate's last word, then the upload on a worker thread, so the form stays alive
    // while the service answers; `done` runs on the main thread with the error text, or
    // none once the message has left (then the attachments are cleared; until then they stay
    // for a new try). Without a service or a transport `done` runs at once. Nothing runs
    // after the kit is gone.
    void send(SupportMessage message, SendDone done);
    QByteArray messageBody(const SupportMessage &message) const;

Q_SIGNALS:
    void attachmentsChanged();

private:
    QList<SupportAttachment> m_attachments;
    Upload m_upload;
    bool m_presented = false;
};

} // namespace platform
