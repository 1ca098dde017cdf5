#include "Database/Schema/record-json.h"

#include "Database/Schema/base-schema.h"
#include "Database/Schema/tag-set.h"
#include "Libs/Extensions/base64-text.h"
#include "Libs/Extensions/dates.h"
#include "Libs/Extensions/json-value.h"
#include "Libs/Extensions/json-writer.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Foundation/decimal-text.h"
#include "Platform/Store/attribute-value.h"
#include "Platform/Store/managed-object-model.h"

#include <algorithm>
#include <cmath>
#include <vector>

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
        return vqSecondsSince1970(value.toDateTime());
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

namespace {

// The entries of one kind's text in the canonical order, each key already quoted, with the
// attribute index each field is read from: worked out once for a kind and model, not for every
// record of an export.
struct RecordJSONPlan
{
    enum class Source { id, type, field, derived };
    struct Item
    {
        std::string quotedKey; // "key":
        Source source;
        const VqRecordJSONField *field = nullptr;
        int attributeIndex = -1; // of the field; -1 reads by name (and throws as that does)
        qsizetype derivedIndex = -1;
    };

    const platform::EntityDescription *entity = nullptr;
    const VqRecordJSONField *fields = nullptr;
    qsizetype fieldCount = 0;
    std::vector<const QChar *> derivedKeys;
    std::vector<Item> items;

    bool fits(const platform::EntityDescription &e, std::span<const VqRecordJSONField> f,
              std::span<const VqRecordJSONEntry> derived) const
    {
        if (entity != &e || fields != f.data() || fieldCount != qsizetype(f.size())
            || derivedKeys.size() != derived.size())
            return false;
        for (size_t i = 0; i < derived.size(); ++i) {
            if (derivedKeys[i] != derived[i].key.data())
                return false;
        }
        return true;
    }

    void make(const platform::EntityDescription &e, std::span<const VqRecordJSONField> f,
              std::span<const VqRecordJSONEntry> derived)
    {
        entity = &e;
        fields = f.data();
        fieldCount = qsizetype(f.size());
        derivedKeys.clear();
        items.clear();
        struct Keyed
        {
            QStringView key;
            Item item;
        };
        std::vector<Keyed> keyed;
        keyed.push_back({u"_id", {{}, Source::id}});
        keyed.push_back({u"_type", {{}, Source::type}});
        const auto addField = [&](const VqRecordJSONField &field) {
            keyed.push_back(
                {field.key, {{}, Source::field, &field, e.attributeIndex(field.attribute)}});
        };
        for (const VqRecordJSONField &field : commonFields)
            addField(field);
        for (const VqRecordJSONField &field : f)
            addField(field);
        for (size_t i = 0; i < derived.size(); ++i) {
            derivedKeys.push_back(derived[i].key.data());
            keyed.push_back({derived[i].key, {{}, Source::derived, nullptr, -1, qsizetype(i)}});
        }
        std::sort(keyed.begin(), keyed.end(),
                  [](const Keyed &a, const Keyed &b) { return entryTextBefore(a.key, b.key); });
        for (Keyed &entry : keyed) {
            vqJSONAppendQuoted(entry.item.quotedKey, entry.key);
            entry.item.quotedKey.push_back(':');
            items.push_back(std::move(entry.item));
        }
    }
};

void appendDecimal(std::string &out, const platform::Decimal &decimal)
{
    if (decimal.isNaN())
        out.append("null");
    else
        platform::appendDecimalText(out, decimal);
}

// The seconds of a millisecond count as the canonical writer writes their double. With a
// fraction, at least 10^6 and less than 10^12 seconds from 1970 either way, the nearest double
// to ms / 1000 is written shortest as exactly the count's digits in plain form (no other text
// of at most as many digits is that close, and the exponent form is longer), so they are
// written from the integer; other counts go through the double.
void appendSeconds(std::string &out, qint64 milliseconds)
{
    const quint64 magnitude
        = milliseconds < 0 ? quint64(-(milliseconds + 1)) + 1 : quint64(milliseconds);
    if (magnitude % 1000 == 0 || magnitude < 1'000'000'000 || magnitude >= 1'000'000'000'000'000) {
        vqJSONAppendDouble(out, double(milliseconds) / 1000.0);
        return;
    }
    if (milliseconds < 0)
        out.push_back('-');
    vqJSONAppendInteger(out, qint64(magnitude / 1000));
    const auto fraction = unsigned(magnitude % 1000);
    const char digits[] = {'.', char('0' + fraction / 100), char('0' + fraction / 10 % 10),
                           char('0' + fraction % 10)};
    size_t length = sizeof digits;
    while (digits[length - 1] == '0')
        --length;
    out.append(digits, length);
}

// The value of a field in the canonical text, written straight from the stored value for every
// form an attribute of its type has: the same bytes as its value-tree node, without making
// one. A value of another type, and the rarer forms, go through the node.
void appendFieldValue(std::string &out, const QVariant &value, VqRecordJSONForm form)
{
    const bool absent = platform::isAbsentValue(value);
    if (absent && isNullable(form)) {
        out.append("null");
        return;
    }
    const int type = value.typeId();
    switch (form) {
    case Form::text:
        if (type == QMetaType::QString) {
            vqJSONAppendQuoted(out, *static_cast<const QString *>(value.constData()));
            return;
        }
        break;
    case Form::boolean:
    case Form::optionalBoolean:
        out.append(value.toBool() ? "true" : "false");
        return;
    case Form::time:
        if (type == QMetaType::QDateTime) {
            appendSeconds(out,
                          static_cast<const QDateTime *>(value.constData())->toMSecsSinceEpoch());
            return;
        }
        break;
    case Form::dayNumber:
        if (type == QMetaType::QDateTime) {
            vqJSONAppendInteger(out,
                                vqDayNumber(*static_cast<const QDateTime *>(value.constData())));
            return;
        }
        break;
    case Form::number:
        if (type == qMetaTypeId<platform::Decimal>()) {
            appendDecimal(out, *static_cast<const platform::Decimal *>(value.constData()));
            return;
        }
        break;
    case Form::integer:
        vqJSONAppendInteger(out, value.toLongLong());
        return;
    case Form::bytes:
        if (type == QMetaType::QByteArray) {
            vqJSONAppendQuoted(
                out, vqJSONBytesText(*static_cast<const QByteArray *>(value.constData())));
            return;
        }
        break;
    case Form::tagMap:
        // No tags text is the empty map; a text is read through the tag set's own reader.
        if (absent) {
            out.append("{}");
            return;
        }
        break;
    case Form::float32:
    case Form::base64Text:
        break;
    }
    vqJSONAppend(out, formValue(value, form));
}

// A derived entry's value: amounts and an empty object straight, anything else as its node.
void appendDerivedValue(std::string &out, const QVariant &value)
{
    if (value.typeId() == qMetaTypeId<platform::Decimal>()) {
        appendDecimal(out, *static_cast<const platform::Decimal *>(value.constData()));
        return;
    }
    if (value.typeId() == QMetaType::QVariantMap
        && static_cast<const QVariantMap *>(value.constData())->isEmpty()) {
        out.append("{}");
        return;
    }
    vqJSONAppend(out, value);
}

} // namespace

bool vqAppendRecordJSON(std::string &out, const BaseSchema &record, QStringView type,
                        std::span<const VqRecordJSONField> fields,
                        std::span<const VqRecordJSONEntry> derived, std::source_location at)
{
    const std::optional<QString> uid = formUid(record, at);
    if (!uid)
        return false;
    // One plan per thread, remade when another kind or model comes along. An attribute's index
    // is the same in every model that makes records of a kind (the typed accessors rely on it),
    // so a plan never reads the wrong attribute.
    thread_local RecordJSONPlan plan;
    if (!plan.fits(record.entity(), fields, derived))
        plan.make(record.entity(), fields, derived);
    out.push_back('{');
    bool first = true;
    for (const RecordJSONPlan::Item &item : plan.items) {
        if (!first)
            out.push_back(',');
        first = false;
        out.append(item.quotedKey);
        switch (item.source) {
        case RecordJSONPlan::Source::id:
            vqJSONAppendQuoted(out, *uid);
            break;
        case RecordJSONPlan::Source::type:
            vqJSONAppendQuoted(out, type);
            break;
        case RecordJSONPlan::Source::field:
            // Read in place; an unknown attribute still throws as primitiveValue does.
            if (item.attributeIndex >= 0)
                appendFieldValue(out, record.valueAt(item.attributeIndex), item.field->form);
            else
                appendFieldValue(out, record.primitiveValue(item.field->attribute),
                                 item.field->form);
            break;
        case RecordJSONPlan::Source::derived:
            appendDerivedValue(out, derived[size_t(item.derivedIndex)].value);
            break;
        }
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
