/*
 * Converts the found-content records to JSON values and back. Each decode() puts a FieldReader
 * over one JSON object and takes its fields by key, while each encode() gathers them in a
 * FieldWriter, so the keys in the two must match. Nested records and lists go through the same
 * decode() and encode() of their own type, and the coding path grows by a key or an index at each
 * level. A mismatch throws and unwinds the whole decode. For pages and documents, from(), toData()
 * and toString() catch that error, log it and return a fallback.
 */
#include "Libs/Extensions/json-decode.h"
#include "Libs/Extensions/json-value.h"
#include "Libs/Extensions/json-writer.h"
#include "Libs/LoggingCommon/logger.h"
#include "Libs/PDF/smart-found.h"

namespace {

// The four numeric kinds share one wording because the fields make no difference between them: a
// number is read as a double whatever its JSON spelling.
QString kindName(const QVariant &value)
{
    switch (vqJSONKindOf(value)) {
    case VqJSONKind::null:
        return QStringLiteral("null");
    case VqJSONKind::boolean:
        return QStringLiteral("a Boolean");
    case VqJSONKind::integer:
    case VqJSONKind::unsignedInteger:
    case VqJSONKind::floating:
    case VqJSONKind::decimal:
        return QStringLiteral("a number");
    case VqJSONKind::text:
        return QStringLiteral("a string");
    case VqJSONKind::object:
        return QStringLiteral("an object");
    case VqJSONKind::array:
        return QStringLiteral("an array");
    default:
        return QStringLiteral("another value");
    }
}

// Never returns, and the readers rely on that: what follows their check runs only for a value of
// the right type. A string under a number field gives "Expected to decode a number but found a
// string instead."
[[noreturn]] void mismatch(const QStringList &codingPath, const char *expected,
                           const QVariant &found)
{
    throw VqJSONError(VqJSONError::Code::typeMismatch,
                      QStringLiteral("Expected to decode %1 but found %2 instead.")
                          .arg(QLatin1String(expected), kindName(found)),
                      -1, codingPath);
}

bool isNumber(VqJSONKind kind)
{
    return kind == VqJSONKind::integer || kind == VqJSONKind::unsignedInteger
        || kind == VqJSONKind::floating || kind == VqJSONKind::decimal;
}

// Reads the fields of one JSON object: a missing key and null give no value, anything of
// another type than the field's throws.
class FieldReader
{
public:
    // Anything but an object throws here, before a field is read. The message uses m_path because
    // codingPath has already been moved from.
    FieldReader(const QVariant &json, QStringList codingPath) : m_path(std::move(codingPath))
    {
        if (json.typeId() != QMetaType::QVariantMap)
            mismatch(m_path, "an object", json);
        m_object = json.toMap();
    }

    std::optional<double> number(const QString &key) const
    {
        const QVariant value = m_object.value(key);
        if (isAbsent(value))
            return std::nullopt;
        return numberValue(value, path(key));
    }

    // An empty string is a value and stays distinct from a missing one.
    std::optional<QString> text(const QString &key) const
    {
        const QVariant value = m_object.value(key);
        if (isAbsent(value))
            return std::nullopt;
        if (value.typeId() != QMetaType::QString)
            mismatch(path(key), "a string", value);
        return value.toString();
    }

    std::optional<bool> flag(const QString &key) const
    {
        const QVariant value = m_object.value(key);
        if (isAbsent(value))
            return std::nullopt;
        // Checked before toBool(), since QVariant would also convert numbers and strings: 1 or
        // "true" would pass as a flag.
        if (vqJSONKindOf(value) != VqJSONKind::boolean)
            mismatch(path(key), "a Boolean", value);
        return value.toBool();
    }

    // Record::decode() gets the path extended by the key, so an error deep inside names the way
    // from the outermost record. It is not called for an absent field, which its FieldReader would
    // refuse as no object.
    template<class Record>
    std::optional<Record> record(const QString &key) const
    {
        const QVariant value = m_object.value(key);
        if (isAbsent(value))
            return std::nullopt;
        return Record::decode(value, path(key));
    }

    // All or nothing: the first element that fails throws and the list read so far is dropped. An
    // empty array gives an empty list, not an absent one.
    template<class Record>
    std::optional<QList<Record>> records(const QString &key) const
    {
        const QVariant value = m_object.value(key);
        if (isAbsent(value))
            return std::nullopt;
        if (value.typeId() != QMetaType::QVariantList)
            mismatch(path(key), "an array", value);
        const QVariantList elements = value.toList();
        QList<Record> result;
        result.reserve(elements.size());
        for (qsizetype i = 0; i < elements.size(); ++i) {
            QStringList elementPath = path(key);
            // The index counts from 0, so a wrong text in the third item of a page is reported at
            // items.2.text.
            elementPath.append(QString::number(i));
            // Null means "no value" for a field only. As an element it fails the list, so that the
            // result has exactly one record per array element, at the same index.
            if (vqJSONKindOf(elements[i]) == VqJSONKind::null)
                mismatch(elementPath, "an object", elements[i]);
            result.append(Record::decode(elements[i], elementPath));
        }
        return result;
    }

private:
    // QVariantMap::value() returns an invalid QVariant for a missing key, so a missing key and an
    // explicit null both end up here.
    static bool isAbsent(const QVariant &value)
    {
        const VqJSONKind kind = vqJSONKindOf(value);
        return kind == VqJSONKind::absent || kind == VqJSONKind::null;
    }

    static double numberValue(const QVariant &value, const QStringList &codingPath)
    {
        if (!isNumber(vqJSONKindOf(value)))
            mismatch(codingPath, "a number", value);
        // The kind alone is not enough: a number for which the conversion gives no double is
        // refused too, rather than read as some other value.
        const std::optional<double> number = vqJSONDoubleValue(value);
        if (!number)
            mismatch(codingPath, "a number", value);
        return *number;
    }

    // Works on a copy, as the reader's own path is the common prefix of all its fields and must
    // not grow from one to the next.
    QStringList path(const QString &key) const
    {
        QStringList result = m_path;
        result.append(key);
        return result;
    }

    QVariantMap m_object;
    // Path of this object from where decoding began; empty for a record decoded without a path.
    QStringList m_path;
};

// Collects the fields that have a value.
class FieldWriter
{
public:
    // Tests whether there is a value, not what it is: false, 0 and an empty string are written.
    // Returns the writer so that calls can be chained.
    template<class Value>
    FieldWriter &put(const QString &key, const std::optional<Value> &value)
    {
        if (value)
            m_object.insert(key, QVariant::fromValue(*value));
        return *this;
    }

    // A record that is present but has no field set is written as an empty object, which reads
    // back as a present record, so the two states survive a round trip.
    template<class Record>
    FieldWriter &putRecord(const QString &key, const std::optional<Record> &value)
    {
        if (value)
            m_object.insert(key, value->encode());
        return *this;
    }

    // An empty list is written as an empty array; only a list without a value leaves the key out.
    template<class Record>
    FieldWriter &putRecords(const QString &key, const std::optional<QList<Record>> &values)
    {
        if (!values)
            return *this;
        QVariantList list;
        list.reserve(values->size());
        for (const Record &value : *values)
            list.append(value.encode());
        m_object.insert(key, list);
        return *this;
    }

    // The map keeps its keys sorted, so the order of the put calls has no effect on the result.
    QVariant result() const { return m_object; }

private:
    QVariantMap m_object;
};

// Joins the path with dots, as in "... (at pages.0.items.2.text)"; an error of the outermost value
// has no path and gets no suffix.
QString describe(const VqJSONError &error)
{
    if (error.codingPath().isEmpty())
        return error.message();
    return error.message() + QStringLiteral(" (at ") + error.codingPath().join(u'.')
        + QStringLiteral(")");
}

// Parsing and decoding share one try block, so malformed JSON and a wrongly typed field both end
// as a warning and no record. Only VqJSONError is caught; other exceptions reach the caller.
template<class Record>
std::optional<Record> recordFromData(const QByteArray &jsonData)
{
    try {
        return Record::decode(vqJSONDecodeObject(jsonData));
    } catch (const VqJSONError &error) {
        vqLog().warning(QStringLiteral("Thrown error: ") + describe(error));
        return std::nullopt;
    }
}

template<class Record>
std::optional<QByteArray> recordToData(const Record &record, bool pretty)
{
    try {
        const QVariant json = record.encode();
        return pretty ? vqJSONEncodePretty(json) : vqJSONEncode(json);
    } catch (const VqJSONError &error) {
        vqLog().warning(QStringLiteral("Thrown error: ") + describe(error));
        return std::nullopt;
    }
}

// The fallback is itself valid JSON for a record without fields, so the text alone does not show a
// failure; recordToData() does, by returning none.
template<class Record>
QString recordToString(const Record &record, bool pretty)
{
    const std::optional<QByteArray> data = recordToData(record, pretty);
    if (!data)
        return QStringLiteral("{}");
    const QString text = QString::fromUtf8(*data);
    // fromUtf8() replaces invalid bytes instead of failing. Encoding the text again and comparing
    // reveals such a loss.
    if (text.toUtf8() != *data)
        return QStringLiteral("{}");
    return text;
}

} // namespace

SmartFoundSize SmartFoundSize::decode(const QVariant &json, const QStringList &codingPath)
{
    const FieldReader reader(json, codingPath);
    SmartFoundSize size;
    size.h = reader.number(QStringLiteral("h"));
    size.w = reader.number(QStringLiteral("w"));
    return size;
}

QVariant SmartFoundSize::encode() const
{
    return FieldWriter().put(QStringLiteral("h"), h).put(QStringLiteral("w"), w).result();
}

// Numbers are taken as they stand, so a negative or zero width decodes without error;
// isUsableFoundRect() is the separate test for that.
SmartFoundBox SmartFoundBox::decode(const QVariant &json, const QStringList &codingPath)
{
    const FieldReader reader(json, codingPath);
    SmartFoundBox box;
    box.x = reader.number(QStringLiteral("x"));
    box.y = reader.number(QStringLiteral("y"));
    box.w = reader.number(QStringLiteral("w"));
    box.h = reader.number(QStringLiteral("h"));
    return box;
}

QVariant SmartFoundBox::encode() const
{
    return FieldWriter()
        .put(QStringLiteral("x"), x)
        .put(QStringLiteral("y"), y)
        .put(QStringLiteral("w"), w)
        .put(QStringLiteral("h"), h)
        .result();
}

// Each style flag keeps three states: true, false and not stated.
SmartFoundFont SmartFoundFont::decode(const QVariant &json, const QStringList &codingPath)
{
    const FieldReader reader(json, codingPath);
    SmartFoundFont font;
    font.name = reader.text(QStringLiteral("name"));
    font.size = reader.number(QStringLiteral("size"));
    font.bold = reader.flag(QStringLiteral("bold"));
    font.caps = reader.flag(QStringLiteral("caps"));
    font.italic = reader.flag(QStringLiteral("italic"));
    font.mono = reader.flag(QStringLiteral("mono"));
    font.serif = reader.flag(QStringLiteral("serif"));
    font.underline = reader.flag(QStringLiteral("underline"));
    return font;
}

QVariant SmartFoundFont::encode() const
{
    return FieldWriter()
        .put(QStringLiteral("name"), name)
        .put(QStringLiteral("size"), size)
        .put(QStringLiteral("bold"), bold)
        .put(QStringLiteral("caps"), caps)
        .put(QStringLiteral("italic"), italic)
        .put(QStringLiteral("mono"), mono)
        .put(QStringLiteral("serif"), serif)
        .put(QStringLiteral("underline"), underline)
        .result();
}

// A box or font that is present but malformed fails the item; it is not dropped in favour of the
// item's text.
SmartFoundItem SmartFoundItem::decode(const QVariant &json, const QStringList &codingPath)
{
    const FieldReader reader(json, codingPath);
    SmartFoundItem item;
    item.box = reader.record<SmartFoundBox>(QStringLiteral("box"));
    item.font = reader.record<SmartFoundFont>(QStringLiteral("font"));
    item.text = reader.text(QStringLiteral("text"));
    item.bl = reader.number(QStringLiteral("bl"));
    item.cf = reader.number(QStringLiteral("cf"));
    return item;
}

QVariant SmartFoundItem::encode() const
{
    return FieldWriter()
        .putRecord(QStringLiteral("box"), box)
        .putRecord(QStringLiteral("font"), font)
        .put(QStringLiteral("text"), text)
        .put(QStringLiteral("bl"), bl)
        .put(QStringLiteral("cf"), cf)
        .result();
}

SmartFoundPage SmartFoundPage::decode(const QVariant &json, const QStringList &codingPath)
{
    const FieldReader reader(json, codingPath);
    SmartFoundPage page;
    page.size = reader.record<SmartFoundSize>(QStringLiteral("size"));
    page.items = reader.records<SmartFoundItem>(QStringLiteral("items"));
    page.fonts = reader.records<SmartFoundFont>(QStringLiteral("fonts"));
    page.dpi = reader.number(QStringLiteral("dpi"));
    return page;
}

QVariant SmartFoundPage::encode() const
{
    return FieldWriter()
        .putRecord(QStringLiteral("size"), size)
        .putRecords(QStringLiteral("items"), items)
        .putRecords(QStringLiteral("fonts"), fonts)
        .put(QStringLiteral("dpi"), dpi)
        .result();
}

std::optional<SmartFoundPage> SmartFoundPage::from(const QByteArray &jsonData)
{
    return recordFromData<SmartFoundPage>(jsonData);
}

std::optional<QByteArray> SmartFoundPage::toData(bool pretty) const
{
    return recordToData(*this, pretty);
}

QString SmartFoundPage::toString(bool pretty) const
{
    return recordToString(*this, pretty);
}

// There is no partial document: one wrong field in one item of one page throws through every level
// up to here.
SmartFoundDocument SmartFoundDocument::decode(const QVariant &json, const QStringList &codingPath)
{
    const FieldReader reader(json, codingPath);
    SmartFoundDocument document;
    document.author = reader.text(QStringLiteral("author"));
    document.creator = reader.text(QStringLiteral("creator"));
    document.source = reader.text(QStringLiteral("source"));
    document.text = reader.text(QStringLiteral("text"));
    document.pages = reader.records<SmartFoundPage>(QStringLiteral("pages"));
    return document;
}

QVariant SmartFoundDocument::encode() const
{
    return FieldWriter()
        .put(QStringLiteral("author"), author)
        .put(QStringLiteral("creator"), creator)
        .put(QStringLiteral("source"), source)
        .put(QStringLiteral("text"), text)
        .putRecords(QStringLiteral("pages"), pages)
        .result();
}

std::optional<SmartFoundDocument> SmartFoundDocument::from(const QByteArray &jsonData)
{
    return recordFromData<SmartFoundDocument>(jsonData);
}

std::optional<QByteArray> SmartFoundDocument::toData(bool pretty) const
{
    return recordToData(*this, pretty);
}

QString SmartFoundDocument::toString(bool pretty) const
{
    return recordToString(*this, pretty);
}

SmartFoundFeature SmartFoundFeature::decode(const QVariant &json, const QStringList &codingPath)
{
    const FieldReader reader(json, codingPath);
    SmartFoundFeature feature;
    feature.box = reader.record<SmartFoundBox>(QStringLiteral("box"));
    feature.score = reader.number(QStringLiteral("score"));
    feature.string = reader.text(QStringLiteral("string"));
    feature.type = reader.text(QStringLiteral("type"));
    return feature;
}

QVariant SmartFoundFeature::encode() const
{
    return FieldWriter()
        .putRecord(QStringLiteral("box"), box)
        .put(QStringLiteral("score"), score)
        .put(QStringLiteral("string"), string)
        .put(QStringLiteral("type"), type)
        .result();
}

// This record has no from() that catches, so the caller of decode() has to handle VqJSONError.
SmartFoundExtraction SmartFoundExtraction::decode(const QVariant &json,
                                                  const QStringList &codingPath)
{
    const FieldReader reader(json, codingPath);
    SmartFoundExtraction extraction;
    extraction.features = reader.records<SmartFoundFeature>(QStringLiteral("features"));
    extraction.text = reader.text(QStringLiteral("text"));
    return extraction;
}

QVariant SmartFoundExtraction::encode() const
{
    return FieldWriter()
        .putRecords(QStringLiteral("features"), features)
        .put(QStringLiteral("text"), text)
        .result();
}
