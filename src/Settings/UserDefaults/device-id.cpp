/*
 * Identifies this device by a stored id, made on demand, and by a name composed from account and
 * host.
 */
#include "Settings/UserDefaults/device-id.h"

#include "Libs/Extensions/uid.h"
#include "Platform/Foundation/user-defaults.h"

#include <QMutex>
#include <QSysInfo>
#include <pwd.h>
#include <unistd.h>

namespace {
const QString deviceIdKey = QStringLiteral("did");
}

QString vqDeviceId()
{
    static QMutex creation;
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    // Held from reading to storing, so two first calls cannot make different ids.
    QMutexLocker locker(&creation);
    if (const std::optional<QString> stored = defaults.string(deviceIdKey);
        stored && !stored->isEmpty())
        return *stored;
    const QString id = vqUUID();
    defaults.set(deviceIdKey, id);
    return id;
}

QString vqDeviceName()
{
    QString user;
    if (const passwd *entry = getpwuid(getuid()))
        user = QString::fromLocal8Bit(entry->pw_name);
    // Without an account entry the USER variable is used; if that is empty too, the name begins
    // with "@".
    if (user.isEmpty())
        user = qEnvironmentVariable("USER");
    QString host = QSysInfo::machineHostName();
    if (host.isEmpty())
        host = QStringLiteral("Unknown Host");
    return user + QLatin1Char('@') + host;
}
