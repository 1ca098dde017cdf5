/*
 * Lists the ways to pay, remembers which one is chosen and maps an identifier to the way it is
 * carried out. availableMethods() builds the list, chooseMethod() matches it against the stored
 * identifier, and dispatchFor() later interprets that identifier without needing the list. The
 * identifier in the user defaults is thus the only link between choosing and paying.
 */
#include "SidebarRight/Bank/payment-methods.h"

#include "Platform/Foundation/user-defaults.h"
#include "Platform/QebKit/qeb-localize.h"
#include "Platform/Workspace/workspace.h"
#include "SidebarRight/Bank/banking-applications.h"

#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPixmap>

namespace payment {

// "sepa" is compared whole because "sepa_qr" begins with it too; a prefix test there would turn
// every QR payment into a file.
Dispatch dispatchFor(const QString &id, const QString &transferAppId)
{
    if (id == sepaId)
        return Dispatch::sepaFile;
    if (id.startsWith(sepaQrId))
        return Dispatch::sepaQrCode;
    // Every string starts with the empty string, so without the first test an empty transfer id
    // would claim all remaining identifiers.
    if (!transferAppId.isEmpty() && id.startsWith(transferAppId))
        return Dispatch::transferApp;
    return Dispatch::singlePaymentApp;
}

QIcon methodImage(const QString &resourceName)
{
    // Drawn at twice the size for sharp high-density screens: a bank card with "SEPA", or the
    // corner marks of a QR code.
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    // With ratio 2 the 64 pixels span 32 points, and all coordinates below are in points.
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0x1f, 0x4e, 0x9a);
    if (resourceName == u"qr") {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        // Each mark is three centred squares of 10, 6 and 3 points, so the insets are (10 - 6) / 2
        // = 2 and (10 - 3) / 2 = 3.5. The brush ends on the ink colour again, which the next
        // corner and the two small squares after the loop rely on.
        for (const QPointF corner : {QPointF(3, 3), QPointF(19, 3), QPointF(3, 19)}) {
            painter.drawRect(QRectF(corner, QSizeF(10, 10)));
            painter.setBrush(Qt::white);
            painter.drawRect(QRectF(corner + QPointF(2, 2), QSizeF(6, 6)));
            painter.setBrush(ink);
            painter.drawRect(QRectF(corner + QPointF(3.5, 3.5), QSizeF(3, 3)));
        }
        painter.drawRect(QRectF(20, 20, 4, 4));
        painter.drawRect(QRectF(25, 25, 4, 4));
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        painter.drawRoundedRect(QRectF(1, 6, 30, 20), 3, 3);
        QFont font = painter.font();
        font.setPixelSize(9);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(1, 6, 30, 20), Qt::AlignCenter, QStringLiteral("SEPA"));
    }
    // The painter must let go of the image before it is converted.
    painter.end();
    return QIcon(QPixmap::fromImage(image));
}

QList<Method> availableMethods(const BankingApplications &applications)
{
    QList<Method> methods;
    for (const QString &id : applications.installedIds()) {
        // Asked again: an application removed since start-up is no longer offered.
        const auto application = platform::Workspace::applicationForId(id);
        if (!application)
            continue;
        QString title = application->displayName;
        // Without a display name the file name serves, less its last suffix: "my.bank.desktop"
        // gives "my.bank". An entry with neither is left out, as its menu line would be blank.
        if (title.isEmpty())
            title = QFileInfo(application->filePath).completeBaseName();
        if (title.isEmpty())
            continue;
        methods.append({id, title, platform::Workspace::icon(*application)});
    }
    methods.append(
        {sepaId, platform::lc(QStringLiteral("SEPA")), methodImage(QStringLiteral("sepa"))});
    methods.append({sepaQrId, platform::lc(QStringLiteral("SEPA QR Code")),
                    methodImage(QStringLiteral("qr"))});
    return methods;
}

std::optional<qsizetype> chooseMethod(const QList<Method> &methods,
                                      platform::UserDefaults &defaults)
{
    if (methods.isEmpty())
        return std::nullopt;
    const std::optional<QString> stored = defaults.string(chosenMethodKey);
    for (qsizetype i = 0; i < methods.size(); ++i) {
        if (stored && methods[i].id == *stored)
            return i;
    }
    // Replaces a stored identifier that is no longer offered, for example that of a removed
    // application. A first method without an icon is still returned as index 0, but the defaults
    // stay as they were.
    if (!methods.first().icon.isNull()) {
        defaults.set(chosenMethodKey, methods.first().id);
        defaults.synchronize();
    }
    return 0;
}

} // namespace payment
