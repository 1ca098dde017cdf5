#pragma once

#include <QImage>
#include <memory>

class DocumentSchema;
class ImportLibrary;
class QKImportSession;

namespace platform {
class ManagedObjectContext;
struct MutableNotificationContent;
} // namespace platform

// The end of an import batch, once, on the main thread: one desktop notification for a
// watched-folder batch or one that asks for it (when something was imported), the alert with
// the failed items for every batch that is not a watched folder's, and the library saved.
void finishImportSession(const std::shared_ptr<QKImportSession> &session,
                         const std::shared_ptr<ImportLibrary> &library);

// Posts the notification of the batch, naming its first document found by the batch date.
void sendImportNotification(const QKImportSession &session, platform::ManagedObjectContext &moc);
// Fills the notification's texts, user info, sound and thumbnail for the document.
void configureNotificationContent(platform::MutableNotificationContent &content,
                                  const QKImportSession &session, DocumentSchema &document,
                                  platform::ManagedObjectContext &moc);
// The alert "%d entries failed to import." with the first ten messages; nothing without any.
void showImportErrors(const QKImportSession &session);

// The first page of a PDF (or an image) as a notification thumbnail on white; null when the
// bytes are neither.
QImage importThumbnail(const QByteArray &asset);
