/*
 * Closes an import batch: finishImportSession decides who is told what, then saves the library.
 * Sessions with a source, or ones that ask for it, get a desktop notification built from one
 * imported document, its text and a small picture of its asset. Sessions without a source show
 * their errors in an alert instead. Trouble with the notification's source or picture costs only
 * that part of it, and the handled errors do not keep the batch from being saved.
 */
#include "Import/import-completion.h"

#include "Database/CoreData/record-predicates.h"
#include "Database/Schema/document-schema.h"
#include "Database/Schema/source-schema.h"
#include "Import/import-library.h"
#include "Import/qk-import-session.h"
#include "Libs/Extensions/alerts.h"
#include "Libs/Extensions/localization.h"
#include "Libs/LoggingCommon/logger.h"
#include "Libs/PDF/smart-pdf-bitmap.h"
#include "Platform/Notify/user-notification-center.h"
#include "Platform/PDF/pdf-document.h"
#include "Platform/PDF/pdf-page.h"
#include "Platform/QebKit/qeb-file-manager.h"
#include "Platform/QebKit/qeb-image.h"
#include "Platform/Store/fetch-request.h"
#include "Platform/Store/managed-object-context.h"

#include <QFile>
#include <QUuid>

namespace {

constexpr int maxListedErrors = 10;
// The thumbnail's longer side; the desktop shows notification images small.
constexpr int thumbnailSide = 256;

QString uuidText()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

void finishImportSession(const std::shared_ptr<QKImportSession> &session,
                         const std::shared_ptr<ImportLibrary> &library)
{
    if (!session || !library)
        return;
    const std::shared_ptr<platform::ManagedObjectContext> moc = library->mainContext();
    if (!moc)
        return;
    // A batch that imported nothing sends no notification, whatever its settings.
    if (session->importCount() >= 1 && (session->hasSourceID() || session->userNotify()))
        sendImportNotification(*session, *moc);
    // For a session with a source no alert opens; its failures appear only in the summary below.
    if (!session->hasSourceID())
        showImportErrors(*session);
    // A batch that left anything out says so in the user log when it ends.
    const qsizetype failed = session->errorMessages().size();
    const qsizetype skipped = session->duplicateMessages().size();
    if (failed > 0 || skipped > 0) {
        // With 12 imported, 3 duplicates and 1 failure the format receives 12, 3 and 1, and the
        // line is logged as a warning; without the failure it is an ordinary entry. A batch with
        // neither duplicates nor failures logs no summary.
        const QString summary
            = vqLocalizedFormat(QStringLiteral("import.batchSummary"),
                                {session->importCount(), qint64(skipped), qint64(failed)});
        if (failed > 0)
            vqLog().userWarn(summary);
        else
            vqLog().user(summary);
    }
    // The save is reached even when the batch imported nothing, since only a missing session,
    // library or context returns early.
    library->saveDocument();
}

// Finds the batch's documents by the session's date, which must equal their importGroupDate. The
// first one found stands for the whole batch; if there is none, or the fetch fails, no
// notification is sent.
void sendImportNotification(const QKImportSession &session, platform::ManagedObjectContext &moc)
{
    platform::FetchRequest request(DocumentSchema::entityName.toString());
    request.setPredicate(
        vqPredicateNotDeleted(u"importGroupDate == %@", {QVariant(session.date())}));
    std::shared_ptr<DocumentSchema> document;
    try {
        const auto found = moc.fetch(request);
        if (!found.empty())
            document = std::dynamic_pointer_cast<DocumentSchema>(found.front());
    } catch (const std::exception &error) {
        vqLog().warning(QStringLiteral("Failed to fetch imported documents: ")
                        + QString::fromUtf8(error.what()));
    }
    if (!document)
        return;
    platform::NotificationRequest notification;
    // A fresh UUID keeps the identifiers of separate batches apart.
    notification.identifier = QStringLiteral("import-") + uuidText();
    configureNotificationContent(notification.content, session, *document, moc);
    // The callback captures nothing, so it does not depend on the session or document still
    // existing when it runs.
    platform::UserNotificationCenter::current().add(
        notification, [](std::optional<platform::NotifyError> error) {
            if (error)
                vqLog().warning(QStringLiteral("Failed to deliver notification: ")
                                + error->message());
        });
}

void configureNotificationContent(platform::MutableNotificationContent &content,
                                  const QKImportSession &session, DocumentSchema &document,
                                  platform::ManagedObjectContext &moc)
{
    // Only a single import shows the document's own title, date and amount; a larger batch shows
    // its count, though the uid and picture below still come from the one document passed in.
    if (session.importCount() == 1) {
        const std::optional<QString> title = document.title();
        content.title
            = title && !title->isEmpty() ? *title : vqLocalized(QStringLiteral("Receipt Imported"));
        content.subtitle
            = vqLocalizedFormat(QStringLiteral("%@: %@"),
                                {document.dateString().value_or(QString()),
                                 document.grossWithCurrencyString().value_or(QString())});
    } else {
        content.title
            = vqLocalizedFormat(QStringLiteral("%d receipts imported"), {session.importCount()});
    }
    if (const std::optional<QString> uid = document.uid())
        content.userInfo = {{QStringLiteral("uid"), *uid}};
    if (session.hasSourceID()) {
        try {
            if (const auto source
                = std::dynamic_pointer_cast<SourceSchema>(moc.existingObject(session.sourceID())))
                content.body = vqLocalizedFormat(QStringLiteral("From tracker: %@"),
                                                 {source->title().value_or(QString())});
        } catch (const std::exception &) {
            // A source that cannot be found leaves the notification without a body.
        }
    }
    content.defaultSound = true;

    // Title and text are complete by now, so each early return below still leaves a usable
    // notification, just without a picture.
    const std::optional<QByteArray> asset = document.vqAssetData();
    if (!asset)
        return;
    const QImage thumbnail = importThumbnail(*asset);
    if (thumbnail.isNull())
        return;
    // The file lives in this process's private temporary folder and goes as soon as the
    // attachment has read it.
    const std::optional<QUrl> file
        = platform::QebFileManager::defaultManager().qkPrivateTempFolderFileNameWithSuffix(
            QStringLiteral("png"));
    try {
        // A failed write is thrown so that it ends in the same warning as a failed attachment.
        if (!file || !thumbnail.save(file->toLocalFile(), "PNG"))
            throw platform::Error(QStringLiteral("the thumbnail could not be written"));
        content.attachments
            = {platform::NotificationAttachment::attachment(QStringLiteral("image"), *file)};
    } catch (const std::exception &error) {
        vqLog().warning(QStringLiteral("Failed to create notification attachment: ")
                        + QString::fromUtf8(error.what()));
    }
    // Reached after success and failure alike, so a partly written picture is removed too.
    if (file)
        QFile::remove(file->toLocalFile());
}

void showImportErrors(const QKImportSession &session)
{
    const QStringList messages = session.errorMessages();
    if (messages.isEmpty())
        return;
    // The title counts all errors while the text lists the first ones: 25 errors give "25" and 10
    // lines, which keeps the alert to a readable height.
    vqShowAlert(
        vqLocalizedFormat(QStringLiteral("%d entries failed to import."), {int(messages.size())}),
        messages.mid(0, maxListedErrors).join(QLatin1Char('\n')));
}

// Answers a null image for anything that cannot be shown, which the caller takes as no picture.
// The first bytes decide between PDF and image, not a name or MIME type.
QImage importThumbnail(const QByteArray &asset)
{
    QImage image;
    if (asset.startsWith("%PDF")) {
        const std::unique_ptr<platform::PDFDocument> pdf = platform::PDFDocument::fromData(asset);
        const std::shared_ptr<platform::PDFPage> page = pdf ? pdf->page(0) : nullptr;
        if (!page)
            return {};
        const QSizeF size = shownSize(*page);
        // An empty size would make the scale below divide by zero or give a picture without area.
        if (size.isEmpty())
            return {};
        // The longer side becomes 256 pixels: a page of 512 by 1024 has the scale 0.25 and gives
        // 128 by 256. The lower bound of 1 is for very narrow pages: at 2000 by 4 the height comes
        // to 0.512, which int cuts to 0.
        const double scale = thumbnailSide / std::max(size.width(), size.height());
        try {
            image = renderBitmap(*page, std::max(1, int(size.width() * scale)),
                                 std::max(1, int(size.height() * scale)));
        } catch (const std::exception &) {
            return {};
        }
    } else if (!image.loadFromData(asset)) {
        return {};
    }
    return platform::imageOnColor(image, Qt::white);
}
