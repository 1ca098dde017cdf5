#pragma once

#include <QImage>
#include <QString>
#include <QUrl>

namespace platform {

// An image shown with a notification. The image is read when the attachment is made and kept
// in memory, so the caller may delete its file as soon as attachment() returns: a thumbnail
// written to a private temporary folder does not outlive the call that posts it.
class NotificationAttachment
{
public:
    // Images larger than this on either side are scaled down, which is all a notification
    // shows and keeps the message to the service small.
    static constexpr int maximumSide = 512;

    // Reads the image at the file URL. Throws NotifyError attachmentUnreadable for a URL that
    // is not a file URL, a missing file or one that holds no image.
    static NotificationAttachment attachment(const QString &identifier, const QUrl &url);

    // The image itself, where no file is needed at all. Throws NotifyError
    // attachmentUnreadable for a null image.
    static NotificationAttachment fromImage(const QString &identifier, const QImage &image);

    const QString &identifier() const { return m_identifier; }
    const QImage &image() const { return m_image; }

private:
    NotificationAttachment(QString identifier, QImage image)
        : m_identifier(std::move(identifier)), m_image(std::move(image))
    { }

    QString m_identifier;
    QImage m_image;
};

} // namespace platform
