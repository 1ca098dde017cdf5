/*
 * Decides for one field key whether a remote change replaces the local value. A key without a
 * recorded local version takes the remote value, as does an older one; a newer local version
 * refuses it, and equal versions are settled by client id.
 */
#include "Database/Sync/field-conflict.h"

#include "Libs/Extensions/json-writer.h"
#include "Libs/LoggingCommon/logger.h"

namespace {

QString firstLine(const QVariant &value)
{
    QString text = QStringLiteral("nil");
    if (value.typeId() == QMetaType::QString)
        text = value.toString();
    else if (value.isValid())
        text = vqJSONString(value);
    return text.section(QLatin1Char('\n'), 0, 0);
}

} // namespace

bool FieldConflict::changeNewerAsHistory(const QString &key)
{
    const std::optional<qint64> local = entry.history.version(key);
    // Only for messages, which a fresh build does not write.
    const QString field = quiet ? QString() : className + QLatin1Char('.') + key;
    if (local && *local > vtRemote) {
        if (!quiet)
            vqLog().debug(QStringLiteral("#sync #read ✅ Local value is newer for ") + field);
        return false;
    }
    if (local && *local == vtRemote) {
        if (!quiet)
            vqLog().warning(QStringLiteral("Conflict detected for %1=%2 for #%3 at time %4")
                                .arg(field, firstLine(change.value(key)), uid)
                                .arg(vtRemote));
        // With equal versions written by "A" and "B", device A keeps its value ("A" < "B") and
        // device B takes A's, so both end with A's. Equal ids let the remote value in.
        if (entry.writer(key, localClientId) < remoteClientId) {
            if (!quiet)
                vqLog().debug(QStringLiteral("✅ Local value wins for ") + field);
            return false;
        }
        if (!quiet)
            vqLog().debug(QStringLiteral("✅ Remote value wins for ") + field);
    }
    if (!quiet)
        vqLog().debug(QStringLiteral("✅ Remote value is used for ") + field);
    // Once recorded, a later change of this key with a lower version is refused by the first
    // check.
    entry.recordRemote(key, vtRemote, remoteClientId, localClientId);
    affectedKeys.insert(key);
    return true;
}
