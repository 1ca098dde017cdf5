/*
 * Finds or makes the record of this device and exposes its report and export columns as parsed
 * values. The columns are computed keys: the accessors go through value() and setValue(), while
 * the custom-key overrides translate between a computed key and the attribute that holds its JSON
 * text. Keys outside the small table go to the generated base class.
 */
#include "Database/Schema/local-schema.h"

#include "Database/CoreData/context-helpers.h"
#include "Libs/Extensions/json-reader.h"
#include "Libs/Extensions/json-writer.h"
#include "Settings/UserDefaults/device-id.h"

namespace {

// The computed column keys and the attributes that hold their JSON text.
struct ColumnKey
{
    QStringView key;
    QStringView attribute;
};

// A further computed column list needs a row here; the three custom-key overrides all find their
// keys through this table.
constexpr ColumnKey columnKeys[] = {
    {u"vqReportColumns", LocalSchema::Keys::lReportColumns},
    {u"vqExportColumns", LocalSchema::Keys::lExportColumns},
};

// The pointer leads into the constant table, so it stays valid; null means that the key is not a
// column key.
const ColumnKey *columnKey(QStringView key)
{
    for (const ColumnKey &column : columnKeys) {
        if (column.key == key)
            return &column;
    }
    return nullptr;
}

QVariant parseColumns(const QVariant &text)
{
    if (text.isNull() || !text.isValid())
        return {};
    try {
        return vqJSONParse(text.toString().toUtf8(), VqJSONSyntax::lenient);
    } catch (const std::exception &) {
        return {}; // a damaged configuration reads as none; the user sets the columns again
    }
}

} // namespace

std::shared_ptr<LocalSchema> LocalSchema::vqSingleton(platform::ManagedObjectContext &moc)
{
    std::shared_ptr<LocalSchema> record;
    // The block fills the local variable by reference, which works because the call waits for it
    // to finish.
    moc.performAndWait([&] {
        const QString deviceId = vqDeviceId();
        record = vqGetRecordIncludingDeleted<LocalSchema>(&moc, deviceId);
        // Leaves only the block; the record found is returned after the wait.
        if (record)
            return;
        record = std::dynamic_pointer_cast<LocalSchema>(moc.insertNewObject(entityName));
        const QString deviceName = vqDeviceName();
        record->setUid(deviceId);
        record->setTitle(deviceName);
        record->setName(deviceName);
        // The uid, title and name are set before this save, so the record is never stored without
        // them.
        vqSaveAndHandleError(moc);
    });
    return record;
}

QVariant LocalSchema::vqReportColumns() const
{
    return value(u"vqReportColumns");
}
void LocalSchema::setVqReportColumns(const QVariant &columns)
{
    setValue(u"vqReportColumns", columns);
}
QVariant LocalSchema::vqExportColumns() const
{
    return value(u"vqExportColumns");
}
void LocalSchema::setVqExportColumns(const QVariant &columns)
{
    setValue(u"vqExportColumns", columns);
}

std::optional<QVariant> LocalSchema::customValue(QStringView key) const
{
    // For a column key the optional always holds something, even if only an invalid value. Missing
    // or damaged text thus reads as a known key without a value and does not fall through to the
    // base class.
    if (const ColumnKey *column = columnKey(key))
        return parseColumns(primitiveValue(column->attribute));
    return LocalSchemaGenerated::customValue(key);
}

bool LocalSchema::setCustomValue(QStringView key, const QVariant &value)
{
    const ColumnKey *column = columnKey(key);
    if (!column)
        return LocalSchemaGenerated::setCustomValue(key, value);
    // Both an invalid value and one that cannot be written as JSON end as no text, and the
    // attribute is then set to an invalid value.
    const std::optional<QString> text
        = value.isValid() ? vqJSONStringFromObject(value) : std::nullopt;
    setValue(column->attribute, text ? QVariant(*text) : QVariant());
    // Reports that the key was handled, also when the attribute was cleared.
    return true;
}

bool LocalSchema::hasCustomKey(QStringView key) const
{
    return columnKey(key) || LocalSchemaGenerated::hasCustomKey(key);
}
