#include "Database/Schema/record-json.h"

#include "Database/Schema/base-schema.h"
#include "Database/Sync/tag-set.h"
#include "Libs/Extensions/base64-text.h"
#include "Libs/Extensions/dates.h"
#include "Libs/Extensions/json-value.h"
#include "Libs/Extensions/json-writer.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Store/attribute-value.h"
#include "Platform/Store/managed-object-model.h"

#include <QVarLengthArray>
#include <algorithm>
#include <cmath>

using Form = VqRecordJSONForm;
using Keys = BaseSchema::Keys;

namespace {

// The keys of every kind besides "_id" and "_type".
constexpr VqRecordJSONField commonFields[] = {
    {u"_deleted", Keys::deleted_, Form::optionalBoolean},
    {u"created", Keys::dateCreated, Form::time},
    {u"hide", Keys::archived, Form::optionalBoolean},
    {u"links", Keys::linksJson, Form::bytes},
    {u"name", Keys::name, Form::text},
    {u"notes", Keys::notes, Form::text},
    {u"title", Keys::title, Form::text},
    {u"updated", Keys::dateUpdated, Form::time},
};

// The forms of scalar attributes and of the tag map are never null.
bool isNullable(Form form)
{
    return form != Form::boolean && form != Form::integer && form != Form::float32
        && form != Form::tagMap;
}

QVariant formValue(const QVariant &value, Form form)
{
    const bool absent = platform::isAbsentValue(value);
    if (absent && isNullable(form))
        return vqJSONNull();
    switch (form) {
    case Form::text:
        return value.toString();
    case Form::boolean:
    case Form::optionalBoolean:
        return value.toBool();
    case Form::time:
        return double(value.toDateTime().toMSecsSinceEpoch()) / 1000.0;
    case Form::dayNumber:
        return qint64(vqDayNumber(value.toDateTime()));
    case Form::number:
        return vqRecordJSONNumber(value.value<platform::Decimal>());
    case Form::integer:
        return value.toLongLong();
    case Form::float32: {
        // A non-finite number has no JSON form; null keeps the text writable.
        const float number = value.toFloat();
        return std::isfinite(number) ? QVariant(number) : vqJSONNull();
    }
    case Form::bytes:
        return value.toByteArray();
    case Form::base64Text:
        return vqBase64TextWithoutPadding(value.toByteArray());
    case Form::tagMap: {
        QVariantMap tags;
        const QMap<QString, bool> dictionary
            = tagsDictionary(absent ? std::nullopt : std::optional<QString>(value.toString()));
        for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it)
            tags.insert(it.key(), it.value());
        return tags;
    }
    }
    return vqJSONNull();
}

void insertFields(QVariantMap &form, const BaseSchema &record,
                  std::span<const VqRecordJSONField> fields)
{
    for (const VqRecordJSONField &field : fields)
        form.insert(field.key.toString(),
                    formValue(record.primitiveValue(field.attribute), field.form));
}

std::optional<QString> formUid(const BaseSchema &record, std::source_location at)
{
    std::optional<QString> uid = record.uid();
    if (!uid)
        vqLog().warning(QStringLiteral("toJsonRecord: uid is nil for ") + record.description(), {},
                        at);
    return uid;
}

// The canonical writer orders an object's entries by their text, "key":value; for distinct
// keys that is decided within the keys, each followed by its closing quote.
bool entryTextBefore(QStringView a, QStringView b)
{
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        if (a[i] != b[i])
            return a[i].unicode() < b[i].unicode();
    }
    const auto next = [](QStringView key, qsizetype i) {
        return i < key.size() ? key[i].unicode() : char16_t('"');
    };
    return next(a, common) < next(b, common);
}

} // namespace

bool vqAppendRecordJSON(std::string &out, const BaseSchema &record, QStringView type,
                        std::span<const VqRecordJSONField> fields,
                        std::span<const VqRecordJSONEntry> derived, std::source_location at)
{
    const std::optional<QString> uid = formUid(record, at);
    if (!uid)
        return false;
    // Each entry with where its value comes from: an attribute, or a value at hand.
    struct Item
    {
        QStringView key;
        const VqRecordJSONField *field;
        const QVariant *value;
    };
    const QVariant id(*uid);
    const QVariant typeName(type.toString());
    QVarLengthArray<Item, 48> items;
    items.append({u"_id", nullptr, &id});
    items.append({u"_type", nullptr, &typeName});
    for (const VqRecordJSONField &field : commonFields)
        items.append({field.key, &field, nullptr});
    for (const VqRecordJSONField &field : fields)
        items.append({field.key, &field, nullptr});
    for (const VqRecordJSONEntry &entry : derived)
        items.append({entry.key, nullptr, &entry.value});
    std::sort(items.begin(), items.end(),
              [](const Item &a, const Item &b) { return entryTextBefore(a.key, b.key); });
    out.push_back('{');
    for (qsizetype i = 0; i < items.size(); ++i) {
        const Item &item = items.at(i);
        if (i > 0)
            out.push_back(',');
        vqJSONAppendQuoted(out, item.key);
        out.push_back(':');
        if (item.field) {
            // Read in place; an unknown attribute still throws as primitiveValue does.
            const int index = record.entity().attributeIndex(item.field->attribute);
            vqJSONAppend(out,
                         formValue(index >= 0 ? record.valueAt(index)
                                              : record.primitiveValue(item.field->attribute),
                                   item.field->form));
        } else
            vqJSONAppend(out, *item.value);
    }
    out.push_back('}');
    return true;
}

std::optional<QVariantMap> vqRecordJSONForm(const BaseSchema &record, QStringView type,
                                            std::span<const VqRecordJSONField> fields,
                                            std::source_location at)
{
    const std::optional<QString> uid = formUid(record, at);
    if (!uid)
        return std::nullopt;
    QVariantMap form {{QStringLiteral("_id"), *uid}, {QStringLiteral("_type"), type.toString()}};
    insertFields(form, record, commonFields);
    insertFields(form, record, fields);
    return form;
}

QVariant vqRecordJSONNumber(const std::optional<platform::Decimal> &value)
{
    if (!value || value->isNaN())
        return vqJSONNull();
    return QVariant::fromValue(*value);
}

QVariantMap vqRecordJSONNumbers(const QMap<QString, platform::Decimal> &values)
{
    QVariantMap object;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        object.insert(it.key(), vqRecordJSONNumber(it.value()));
    return object;
}
