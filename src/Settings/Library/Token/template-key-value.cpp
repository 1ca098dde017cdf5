/*
 * Resolves a dotted key path by walking from value to value: the path is split at the dots, and
 * each key is looked up in the value the previous key gave.
 */
#include "Settings/Library/Token/template-key-value.h"

#include "Libs/Extensions/value-description.h"
#include "Libs/LoggingCommon/vq-throw-exception.h"
#include "Platform/Store/managed-object.h"

namespace {

QVariant valueForKey(const QVariant &object, QStringView key)
{
    // Answered before the type is examined, so that a missing object does not end in the throw
    // below.
    if (!object.isValid() || object.isNull())
        return {};
    switch (object.typeId()) {
    case QMetaType::QVariantMap:
        return object.toMap().value(key.toString());
    case QMetaType::QVariantHash:
        return object.toHash().value(key.toString());
    default:
        break;
    }
    if (object.metaType() == QMetaType::fromType<platform::ManagedObjectPtr>()) {
        const platform::ManagedObjectPtr record = object.value<platform::ManagedObjectPtr>();
        return record ? record->value(key) : QVariant();
    }
    throw VqThrowException(QStringLiteral("[%1 valueForUndefinedKey:]: this object is not key "
                                          "value coding-compliant for the key %2.")
                               .arg(vqTypeName(object), key));
}

} // namespace

QVariant qkValueForKeyPath(const QVariant &object, const QString &keyPath)
{
    QVariant value = object;
    for (const QStringView key : QStringView(keyPath).split(QLatin1Char('.'))) {
        value = valueForKey(value, key);
        // The walk ends at the first missing value: for "a.b.c" without a "b", the key "c" is not
        // looked up. Going on would give nothing as well.
        if (!value.isValid())
            return {};
    }
    return value;
}
