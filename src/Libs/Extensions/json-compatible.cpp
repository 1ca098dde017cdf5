/*
 * Rebuilds a value tree by recursion: vqJSONCompatible() picks a form by kind, and the two
 * container helpers call it for each member and leave out what comes back invalid. For example,
 * {"a": null, "b": [null, 1]} becomes {"b": [1]}.
 */
#include "Libs/Extensions/json-compatible.h"

#include "Libs/Extensions/json-value.h"

#include <QUrl>

namespace {

template<class Map>
QVariant compatibleObject(const Map &object)
{
    QVariantMap result;
    for (auto it = object.cbegin(); it != object.cend(); ++it) {
        QVariant value = vqJSONCompatible(it.value());
        if (value.isValid())
            result.insert(it.key(), std::move(value));
    }
    return result;
}

QVariant compatibleArray(const QVariantList &array)
{
    QVariantList result;
    result.reserve(array.size());
    for (const QVariant &element : array) {
        QVariant value = vqJSONCompatible(element);
        // Later elements move up when one is dropped, so indexes may change. A list of nulls ends
        // as an empty list, which is valid and stays in its parent.
        if (value.isValid())
            result.append(std::move(value));
    }
    return result;
}

} // namespace

QVariant vqJSONCompatible(const QVariant &value)
{
    switch (vqJSONKindOf(value)) {
    case VqJSONKind::absent:
    case VqJSONKind::null:
        return {};
    case VqJSONKind::array:
        // A QStringList is stored as another type, so the cast below would misread it; its
        // elements are texts and need no further conversion.
        if (value.typeId() == QMetaType::QStringList)
            return QVariant(value.toList());
        return compatibleArray(*static_cast<const QVariantList *>(value.constData()));
    case VqJSONKind::object:
        if (value.typeId() == QMetaType::QVariantHash)
            return compatibleObject(*static_cast<const QVariantHash *>(value.constData()));
        return compatibleObject(*static_cast<const QVariantMap *>(value.constData()));
    case VqJSONKind::bytes:
        return vqJSONBytesText(value.toByteArray());
    case VqJSONKind::url:
        return value.toUrl().toString(QUrl::FullyEncoded);
    case VqJSONKind::encodable:
        // The encodable's own form may again hold nulls, bytes or URLs, so it goes through the
        // same conversion.
        return vqJSONCompatible(vqJSONEncodableIn(value)->jsonValue());
    default:
        return value;
    }
}
