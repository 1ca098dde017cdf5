/*
 * Answers an id kept in the user defaults, creating and storing it when none is there.
 */
#include "Database/CoreData/device-id.h"

#include "Libs/Extensions/uid.h"
#include "Platform/Foundation/user-defaults.h"

#include <QMutex>

namespace {
const QString deviceIdKey = QStringLiteral("did");
}

QString vqDeviceId()
{
    static QMutex creation;
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    // Covers both the lookup and the write: otherwise two threads finding no id could each create
    // one and return different values. An empty stored string counts as missing.
    QMutexLocker locker(&creation);
    if (const std::optional<QString> stored = defaults.string(deviceIdKey);
        stored && !stored->isEmpty())
        return *stored;
    const QString id = vqUUID();
    defaults.set(deviceIdKey, id);
    return id;
}
