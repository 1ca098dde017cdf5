/*
 * Holds the attachments of the next support message, builds its JSON body and sends it through a
 * replaceable upload function. send() checks the address and transport, lets the delegate edit the
 * message, uploads on a pool thread and returns to the application's thread with the outcome. The
 * attachment list changes only through methods that emit attachmentsChanged() afterwards, so a
 * listener reads the new list. The form itself comes from a presenter installed for the whole
 * process.
 */
#include "Platform/Outside/support-kit.h"

#include "Platform/Foundation/qeb-log.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QThreadPool>

namespace platform {

namespace {

std::shared_ptr<SupportFormPresenter> &installedPresenter()
{
    static std::shared_ptr<SupportFormPresenter> presenter;
    return presenter;
}

} // namespace

SupportKit &SupportKit::shared()
{
    static SupportKit kit;
    return kit;
}

void SupportKit::setFormPresenter(std::shared_ptr<SupportFormPresenter> presenter)
{
    installedPresenter() = std::move(presenter);
}

void SupportKit::presentWindow()
{
    // The copy keeps the presenter alive while it shows the form, even if another is installed
    // during the call.
    const std::shared_ptr<SupportFormPresenter> presenter = installedPresenter();
    if (!presenter) {
        QebLog::sharedObject().log(3, QStringLiteral("No support form can be shown"));
        return;
    }
    presenter->present(*this);
}

void SupportKit::addAttachment(const SupportAttachment &attachment)
{
    m_attachments.append(attachment);
    Q_EMIT attachmentsChanged();
}

void SupportKit::removeAttachment(int index)
{
    // An index out of range, such as -1 for no selection, changes nothing and emits nothing.
    if (index < 0 || index >= m_attachments.size())
        return;
    m_attachments.removeAt(index);
    Q_EMIT attachmentsChanged();
}

void SupportKit::clearAttachments()
{
    m_attachments.clear();
    Q_EMIT attachmentsChanged();
}

QUrl SupportKit::messagesURL() const
{
    const QString host = serviceHost.trimmed();
    // The empty address is what makes send() refuse.
    if (host.isEmpty())
        return {};
    // A host with its own scheme is kept as it is; a bare name gets https.
    QUrl url(host.contains(QStringLiteral("://")) ? host : QStringLiteral("https://") + host);
    url.setPath(url.path().chopped(url.path().endsWith(u'/') ? 1 : 0)
                + QStringLiteral("/api/v1/messages"));
    return url;
}

// Only the product and form names come from the kit. Thread and metadata are taken from the
// message, so the caller has to copy the kit's values into it.
QByteArray SupportKit::messageBody(const SupportMessage &message) const
{
    QJsonArray files;
    // JSON can't hold raw bytes, so the data goes as Base64, which turns every 3 bytes into 4
    // characters.
    for (const SupportAttachment &attachment : message.attachments)
        files.append(QJsonObject {
            {QStringLiteral("name"), attachment.fileName},
            {QStringLiteral("data"), QString::fromLatin1(attachment.data.toBase64())}});
    QJsonObject info;
    for (auto entry = message.metadata.cbegin(); entry != message.metadata.cend(); ++entry)
        info.insert(entry.key(), entry.value());
    QJsonObject body {
        {QStringLiteral("product"), productName},     {QStringLiteral("form"), formIdentifier},
        {QStringLiteral("subject"), message.subject}, {QStringLiteral("body"), message.body},
        {QStringLiteral("email"), message.email},     {QStringLiteral("metadata"), info},
        {QStringLiteral("attachments"), files}};
    // Without a thread the key is left out altogether, not sent as null.
    if (message.threadId)
        body.insert(QStringLiteral("threadId"), *message.threadId);
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

void SupportKit::send(SupportMessage message, SendDone done)
{
    const QUrl url = messagesURL();
    if (url.isEmpty()) {
        // This refusal and the next run the callback before send() returns, and the delegate hears
        // nothing of the attempt.
        done(tr("No support service is set up, so the message cannot be sent."));
        return;
    }
    if (!m_upload) {
        done(tr("The message cannot be sent from this program."));
        return;
    }
    // Comes before the body is built, so the delegate's changes are in what is sent.
    if (delegate)
        delegate->supportKitWillSendMessage(message);
    // Built before the worker starts because it reads the kit's members, which belong to the main
    // thread.
    const QByteArray body = messageBody(message);
    const QPointer<SupportKit> self(this);
    // The lambda is mutable so that the message and the callback can be moved on to the block that
    // reports the outcome.
    QThreadPool::globalInstance()->start([self, upload = m_upload, url, body,
                                          message = std::move(message),
                                          done = std::move(done)]() mutable {
        std::optional<QString> error = upload(url, body);
        // Back on the main thread, the kit's; nothing runs once the kit is gone.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, error = std::move(error), message = std::move(message), done = std::move(done)] {
                if (!self)
                    return;
                if (error) {
                    QebLog::sharedObject().log(
                        3, QStringLiteral("Support message not sent: ") + *error);
                    done(error);
                    return;
                }
                // Cleared first, so the delegate and the callback already find the list empty.
                self->clearAttachments();
                // Read again here: the delegate set at this moment is told, which may not be the
                // one that saw the message leave.
                if (self->delegate)
                    self->delegate->supportKitDidSendMessage(message);
                done(std::nullopt);
            },
            Qt::QueuedConnection);
    });
}

} // namespace platform
