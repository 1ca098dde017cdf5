#pragma once

#include "Generated/Schema/local-schema-generated.h"
#include "Platform/Store/managed-object-context.h"

#include <QVariant>
#include <memory>

// The settings of one machine for this library: one record per device, its uid the
// device id.
// The typed accessors of its stored attributes are generated from the model description;
// the behaviour of the record kind is written here.
class LocalSchema : public LocalSchemaGenerated
{
public:
    // This device's record, deleted or not; made (titled and named with the device name) and
    // saved when the library has none. A failed save is logged and the record answered all
    // the same. Runs on the context's queue and waits, so any thread may call it.
    static std::shared_ptr<LocalSchema> vqSingleton(platform::ManagedObjectContext &moc);

    // The column lists of reports and exports as JSON values; no value when the attribute is
    // absent or does not parse. Writing no value, or one without JSON form, clears it.
    QVariant vqReportColumns() const;
    void setVqReportColumns(const QVariant &columns);
    QVariant vqExportColumns() const;
    void setVqExportColumns(const QVariant &columns);

    // The record JSON form (record-json-kinds.cpp).
    std::optional<QVariantMap> toJsonRecord() const override;

protected:
    std::optional<QVariant> customValue(QStringView key) const override;
    bool setCustomValue(QStringView key, const QVariant &value) override;
    bool hasCustomKey(QStringView key) const override;
};
