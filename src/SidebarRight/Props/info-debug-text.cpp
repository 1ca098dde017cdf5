/*
 * Renders the attributes of a document as JSON text, driven by one table that pairs each output
 * key with an attribute and a converter. The text builder walks the table to fill a map, and the
 * key list walks the same table, so a new row reaches both. Converters settle what a missing value
 * looks like before the encoder sees it.
 */
#include "SidebarRight/Props/info-debug-text.h"

#include "Database/Schema/document-schema.h"
#include "Libs/Extensions/json-reader.h"
#include "Libs/Extensions/json-value.h"
#include "Libs/Extensions/json-writer.h"

namespace {

// An attribute without value arrives as an invalid QVariant; replacing it keeps its key in the
// dump.
QVariant orNull(const QVariant &value)
{
    return value.isValid() ? value : vqJSONNull();
}

QVariant dateText(const QVariant &value)
{
    if (value.typeId() != QMetaType::QDateTime || !value.toDateTime().isValid())
        return QString();
    // The offset is fixed text in the format and holds because the value is converted to UTC
    // first.
    return value.toDateTime().toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000"));
}

QVariant parsedJson(const QVariant &value)
{
    if (!value.isValid())
        return vqJSONNull();
    // The parser reports malformed text by throwing. It is caught here because the converters run
    // outside the try block of vqInfoDebugText(), where one bad attribute would cost the whole
    // dump.
    try {
        const QVariant parsed = vqJSONParse(value.toString().toUtf8(), VqJSONSyntax::strict);
        return orNull(parsed);
    } catch (const std::exception &) {
        return vqJSONNull();
    }
}

// The dump's keys and where each value comes from.
struct DebugEntry
{
    const char *key;
    QStringView attribute;
    QVariant (*convert)(const QVariant &);
};

const DebugEntry entries[] = {
    {"_id", u"uid", orNull},
    {"_deleted", u"deleted_", orNull},
    {"credit", u"credit", orNull},
    {"title", u"title", orNull},
    {"date", u"date", dateText},
    {"doctype", u"doctype", orNull},
    {"amount", u"amount", orNull},
    {"gross", u"gross", orNull},
    {"paymentDate", u"paymentDate", dateText},
    {"iban", u"iban", orNull},
    {"currency", u"currencyCode", orNull},
    {"tags", u"tagsJson", parsedJson},
    {"taxDetails", u"taxDetailsJson", parsedJson},
    {"notes", u"notes", orNull},
    {"category", u"category", orNull},
    {"contact", u"contact", orNull},
    {"asset", u"asset", orNull},
    {"assetOriginal", u"assetOriginal", orNull},
    {"source", u"urlString", orNull},
    {"archived", u"archived", orNull},
    {"X1_token", u"metaData", orNull},
    {"X2_text", u"content", orNull},
};

} // namespace

QString vqInfoDebugText(const DocumentSchema *document)
{
    if (!document)
        return {};
    // QVariantMap orders by key, so the order of the table does not show in the text.
    QVariantMap dump;
    for (const DebugEntry &entry : entries)
        dump.insert(QString::fromLatin1(entry.key),
                    entry.convert(document->value(entry.attribute)));
    try {
        return QString::fromUtf8(vqJSONEncodePretty(dump));
    } catch (const std::exception &) {
        return {};
    }
}

QStringList vqInfoDebugTextKeys()
{
    QStringList keys;
    for (const DebugEntry &entry : entries)
        keys.append(entry.attribute.toString());
    keys << QStringLiteral("dateCreated") << QStringLiteral("dateUpdated");
    return keys;
}
