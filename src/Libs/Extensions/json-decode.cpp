#include "Libs/Extensions/json-decode.h"

#include "Libs/Extensions/json-reader.h"
#include "Libs/Extensions/value-description.h"

QVariantMap vqJSONDecodeObject(QByteArrayView json)
{
    const QVariant value = vqJSONParse(json);
    if (value.typeId() != QMetaType::QVariantMap)
        throw VqJSONError(VqJSONError::Code::notAnObject,
                          QStringLiteral("Expected a JSON object, found ") + vqTypeName(value));
    return value.toMap();
}

void vqThrowJSONTypeMismatch(const QString &key, const QVariant &value)
{
    throw VqJSONError(VqJSONError::Code::typeMismatch,
                      QStringLiteral("Unexpected value %1 (%2) for key %3")
                          .arg(vqValueDescription(value), vqTypeName(value), key),
                      -1, {key});
}
