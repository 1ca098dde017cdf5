// Applying one change object of another device's transaction to the local records.
#include "Database/Schema/base-schema.h"
#include "Database/Schema/document-schema.h"
#include "Database/Schema/settings-schema.h"
#include "Database/Schema/tag-set.h"
#include "Database/Schema/vq-rate-formatter.h"
#include "Database/Sync/duplicate-files.h"
#include "Database/Sync/field-conflict.h"
#include "Database/Sync/sync-manager.h"
#include "Libs/Extensions/dates.h"
#include "Libs/Extensions/json-value.h"
#include "Libs/Extensions/json-writer.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/QebKit/qeb-dates.h"
#include "Platform/Store/managed-object-model.h"
#include "Platform/Store/persistent-store-coordinator.h"

#include <QDateTime>
#include <exception>
#include <limits>
#include <utility>
#include <vector>

namespace {

const QString typeKey = QStringLiteral("_type");
const QString deletedKey = QStringLiteral("deleted_");

// How sync treats an attribute (a name after the read map), beyond setting its value. One
// lookup per field of a change answers every question about it.
enum FieldRole : unsigned {
    ignoredField = 1, // sync never sets it
    dictionaryField = 2, // a JSON dictionary whose entries are decided one by one
    relationField = 4,
    booleanField = 8, // a null means "unchanged", not "cleared"
    amountField = 16,
    dayField = 32, // a date by its name, where the entity does not describe it
};

const QHash<QString, unsigned> &fieldRoles()
{
    static const QHash<QString, unsigned> roles = [] {
        const std::pair<FieldRole, std::vector<const char *>> names[] = {
            {ignoredField, {"busy", "source", "assetExtraction", "banks"}},
            {dictionaryField,
             {"tagsJson", "taxDetailsJson", "taxes", "taxValues", "sTaxRatesJson"}},
            {relationField, {"documents", "document"}},
            {booleanField,
             {"busy",
              "confirmed",
              "credit",
              "ocr",
              "star",
              "lExportCSV",
              "lExportDATEV",
              "lExportJSON",
              "lExportOriginal",
              "lExportPDF",
              "lExportPDFDuplex",
              "lExportPDFFormatted",
              "lExportSign",
              "lExportXLS",
              "lExportXLSGrouped",
              "lExportZIP",
              "lReportAttach",
              "lReportAttachFormatted",
              "lReportLandscape",
              "lReportSign",
              "lReportSum",
              "sDuplicateDetection",
              "sExchangeRate",
              "sFeatureClassification",
              "sFeatureCurrency",
              "sFeatureIdentifier"}},
            {amountField,
             {"gross", "amount", "tax", "net", "price", "total", "discount", "taxAmount", "percent",
              "taxPercent", "exchangeRate"}},
            {dayField,
             {"date", "paymentDate", "exchangeRateDate", "importGroupDate", "dueDate", "endDate",
              "startDate", "syncDate", "dateUpdated", "dateCreated"}},
        };
        QHash<QString, unsigned> table;
        for (const auto &[role, list] : names) {
            for (const char *name : list)
                table[QString::fromLatin1(name)] |= role;
        }
        return table;
    }();
    return roles;
}

std::optional<QString> textValue(const QVariant &value)
{
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    return std::nullopt;
}

std::optional<platform::Decimal> decimalNumber(const QVariant &value)
{
    if (!vqJSONIsNumber(value))
        return std::nullopt;
    return vqJSONDecimalValue(value);
}

std::optional<double> doubleNumber(const QVariant &value)
{
    if (!vqJSONIsNumber(value))
        return std::nullopt;
    return vqJSONDoubleValue(value);
}

QString valueText(const QVariant &value)
{
    return vqJSONString(value);
}

// The amount a change value gives, or nothing (logged) when it gives none.
std::optional<QVariant> amountValue(const QVariant &value)
{
    if (vqJSONIsNumber(value)) {
        const std::optional<platform::Decimal> number = vqJSONDecimalValue(value);
        if (!number || number->isNaN())
            return QVariant();
        return QVariant::fromValue(*number);
    }
    if (const std::optional<QString> text = textValue(value)) {
        const std::optional<platform::Decimal> number = platform::Decimal::fromString(*text);
        if (!number || number->isNaN())
            return QVariant();
        return QVariant::fromValue(*number);
    }
    vqLog().warning(QStringLiteral("Invalid amount: ") + valueText(value));
    return std::nullopt;
}

// The date of a day number, or nothing (logged) when the value is no whole number.
std::optional<QVariant> dayValue(const QVariant &value)
{
    const std::optional<qint64> day
        = vqJSONIsNumber(value) ? vqJSONInt64Value(value) : std::nullopt;
    if (!day) {
        vqLog().warning(QStringLiteral("Invalid date: ") + valueText(value));
        return std::nullopt;
    }
    if (*day < 0 || *day > std::numeric_limits<int>::max())
        return QVariant();
    const std::optional<QDateTime> date = platform::dateFromDays(int(*day));
    return date ? QVariant(*date) : QVariant();
}

// The settings' tax-rate list with the accepted entries: an entry holding a rate sets it, any
// other removes the rate of its key. A stored list that does not decode is left as it is
// unless an entry replaces it, so that unreadable rates are never silently emptied.
void applyTaxRates(SettingsSchema &settings, const QVariantMap &accepted)
{
    const std::optional<QByteArray> stored = settings.sTaxRatesJson();
    std::map<QString, VqTaxRate> rates = settings.vqDecodeTaxRates();
    const QByteArray trimmed = stored ? stored->trimmed() : QByteArray();
    const bool undecodable = rates.empty() && !trimmed.isEmpty() && trimmed != "{}";
    if (undecodable && accepted.isEmpty())
        return;
    for (auto entry = accepted.cbegin(); entry != accepted.cend(); ++entry) {
        std::optional<VqTaxRate> rate;
        if (vqJSONKindOf(entry.value()) == VqJSONKind::object) {
            try {
                rate = vqTaxRateFromJSON(entry.value().toMap());
            } catch (const std::exception &) {
                rate.reset();
            }
        }
        if (rate)
            rates[vqPercentText(rate->rate)] = *rate;
        else
            rates.erase(entry.key());
    }
    settings.vqSetTaxRatesList(rates);
}

void applyDocumentDictionary(DocumentSchema &document, const QString &attribute,
                             const QVariantMap &accepted,
                             const VqSyncManager::TaxValueCache &taxValueCache)
{
    for (auto entry = accepted.cbegin(); entry != accepted.cend(); ++entry) {
        const QVariant &value = entry.value();
        if (attribute == QLatin1String("tagsJson")) {
            const bool flag = vqJSONKindOf(value) == VqJSONKind::boolean && value.toBool();
            document.setTagsJson(tagsJson(document.tagsJson(), {entry.key()}, flag));
        } else if (attribute == QLatin1String("taxValues")) {
            const auto found = taxValueCache.constFind(entry.key());
            if (found == taxValueCache.constEnd())
                continue;
            const bool set = vqJSONKindOf(value) == VqJSONKind::boolean && value.toBool();
            document.vqSetTaxDetailWithPercent(found->percent,
                                               set ? std::optional(found->amount) : std::nullopt);
        } else {
            // Tax details by percent text; a key that spells no percent names no entry.
            const std::optional<platform::Decimal> percent
                = platform::Decimal::fromString(entry.key());
            if (!percent || percent->isNaN())
                continue;
            document.vqSetTaxDetailWithPercent(percent->toDouble(), decimalNumber(value));
        }
    }
}

void applyDictionaryField(BaseSchema &record, const QString &attribute, const QVariantMap &accepted,
                          const VqSyncManager::TaxValueCache &taxValueCache)
{
    if (attribute == QLatin1String("sTaxRatesJson")) {
        if (auto *settings = dynamic_cast<SettingsSchema *>(&record))
            applyTaxRates(*settings, accepted);
        return;
    }
    if (auto *document = dynamic_cast<DocumentSchema *>(&record))
        applyDocumentDictionary(*document, attribute, accepted, taxValueCache);
}

} // namespace

std::shared_ptr<BaseSchema> VqSyncManager::recordForChange(const QVariantMap &change,
                                                           const QString &uid,
                                                           platform::ManagedObjectContext &moc,
                                                           QString &className, bool &metBefore)
{
    std::shared_ptr<BaseSchema> record = cachedEntity(uid, moc);
    metBefore = record != nullptr;
    const std::optional<QString> kind = textValue(change.value(typeKey));
    if (!kind) {
        if (!record) {
            vqLog().warning(QStringLiteral("Could not create object for unknown with id=") + uid);
            return nullptr;
        }
        className = record->entity().name();
        return record;
    }
    className = m_mapKind.extToIntDict().value(*kind, *kind);
    if (record)
        return record;

    // Only a record kind of the model is ever made: the kind of a file names it, never a
    // table, and never the bare base of all kinds.
    const auto coordinator = moc.persistentStoreCoordinator();
    const platform::EntityDescription *entity
        = coordinator ? coordinator->managedObjectModel().entityNamed(className) : nullptr;
    const platform::EntityDescription *base = coordinator
        ? coordinator->managedObjectModel().entityNamed(BaseSchema::entityName)
        : nullptr;
    if (!className.endsWith(QLatin1String("Schema")) || !entity || !base || entity == base
        || !entity->isKindOfEntity(*base)) {
        vqLog().warning(
            QStringLiteral("Could not create object for %1 with id=%2").arg(className, uid));
        return nullptr;
    }
    if (uidExistsInDatabase(uid, moc)) {
        record = vqGetRecordIncludingDeleted<BaseSchema>(&moc, uid);
        if (record)
            vqLog().warning(QStringLiteral("#sync #read Object already exists for %1 with id=%2, "
                                           "reusing")
                                .arg(className, uid));
    }
    if (!record) {
        try {
            // Made with its uid, so that no new one is made for it first.
            record = std::dynamic_pointer_cast<BaseSchema>(moc.insertNewObject(
                *entity, {{entity->attributeIndex(BaseSchema::Keys::uid), uid}}));
        } catch (const std::exception &) {
            return nullptr;
        }
        if (!record)
            return nullptr;
    }
    cacheEntity(uid, record);
    return record;
}

bool VqSyncManager::applySingleChange(const QVariantMap &change, const QString &uid,
                                      qint64 vtRemote, qint64 transactionTimestamp,
                                      const QString &remoteClientId,
                                      platform::ManagedObjectContext &moc,
                                      TaxValueCache &taxValueCache, QSet<QString> &affectedKeys)
{
    const std::optional<QString> kind = textValue(change.value(typeKey));
    if (kind == QLatin1String("taxvalue")) {
        const std::optional<double> percent = doubleNumber(change.value(QStringLiteral("percent")));
        const std::optional<platform::Decimal> amount
            = decimalNumber(change.value(QStringLiteral("amount")));
        if (percent && amount)
            taxValueCache.insert(uid, TaxDetail {*percent, *amount});
        return false;
    }
    if (kind == QLatin1String("bank"))
        return false;

    bool applied = false;
    try {
        moc.performAndWait([&] {
            const bool fresh = freshBuild();
            QString className;
            bool metBefore = false;
            const std::shared_ptr<BaseSchema> record
                = recordForChange(change, uid, moc, className, metBefore);
            if (!record)
                return;

            // The stored history is decoded only when the cache has none: a record changed
            // again in this round would parse it for each change. A rebuild, which no other
            // work races, keeps the entry with the record in the round's cache from its first
            // change on (taken out of the shared cache then, instead of copied). Nothing below
            // adds to the round's cache, so the slot stays where it is.
            std::optional<SyncEntryHistory> *roundSlot = nullptr;
            if (fresh) {
                if (const auto slot = m_entityCache.find(uid); slot != m_entityCache.end())
                    roundSlot = &slot->history;
            }
            std::optional<SyncEntryHistory> cachedEntry;
            if (!fresh)
                cachedEntry = m_historyCache.cached(uid);
            else if (roundSlot && *roundSlot) // only a change before this one fills the slot
                cachedEntry = std::exchange(*roundSlot, std::nullopt);
            else
                cachedEntry = m_historyCache.take(uid);
            const auto keep = [&](SyncEntryHistory &&kept) {
                if (roundSlot)
                    *roundSlot = std::move(kept);
                else
                    m_historyCache.store(uid, std::move(kept));
            };
            // A rebuild writes a record's history attribute once, at the end of the round;
            // until then the cached entry is what the attribute would hold.
            const bool unwritten = fresh && metBefore && cachedEntry;

            const QVariant deleted = change.value(QStringLiteral("_deleted"));
            if (fresh && vtRemote == 1 && vqJSONKindOf(deleted) == VqJSONKind::boolean
                && !deleted.toBool()) {
                // Made again in this rebuild: the versions of its earlier life do not count.
                // A deletion of a later version that this rebuild has already read does: it
                // is newer than this creation.
                const std::optional<qint64> deletedVersion
                    = vqJSONInt64Value(unwritten ? cachedEntry->history.value(deletedKey)
                                                 : record->syncHistory().value(deletedKey));
                if (!deletedVersion || *deletedVersion <= 1) {
                    // The stored history counts, not a cached one.
                    if (!unwritten)
                        cachedEntry.reset();
                    record->setDeleted_(false);
                }
            }
            SyncEntryHistory entry = cachedEntry
                ? std::move(*cachedEntry)
                : SyncEntryHistory {record->syncTime_(), 0,
                                    SyncFieldVersions(record->syncHistory())};
            // A rebuild's change cut short by an error puts the versions decided so far back,
            // so that the history written at the end of the round is not lost with the change.
            struct KeepTakenEntry
            {
                const decltype(keep) &keepEntry;
                SyncEntryHistory &entry;
                bool active;
                ~KeepTakenEntry()
                {
                    if (!active)
                        return;
                    try {
                        keepEntry(std::move(entry));
                    } catch (...) { }
                }
            } keepTaken {keep, entry, fresh};
            if (!fresh)
                vqLog().info(QStringLiteral("#sync #read 🔍 Applying change %1 %2 at time %3 for "
                                            "history %4")
                                 .arg(className, uid)
                                 .arg(vtRemote)
                                 .arg(vqJSONString(entry.history.toMap())));
            FieldConflict decision {
                entry, vtRemote,    className, change, uid, remoteClientId, m_config.localClientId,
                fresh, affectedKeys};
            const qint64 round = syncRound();
            VqDuplicateFiles *duplicates = round >= 2 ? duplicatesCache() : nullptr;
            auto *document = dynamic_cast<DocumentSchema *>(record.get());
            const platform::EntityDescription &entity = record->entity();

            // The field's version is recorded by the decision (changeNewerAsHistory).
            const auto applyValue
                = [&](const QVariant &value, const QString &attribute, int index) {
                      if (duplicates) {
                          if (attribute == QLatin1String("asset")
                              || attribute == QLatin1String("assetOriginal")) {
                              duplicates->updateDuplicate(uid, textValue(value),
                                                          textValue(record->value(attribute)));
                          } else if (attribute == QLatin1String("deleted_") && document) {
                              if (vqJSONKindOf(value) == VqJSONKind::boolean && value.toBool()) {
                                  duplicates->removeDuplicates(uid);
                              } else {
                                  duplicates->setDuplicate(document->vqAsset(), uid);
                                  duplicates->setDuplicate(document->vqAssetOriginal(), uid);
                              }
                          }
                      }
                      if (fresh)
                          record->vqSetPrimitiveValueAt(value, index);
                      else
                          record->vqSetValueIfChanged(value, attribute);
                  };

            QHash<QString, FieldPlan> &plans = m_fieldPlans[&entity];
            for (auto pair = change.cbegin(); pair != change.cend(); ++pair) {
                const QString &key = pair.key();
                const QVariant &value = pair.value();
                auto planned = plans.constFind(key);
                if (planned == plans.constEnd()) {
                    FieldPlan plan;
                    plan.attribute = m_mapFieldRead.extToIntDict().value(key, key);
                    plan.roles = fieldRoles().value(plan.attribute);
                    plan.described = entity.attributeNamed(plan.attribute);
                    plan.index = entity.attributeIndex(plan.attribute);
                    planned = plans.insert(key, plan);
                }
                // Valid until the next key is planned.
                const FieldPlan &plan = *planned;
                const QString &attribute = plan.attribute;
                const unsigned roles = plan.roles;
                if (attribute.startsWith(QLatin1Char('_')) || (roles & ignoredField))
                    continue;
                if (roles & dictionaryField) {
                    if (vqJSONKindOf(value) != VqJSONKind::object)
                        continue;
                    const QVariantMap entries = value.toMap();
                    QVariantMap accepted;
                    for (auto item = entries.cbegin(); item != entries.cend(); ++item) {
                        if (decision.changeNewerAsHistory(attribute + QLatin1Char('.')
                                                          + item.key()))
                            accepted.insert(item.key(), item.value());
                    }
                    applyDictionaryField(*record, attribute, accepted, taxValueCache);
                    continue;
                }
                if (key == QLatin1String("bank"))
                    continue;
                if (!decision.changeNewerAsHistory(attribute))
                    continue;

                // A value that does not convert keeps the version just recorded: the field
                // was decided, only its value is unusable.
                std::optional<QVariant> converted;
                const platform::AttributeDescription *described = plan.described;
                const bool isDate = described ? described->type() == platform::AttributeType::date
                                              : (roles & dayField) != 0;
                if (key == QLatin1String("created") || key == QLatin1String("updated")) {
                    const std::optional<double> seconds = doubleNumber(value);
                    const QDateTime time
                        = seconds ? vqDateFromSecondsSince1970(*seconds) : QDateTime();
                    if (time.isValid())
                        converted = QVariant(time);
                } else if (roles & relationField) {
                    continue;
                } else if (vqJSONKindOf(value) == VqJSONKind::null) {
                    if (roles & booleanField)
                        continue;
                    converted = QVariant();
                } else if (roles & amountField) {
                    converted = amountValue(value);
                } else if (isDate && value.typeId() != QMetaType::QDateTime) {
                    // Dates travel as day numbers; the attribute's type, not only its name,
                    // says whether a number is one.
                    converted = dayValue(value);
                } else {
                    converted = value;
                }
                if (converted)
                    applyValue(*converted, attribute, plan.index);
            }

            if (!affectedKeys.isEmpty() && !change.contains(QStringLiteral("updated"))) {
                const std::optional<QDateTime> updated = record->dateUpdated();
                const qint64 seconds = updated ? updated->toSecsSinceEpoch() : 0;
                if (transactionTimestamp > seconds)
                    record->setPrimitiveValue(
                        BaseSchema::Keys::dateUpdated,
                        vqDateFromSecondsSince1970(double(transactionTimestamp)));
            }
            entry.version = std::max(entry.version, vtRemote);
            if (!fresh)
                record->setSyncHistory(entry.history.toMap());
            record->setPrimitiveValue(BaseSchema::Keys::syncTime_, entry.version);
            keepTaken.active = false;
            keep(std::move(entry));
            applied = !affectedKeys.isEmpty();
        });
    } catch (const std::exception &error) {
        vqLog().warning(QStringLiteral("#sync #read Change of %1 not applied: %2")
                            .arg(uid, QString::fromUtf8(error.what())));
        return false;
    }
    return applied;
}
