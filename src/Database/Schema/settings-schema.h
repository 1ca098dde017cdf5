#pragma once

#include "Generated/Schema/settings-schema-generated.h"
#include "Platform/Foundation/decimal.h"
#include "Platform/Store/managed-object-context.h"

#include <QList>
#include <QString>
#include <QVariantMap>
#include <map>
#include <memory>

// One tax rate of a library's list: {"rate": 19}.
struct VqTaxRate
{
    double rate = 0;
    bool operator==(const VqTaxRate &) const = default;
};

// A tax rate's coded form, {"rate": 19}.
QVariantMap vqTaxRateJSON(const VqTaxRate &rate);
// Throws VqJSONError when the object has no number under "rate".
VqTaxRate vqTaxRateFromJSON(const QVariantMap &object);

// The library-wide settings: one record per library, synchronised like any record.
// The typed accessors of its stored attributes are generated from the model description;
// the behaviour of the record kind is written here.
class SettingsSchema : public SettingsSchemaGenerated
{
public:
    static constexpr QStringView singletonUid = u"00000000000000000000000001";
    static constexpr QStringView singletonTitle = u"Shared settings";

    // The library's settings record, deleted or not; made and saved when the database has
    // none. Runs on the context's queue and waits, so any thread may call it.
    static std::shared_ptr<SettingsSchema> vqSingleton(platform::ManagedObjectContext &moc);

    // The tax rates by percent text; empty (with a warning) when the bytes do not decode.
    std::map<QString, VqTaxRate> vqDecodeTaxRates() const;
    // Writes the rates as canonical JSON.
    void vqSetTaxRatesList(const std::map<QString, VqTaxRate> &rates);
    // The rates in ascending order.
    QList<platform::Decimal> vqTaxRatesList() const;

    // The record JSON form (record-json-kinds.cpp), and the tax rates as it and the scripts
    // read them: vqDecodeTaxRates' result, its warning logged as this reader's.
    std::optional<QVariantMap> toJsonRecord() const override;
    std::map<QString, VqTaxRate> vqTaxRatesTypescript() const;

    // Integer settings with their defaults for stored values below 1 (journal grouping 1,
    // financial year from day 1 of month 1, 3 recognition pages). The setters store and save
    // the context; they do nothing on a record without context and refuse, with a warning, a
    // value outside the attribute's 16-bit range rather than store a wrapped one.
    int vqJournal() const;
    void setVqJournal(int value);
    int vqFinancialYearDay() const;
    void setVqFinancialYearDay(int value);
    int vqFinancialYearMonth() const;
    void setVqFinancialYearMonth(int value);
    int vqFeaturePages() const;
    void setVqFeaturePages(int value);

    // Revision safety as the settings window offers it: mode 1. Other non-zero modes still
    // lock confirmed documents (DocumentSchema::vqIsLocked) but are not shown as the mode.
    bool vqRevisionSafe() const { return sRevisionSafetyMode() == 1; }
    // Whether list cells may be edited: not while a library's settings say mode 1; also when
    // there is no library or no settings record.
    static bool vqColEditable(const SettingsSchema *settings)
    {
        return !settings || !settings->vqRevisionSafe();
    }

protected:
    std::optional<QVariant> customValue(QStringView key) const override;
    bool setCustomValue(QStringView key, const QVariant &value) override;
    bool hasCustomKey(QStringView key) const override;

private:
    void setIntegerSetting(QStringView key, qint64 value);
};
