/*
 * Reads invoice records from property-list bytes and maps each one to the keyed object that the
 * JSON import understands. grandTotalRecordsFromData decodes and checks the bytes;
 * grandTotalDocumentObjects takes such a list, skips records without a uid and has the helpers
 * gather tags, tax lines and the e-invoice of each other record. Optional fields of the wrong kind
 * are mostly left out rather than converted. Nothing is stored or downloaded here: asset addresses
 * are only passed on in the objects.
 */
#include "Import/grand-total-records.h"

#include "Import/document-json-form.h"
#include "Libs/Extensions/value-description.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Archive/property-list.h"

#include <QRegularExpression>
#include <QStringList>

namespace K = DocumentJSONKey;

namespace {

// Tests the stored type exactly, because QVariant would also convert numbers and dates to text; a
// number in a text field therefore counts as missing.
bool isText(const QVariant &value)
{
    return value.typeId() == QMetaType::QString;
}
bool isMap(const QVariant &value)
{
    return value.typeId() == QMetaType::QVariantMap;
}

// The value as a list of dictionaries; none when it is not one.
std::optional<QVariantList> dictionaryList(const QVariant &value)
{
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QVariantList list = value.toList();
    // One element of another kind rejects the whole list, so callers may use toMap on each element
    // without checking again. An empty list passes and differs from none.
    for (const QVariant &element : list) {
        if (!isMap(element))
            return std::nullopt;
    }
    return list;
}

QStringList tagsOf(const QVariantMap &record)
{
    QStringList tags {QStringLiteral("GrandTotal")};
    const QVariant custom = record.value(QStringLiteral("customFields"));
    if (!isMap(custom))
        return tags;
    const QVariant text = custom.toMap().value(QStringLiteral("tags"));
    if (!isText(text))
        return tags;
    // Empty parts are dropped: "paid, ,2024" adds "paid" and "2024" behind the fixed first tag.
    for (const QString &part : text.toString().trimmed().split(QLatin1Char(','))) {
        if (const QString tag = part.trimmed(); !tag.isEmpty())
            tags.append(tag);
    }
    return tags;
}

QVariantList taxLinesOf(const QVariantMap &record)
{
    QVariantList lines;
    const auto taxes = dictionaryList(record.value(QStringLiteral("taxes")));
    if (!taxes)
        return lines;
    for (const QVariant &entry : *taxes) {
        const QVariant tax = entry.toMap().value(QStringLiteral("taxAsString"));
        const QVariant rate = entry.toMap().value(QStringLiteral("rateAsString"));
        // A line needs both its rate and its amount; an entry with only one of them is left out
        // and the others are kept.
        if (isText(tax) && isText(rate))
            lines.append(QVariantMap {{K::percent, rate}, {K::value, tax}});
    }
    return lines;
}

// The e-invoice XML of the record's first e-invoice file, if any.
std::optional<QByteArray> eInvoiceOf(const QVariantMap &record)
{
    const QVariant einvoice = record.value(QStringLiteral("einvoice"));
    if (!isMap(einvoice))
        return std::nullopt;
    const auto files = dictionaryList(einvoice.toMap().value(QStringLiteral("files")));
    if (!files || files->isEmpty())
        return std::nullopt;
    const QVariant content = files->first().toMap().value(QStringLiteral("content"));
    if (!isText(content) || content.toString().isEmpty())
        return std::nullopt;
    // The XML is handed on as bytes on purpose: the JSON reader takes text under "data" for base64
    // and would try to decode it.
    return content.toString().toUtf8();
}

QVariantMap documentObject(const QVariantMap &record, const QString &uid, bool showAllDuplicates)
{
    // These entries are set for each record, whatever it holds; the include keys name the fields
    // that a repeated import may bring up to date.
    QVariantMap object {
        {K::onDuplicateFlag, showAllDuplicates},
        {K::onDuplicateUnarchive, true},
        {K::onDuplicateIncludeKeys, QStringList {K::date, K::datePayment, K::amountsOriginal}},
        {K::id, uid},
        {K::isConfirmed, true},
        {K::isCredit, true},
    };
    if (const auto date = grandTotalDate(record.value(QStringLiteral("dateSent"))))
        object.insert(K::date, *date);
    if (const auto paid = grandTotalDate(record.value(QStringLiteral("datePaid"))))
        object.insert(K::datePayment, *paid);
    if (const QVariant name = record.value(QStringLiteral("name")); isText(name))
        object.insert(K::title, name);
    // The presence of "notes" decides, not its kind: a record whose "notes" is no text gets no
    // notes, and "description" is not tried.
    const QVariant notes = record.contains(QStringLiteral("notes"))
        ? record.value(QStringLiteral("notes"))
        : record.value(QStringLiteral("description"));
    if (isText(notes))
        object.insert(K::notes, notes);

    // The tax list is set even when it is empty, so the amounts object exists for a record without
    // gross or currency too.
    QVariantMap amounts {{K::taxDetails, taxLinesOf(record)}};
    if (const QVariant gross = record.value(QStringLiteral("grossAsString")); isText(gross))
        amounts.insert(K::gross, gross);
    if (const QVariant currency = record.value(QStringLiteral("currency")); isText(currency))
        amounts.insert(K::currency, currency);
    object.insert(K::amountsOriginal, amounts);

    if (const QVariant client = record.value(QStringLiteral("clientName")); client.isValid())
        object.insert(K::contact, client);
    QStringList tags = tagsOf(record);
    if (const auto xml = eInvoiceOf(record)) {
        object.insert(K::assetOriginal,
                      QVariantMap {{K::data, *xml},
                                   {K::name, QStringLiteral("grandtotal.xml")},
                                   {K::mime, QStringLiteral("application/xml")}});
        tags.append(QStringLiteral("e-invoice"));
    }
    // Inserted only now because the object takes a copy of the list; a tag appended afterwards
    // would not reach it.
    object.insert(K::tags, tags);
    // The PDF goes under its own key, apart from the e-invoice XML above, so a record may bring in
    // both.
    if (const QVariant url = record.value(QStringLiteral("url")); isText(url))
        object.insert(K::asset,
                      QVariantMap {{K::url, url},
                                   {K::name, QStringLiteral("grandtotal.pdf")},
                                   {K::mime, QStringLiteral("application/pdf")}});
    return object;
}

} // namespace

std::optional<QVariantList> grandTotalRecordsFromData(const QByteArray &data)
{
    QVariant list;
    try {
        list = platform::propertyListFromData(data);
    } catch (const std::exception &error) {
        vqLog().error(QStringLiteral("Failed to deserialize property list: ")
                      + QString::fromUtf8(error.what()));
        return std::nullopt;
    }
    // An empty list is a valid result without records; only a wrong shape is logged and answered
    // with none.
    std::optional<QVariantList> records = dictionaryList(list);
    if (!records)
        vqLog().error(QStringLiteral("Failed to deserialize property list: not a list of records"));
    return records;
}

std::optional<QDateTime> grandTotalDate(const QVariant &value)
{
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().isValid() ? std::optional(value.toDateTime()) : std::nullopt;
    if (!isText(value))
        return std::nullopt;
    // The internet date-time form with a zone, as the application writes it.
    static const QRegularExpression pattern(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}:?\\d{2})$"));
    const QString text = value.toString();
    // The pattern comes before the parser because Qt::ISODate also accepts a bare date or a time
    // without a zone and would read it as local time, which could shift the invoice date between
    // machines.
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    const QDateTime date = QDateTime::fromString(text, Qt::ISODate);
    // The pattern checks digits, not ranges: "2024-13-05T10:00:00Z" matches it, but month 13 gives
    // an invalid date and so none.
    return date.isValid() ? std::optional(date) : std::nullopt;
}

std::optional<std::vector<QVariantMap>> grandTotalDocumentObjects(const QVariant &records,
                                                                  bool showAllDuplicates)
{
    const std::optional<QVariantList> list = dictionaryList(records);
    if (!list) {
        vqLog().warning(QStringLiteral("Invalid plist format for GrandTotal import"));
        return std::nullopt;
    }
    std::vector<QVariantMap> objects;
    for (const QVariant &element : *list) {
        const QVariantMap record = element.toMap();
        const QVariant uid = record.value(QStringLiteral("uid"));
        // The uid becomes the document's id, by which a later import finds the same invoice, so a
        // record without one is skipped while the rest go on. The result may thus be shorter than
        // the input.
        if (!isText(uid) || uid.toString().isEmpty()) {
            vqLog().warning(QStringLiteral("Item without UID found in GrandTotal import"));
            continue;
        }
        vqLog().info(QStringLiteral("Importing GrandTotal entry with UID: ") + uid.toString());
        QVariantMap object = documentObject(record, uid.toString(), showAllDuplicates);
        vqLog().info(QStringLiteral("Importing GrandTotal entry: ") + vqValueDescription(object));
        // The move empties the local map, so the log line above has to come before it.
        objects.push_back(std::move(object));
    }
    return objects;
}
