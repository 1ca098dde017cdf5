/*
 * Makes notification images from a file or from a bitmap. The file path ends in fromImage(), so
 * the null check and the size limit hold for both.
 */
#include "Platform/Notify/notification-attachment.h"

#include "Platform/Notify/notify-error.h"

#include <QImageReader>

namespace platform {

NotificationAttachment NotificationAttachment::attachment(const QString &identifier,
                                                          const QUrl &url)
{
    if (!url.isLocalFile())
        throw NotifyError(NotifyError::Code::attachmentUnreadable,
                          QStringLiteral("A notification attachment must be a file: ")
                              + url.toDisplayString());
    QImageReader reader(url.toLocalFile());
    // Has to be set before read(), so that the EXIF turn is in the pixels themselves; a bare
    // QImage carries no orientation to apply later.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        throw NotifyError(NotifyError::Code::attachmentUnreadable,
                          QStringLiteral("The notification attachment %1 is no readable image: %2")
                              .arg(url.toLocalFile(), reader.errorString()));
    return fromImage(identifier, image);
}

NotificationAttachment NotificationAttachment::fromImage(const QString &identifier,
                                                         const QImage &image)
{
    if (image.isNull())
        throw NotifyError(NotifyError::Code::attachmentUnreadable,
                          QStringLiteral("A notification attachment needs an image."));
    // The limit is inclusive: 512 by 512 stays as it is.
    if (image.width() <= maximumSide && image.height() <= maximumSide)
        return NotificationAttachment(identifier, image);
    // The longer side becomes 512 and the other follows: 2048 by 1024 gives 512 by 256.
    return NotificationAttachment(
        identifier,
        image.scaled(maximumSide, maximumSide, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

} // namespace platform
