#include "Settings/UserDefaults/user-defaults-squeeze.h"

#include "Libs/LoggingCommon/logger.h"

#include <QMutex>
#include <nlohmann/json.hpp>

namespace {

QMutex definitionsLock;
std::optional<QByteArray> definitions; // guarded by definitionsLock

// The reason the bytes are no list of presets; none when they are.
std::optional<QString> shapeError(const QByteArray &bytes)
{
    try {
        const auto document = nlohmann::json::parse(bytes.cbegin(), bytes.cend());
        if (!document.is_array())
            return QStringLiteral("the value is not a JSON array");
        for (const auto &preset : document) {
            if (!preset.is_object())
                return QStringLiteral("an element of the array is not a JSON object");
        }
        return std::nullopt;
    } catch (const nlohmann::json::exception &error) {
        return QString::fromUtf8(error.what());
    }
}

} // namespace

std::optional<QByteArray> vqUserSqueezeModeDefinitions()
{
    QMutexLocker locker(&definitionsLock);
    return definitions;
}

void vqSetUserSqueezeModeDefinitions(std::optional<QByteArray> replacement)
{
    QMutexLocker locker(&definitionsLock);
    definitions = std::move(replacement);
}

bool vqLoadSqueezeModeDefinitions(const QByteArray &bytes)
{
    if (const auto error = shapeError(bytes)) {
        vqLog().warning(QStringLiteral("Squeeze mode read error: ") + *error);
        return false;
    }
    vqSetUserSqueezeModeDefinitions(bytes);
    return true;
}
