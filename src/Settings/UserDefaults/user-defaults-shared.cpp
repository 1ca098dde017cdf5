/*
 * Writes a fixed selection of settings to the log in a readable form. One snapshot of the defaults
 * supplies the values, and a recursive formatter turns each into text, so nested lists and maps
 * come out on one line.
 */
#include "Settings/UserDefaults/user-defaults-shared.h"

#include "Libs/LoggingCommon/logger.h"

namespace {

QString describe(const QVariant &value)
{
    switch (value.typeId()) {
    // An invalid QVariant lands here, which is what QVariantMap::value gives for a key that is
    // absent.
    case QMetaType::UnknownType:
        return QStringLiteral("nil");
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        // At most 16 bytes are shown. A value of 20 bytes prints length = 20, then 32 hex digits
        // and "...".
        return QStringLiteral("{length = %1, bytes = 0x%2%3}")
            .arg(bytes.size())
            .arg(QString::fromLatin1(bytes.left(16).toHex()),
                 bytes.size() > 16 ? QStringLiteral("...") : QString());
    }
    case QMetaType::QVariantList: {
        QStringList items;
        const QVariantList list = value.toList();
        for (const QVariant &item : list)
            items.append(describe(item));
        return QStringLiteral("(") + items.join(QStringLiteral(", ")) + QStringLiteral(")");
    }
    case QMetaType::QVariantMap: {
        QStringList items;
        const QVariantMap map = value.toMap();
        // QVariantMap iterates in key order, so equal maps print the same text.
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            items.append(it.key() + QStringLiteral(" = ") + describe(it.value())
                         + QLatin1Char(';'));
        return QStringLiteral("{") + items.join(QLatin1Char(' ')) + QStringLiteral("}");
    }
    default:
        return platform::UserDefaults::stringFromValue(value).value_or(value.toString());
    }
}

} // namespace

void dump(const platform::UserDefaults &defaults)
{
    // Only keys listed here reach the log. Check that a value may be logged before adding its key.
    static const QStringList keys {
        DefaultsKey::appUserDefaultsVersion,
        DefaultsKey::visionLanguage,
        DefaultsKey::visionBest,
        DefaultsKey::visionLangCorrection,
        DefaultsKey::squeezeMode,
        DefaultsKey::insertNewPagesOnTop,
        DefaultsKey::limitPageSize,
        DefaultsKey::saveAsPDFA,
        DefaultsKey::saveAsPDFLinearized,
    };
    const QVariantMap values = defaults.dictionaryRepresentation();
    for (const QString &key : keys)
        vqLog().info(QStringLiteral("  ") + key + QStringLiteral(" = ")
                     + describe(values.value(key)));
}
