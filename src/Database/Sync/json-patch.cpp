/*
 * Computes the difference between two JSON objects and the deep equality it relies on. Text is
 * turned into bytes and bytes into objects, so the forms share one comparison of maps. That
 * comparison recurses into nested objects, while arrays and scalars are compared whole and, when
 * different, replaced whole.
 */
#include "Database/Sync/json-patch.h"

#include "Libs/Extensions/json-error.h"
#include "Libs/Extensions/json-reader.h"
#include "Libs/Extensions/json-value.h"

namespace {

bool isNumber(VqJSONKind kind)
{
    return kind == VqJSONKind::integer || kind == VqJSONKind::unsignedInteger
        || kind == VqJSONKind::floating || kind == VqJSONKind::decimal;
}

// Doubles are only the fallback for a number without a decimal value, as a double cannot tell
// 9007199254740993 from 9007199254740992.
bool numbersEqual(const QVariant &first, const QVariant &second)
{
    const std::optional<platform::Decimal> a = vqJSONDecimalValue(first);
    const std::optional<platform::Decimal> b = vqJSONDecimalValue(second);
    if (a && b)
        return *a == *b;
    return vqJSONDoubleValue(first) == vqJSONDoubleValue(second);
}

// Missing bytes, a parse error and a top level that is not an object all end as nothing, so
// callers need not tell them apart.
std::optional<QVariantMap> objectOf(const std::optional<QByteArray> &data)
{
    if (!data)
        return std::nullopt;
    try {
        const QVariant value = vqJSONParse(*data, VqJSONSyntax::lenient);
        if (value.typeId() == QMetaType::QVariantMap)
            return value.toMap();
    } catch (const VqJSONError &) { }
    return std::nullopt;
}

} // namespace

// From {"a":1,"b":{"x":1,"y":2},"c":3} to {"a":1.0,"b":{"x":1,"y":5}} the patch is
// {"b":{"y":5},"c":null}: a is equal by value, b gives only its changed member and c was removed.
std::optional<QVariantMap> jsonPatch(const std::optional<QVariantMap> &from,
                                     const std::optional<QVariantMap> &to)
{
    if (!to || !from)
        return to;
    QVariantMap patch;
    for (auto it = from->cbegin(); it != from->cend(); ++it) {
        if (!to->contains(it.key()))
            patch.insert(it.key(), vqJSONNull());
    }
    for (auto it = to->cbegin(); it != to->cend(); ++it) {
        const QVariant &newValue = it.value();
        const QVariant oldValue = from->value(it.key());
        const VqJSONKind newKind = vqJSONKindOf(newValue);
        if (newKind == VqJSONKind::object) {
            // An old value of another kind counts as no old object, so the recursion returns the
            // new object in full.
            const std::optional<QVariantMap> oldObject
                = vqJSONKindOf(oldValue) == VqJSONKind::object ? std::optional(oldValue.toMap())
                                                               : std::nullopt;
            const std::optional<QVariantMap> nested = jsonPatch(oldObject, newValue.toMap());
            if (nested && !nested->isEmpty())
                patch.insert(it.key(), *nested);
            continue;
        }
        if (newKind == VqJSONKind::null && vqJSONKindOf(oldValue) == VqJSONKind::null)
            continue;
        if (jsonValuesEqual(newValue, oldValue))
            continue;
        patch.insert(it.key(), newKind == VqJSONKind::absent ? vqJSONNull() : newValue);
    }
    // Nothing rather than an empty map, so an unchanged object is told apart from a patch by the
    // optional alone.
    if (patch.isEmpty())
        return std::nullopt;
    return patch;
}

bool jsonValuesEqual(const QVariant &first, const QVariant &second)
{
    const VqJSONKind secondKind = vqJSONKindOf(second);
    // This makes the comparison one-sided: a member added with the value null differs from its
    // missing old value and so enters the patch.
    if (secondKind == VqJSONKind::absent)
        return false;
    const QVariant a = first.isValid() ? first : vqJSONNull();
    const VqJSONKind firstKind = vqJSONKindOf(a);
    if (firstKind == VqJSONKind::object && secondKind == VqJSONKind::object) {
        const QVariantMap left = a.toMap();
        const QVariantMap right = second.toMap();
        // With equal sizes, finding each left key on the right proves that the key sets match, so
        // no second pass is needed.
        if (left.size() != right.size())
            return false;
        for (auto it = left.cbegin(); it != left.cend(); ++it) {
            const auto other = right.constFind(it.key());
            if (other == right.cend() || !jsonValuesEqual(it.value(), *other))
                return false;
        }
        return true;
    }
    if (firstKind == VqJSONKind::array && secondKind == VqJSONKind::array) {
        const QVariantList left = a.toList();
        const QVariantList right = second.toList();
        if (left.size() != right.size())
            return false;
        for (qsizetype i = 0; i < left.size(); ++i) {
            if (!jsonValuesEqual(left.at(i), right.at(i)))
                return false;
        }
        return true;
    }
    // Must precede the kind comparison, because 1 and 1.0 can have different kinds. A Boolean is
    // not among the number kinds, so true against 1 fails at that comparison.
    if (isNumber(firstKind) && isNumber(secondKind))
        return numbersEqual(a, second);
    if (firstKind != secondKind)
        return false;
    if (firstKind == VqJSONKind::null)
        return true;
    return a == second;
}

std::optional<QVariantMap> jsonPatch(const std::optional<QByteArray> &fromData,
                                     const std::optional<QByteArray> &toData)
{
    // Without new data the result is nothing whatever the old data holds, so the old bytes are not
    // parsed.
    if (!toData)
        return std::nullopt;
    return jsonPatch(objectOf(fromData), objectOf(toData));
}

std::optional<QVariantMap> jsonPatch(const std::optional<QString> &fromText,
                                     const std::optional<QString> &toText)
{
    // Missing text stays missing instead of becoming empty bytes, which keeps the early return of
    // the byte form working.
    const auto bytes = [](const std::optional<QString> &text) {
        return text ? std::optional(text->toUtf8()) : std::nullopt;
    };
    return jsonPatch(bytes(fromText), bytes(toText));
}
