// The process-wide cache of script texts (JavascriptApi::getScript).
#include "Javascript/javascript-api.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Foundation/data-inflate.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QStringDecoder>

namespace {
// Script resources are "<name>.bin" in this resource folder: UTF-8 text, gzip-compressed.
const QString scriptFolder = QStringLiteral(":/Scripts/");

// Two threads that ask for the same script at once take turns: the second waits and then finds the
// entry that the first one inserted, so nothing is unpacked twice.
QMutex scriptLock; // held for the whole of getScript
QHash<QString, QString> scriptCache; // only grows
} // namespace

// A failure returns before the insert at the end, so it is not remembered: the next call for that
// name tries the resource again and logs again.
std::optional<QString> JavascriptApi::getScript(const QString &name)
{
    QMutexLocker locker(&scriptLock);
    if (const auto found = scriptCache.constFind(name); found != scriptCache.cend())
        return *found;

    // The name "main" leads to ":/Scripts/main.bin", while its cache key stays the bare "main".
    QFile file(scriptFolder + name + QStringLiteral(".bin"));
    if (!file.exists()) {
        vqLog().error(QStringLiteral("#js Failed to find script resource ") + name
                      + QStringLiteral(".bin in bundle ") + QCoreApplication::applicationDirPath());
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        vqLog().warning(QStringLiteral("#js error getScript: ") + file.errorString());
        return std::nullopt;
    }
    const QByteArray compressed = file.readAll();
    QByteArray bytes;
    try {
        bytes = platform::inflatedData(compressed);
    } catch (const platform::InflateError &error) {
        vqLog().warning(QStringLiteral("#js error getScript: ") + error.message());
        return std::nullopt;
    }
    // Invalid bytes do not stop decode(); it puts replacement characters in their place. Without
    // the hasError() check after it, a damaged text would be cached and returned as a script.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        vqLog().error(QStringLiteral("#js Failed to decode script as UTF-8 for %1 with %2 bytes")
                          .arg(name)
                          .arg(bytes.size()));
        return std::nullopt;
    }
    scriptCache.insert(name, text);
    return text;
}
