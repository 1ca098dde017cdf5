/*
 * Reads a tag set from its JSON text, edits it as a map and writes it back. tagsJson and tagUids
 * both start from tagsDictionary, so they agree on which text counts as empty.
 */
#include "Database/Schema/tag-set.h"

#include "Libs/Extensions/json-reader.h"
#include "Libs/Extensions/json-value.h"
#include "Libs/Extensions/json-writer.h"

QMap<QString, bool> tagsDictionary(const std::optional<QString> &tagsJson)
{
    if (!tagsJson)
        return {};
    const std::optional<QVariantMap> object = vqJSONObjectFromString(*tagsJson);
    if (!object)
        return {};
    QMap<QString, bool> tags;
    for (auto it = object->cbegin(); it != object->cend(); ++it) {
        // One value of another kind empties the whole set: {"a": true, "b": 1} gives no tags,
        // although toBool would accept the 1.
        if (vqJSONKindOf(it.value()) != VqJSONKind::boolean)
            return {};
        tags.insert(it.key(), it.value().toBool());
    }
    return tags;
}

void setTagUids(const QStringList &uids, bool value, QMap<QString, bool> &tags)
{
    for (const QString &uid : uids) {
        if (value)
            tags.insert(uid, true);
        else
            tags.remove(uid);
    }
}

// Adding "a" to {"b":true} gives {"a":true,"b":true}. Text that does not read is replaced by a set
// of the new uids alone.
QString tagsJson(const std::optional<QString> &tagsJson, const QStringList &uids, bool value)
{
    QMap<QString, bool> tags = tagsDictionary(tagsJson);
    setTagUids(uids, value, tags);
    QVariantMap object;
    for (auto it = tags.cbegin(); it != tags.cend(); ++it)
        object.insert(it.key(), it.value());
    return vqJSONString(object, false);
}

QStringList tagUids(const std::optional<QString> &tagsJson)
{
    QStringList uids;
    const QMap<QString, bool> tags = tagsDictionary(tagsJson);
    // A false entry survives reading and rewriting, but is not listed here.
    for (auto it = tags.cbegin(); it != tags.cend(); ++it) {
        if (it.value())
            uids.append(it.key());
    }
    return uids;
}
