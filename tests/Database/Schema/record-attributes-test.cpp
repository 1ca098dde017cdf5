/*
 * Checks the record classes against a written table of their attributes, so that a change to the
 * data model or the generated classes shows up as a difference. Some tests compare the model
 * itself: names, forms, parents and classes. Others set values by name or through typed accessors
 * and read them back, in part after the database has been reopened, so that the values come from
 * the store. The last one edits copies of the model and checks how the mismatch is reported.
 */
#include "Database/CoreData/context-helpers.h"
#include "Database/Schema/base-schema.h"
#include "Database/Schema/category-schema.h"
#include "Database/Schema/contact-schema.h"
#include "Database/Schema/document-schema.h"
#include "Database/Schema/document-type-schema.h"
#include "Database/Schema/local-schema.h"
#include "Database/Schema/settings-schema.h"
#include "Database/Schema/source-schema.h"
#include "Database/Schema/tag-schema.h"
#include "Generated/Schema/schema-classes.h"
#include "Platform/Store/persistent-store-coordinator.h"
#include "Platform/Store/store-error.h"
#include "support/library-database.h"

#include <QDateTime>
#include <QTimeZone>
#include <gtest/gtest.h>

using platform::AttributeType;
using platform::Decimal;
using platform::ManagedObjectPtr;
using platform::StoreError;

namespace {

// The record classes' attributes as the library's data model documents them, one entry
// "name:form" each; forms as the class interface shows them.
const std::pair<const char *, const char *> documentedAttributes[] = {
    {"BaseSchema",
     "uid:text title:text name:text notes:text type:text archived:boolObject deleted_:boolObject "
     "dateCreated:date dateUpdated:date linksJson:bytes syncHistory_:bytes syncTime_:int64"},
    {"DocumentSchema",
     "amount:decimal asset:text assetOriginal:text busy:bool category:text confirmed:bool "
     "contact:text content:text credit:bool currencyCode:text date:date doctype:text dueDate:date "
     "errorMessage:text exchangeRate:decimal exchangeRateDate:date gross:decimal iban:text "
     "importGroupDate:date metaData:text ocr:bool paymentDate:date reference:text star:bool "
     "statusCode:intObject statusMessage:text tagsJson:text tax:decimal taxDetailsJson:text "
     "urlString:text"},
    {"ContactSchema",
     "address:text category:text country:text doctype:text dueDays:int16 email:text iban:text "
     "phone:text tagsJson:text vatId:text website:text"},
    {"CategorySchema", ""},
    {"DocumentTypeSchema", "mode:text"},
    {"TagSchema", ""},
    {"SourceSchema",
     "active:boolObject deleteAfterImport:boolObject did:text folderPath:text mode:intObject "
     "pattern:text"},
    {"SettingsSchema",
     "sCountry:text sCurrency:text sDefaultDoctype:text sDidMigrateFromPlist:bool "
     "sDuplicateDetection:bool sExchangeRate:bool sFeatureClassification:bool "
     "sFeatureCurrency:bool "
     "sFeatureDateFormatMDY:bool sFeatureIdentifier:bool sFeaturePages:int16 "
     "sFeaturePlainNumbers:bool sFinancialYearDay:int16 sFinancialYearMonth:int16 "
     "sImportDateRecent:float32 sJournalViewPerYear:int16 sPaymentDateSignificant:bool "
     "sReferenceCounter:int64 sReverseCharge:text sRevisionSafetyMode:int16 sSepaDebitorBIC:text "
     "sSepaDebitorIBAN:text sSepaDebitorName:text sShowBank:bool sShowCategory:bool "
     "sShowContact:bool sShowID:bool sShowNotes:bool sShowPayment:bool sShowReference:bool "
     "sShowTag:bool sShowTax:bool sShowTitle:bool sTaxRatesJson:bytes sTemplateBankReason:text "
     "sTemplateExport:text sTemplatePDFBottomLeft:text sTemplatePDFBottomRight:text "
     "sTemplatePDFTopLeft:text sTemplatePDFTopRight:text sTemplateReference:text"},
    {"LocalSchema",
     "lDashboardAmountsNet:bool lExportCSV:bool lExportColumns:text lExportCreateFolder:bool "
     "lExportCreatePlaceholderPDF:bool lExportDATEV:bool lExportFileName:text lExportJSON:bool "
     "lExportOriginal:bool lExportPDF:bool lExportPDFDuplex:bool lExportPDFFormatted:bool "
     "lExportPDFMode:int16 lExportShowDestination:bool lExportSign:bool lExportXLS:bool "
     "lExportXLSGrouped:bool lExportZIP:bool lReportAttach:bool lReportAttachFormatted:bool "
     "lReportColumns:text lReportLandscape:bool lReportSign:bool lReportSum:bool lReportTitle:text "
     "lShowArchived:bool lTemplate:bytes"},
};

// Builds the form names used in the table. Whether an attribute is optional decides between an
// object form, which can be absent, and a plain scalar: an optional 64-bit integer is "intObject",
// a required one "int64".
QString formOf(const platform::AttributeDescription &a)
{
    switch (a.type()) {
    case AttributeType::text:
        return QStringLiteral("text");
    case AttributeType::date:
        return QStringLiteral("date");
    case AttributeType::bytes:
        return QStringLiteral("bytes");
    case AttributeType::decimal:
        return QStringLiteral("decimal");
    case AttributeType::boolean:
        return a.isOptional() ? QStringLiteral("boolObject") : QStringLiteral("bool");
    case AttributeType::integer64:
        return a.isOptional() ? QStringLiteral("intObject") : QStringLiteral("int64");
    case AttributeType::integer16:
        // An optional 16-bit integer or float has no form in the table. The empty text then makes
        // the comparison with the table fail.
        return a.isOptional() ? QString() : QStringLiteral("int16");
    case AttributeType::float32:
        return a.isOptional() ? QString() : QStringLiteral("float32");
    default:
        return QString(); // no attribute of the library has another form
    }
}

// A value of the attribute's type that differs from its initial value.
QVariant sampleValue(const platform::AttributeDescription &a)
{
    // Most values depend on the attribute's name or index, so two attributes of one type that were
    // mixed up would be noticed. Booleans have one value to offer, true, as they start as false or
    // absent.
    switch (a.type()) {
    case AttributeType::text:
        return QStringLiteral("v-") + a.name();
    case AttributeType::date:
        // The 123 milliseconds check that the store keeps fractions of a second.
        return QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30, 123)).addDays(a.index());
    case AttributeType::bytes:
        // The length is given because the bytes start with a zero, where a plain C string would
        // end.
        return QByteArray("\x00\x01", 2) + a.name().toUtf8();
    case AttributeType::decimal:
        // The index is appended as digits: 7 gives 1234.57 and 12 gives 1234.512.
        return QVariant::fromValue(*Decimal::fromString(QStringLiteral("1234.5%1").arg(a.index())));
    case AttributeType::boolean:
        return true;
    case AttributeType::integer16:
        // Negative to test the sign, and well above -32768, so a 16-bit integer can hold it.
        return -12000 - a.index();
    case AttributeType::integer64:
        // Too large for 32 bits, so a narrowing on the way would change it.
        return qint64(9'000'000'000'000) + a.index();
    case AttributeType::float32:
        // A half plus a small whole number is exact in a float, so comparing for equality works.
        return 1.5f + float(a.index());
    default:
        return {};
    }
}

// Also true when the record's class derives from T, which lets one helper test both the exact
// class and the common base. A null record gives false.
template<class T>
bool isA(const ManagedObjectPtr &record)
{
    return std::dynamic_pointer_cast<T>(record) != nullptr;
}

class RecordAttributes : public testing::Test
{
protected:
    const platform::ManagedObjectModel &model() const
    {
        return db.coordinator()->managedObjectModel();
    }
    dbtest::LibraryDatabase db;
};

} // namespace

TEST_F(RecordAttributes, TheModelHoldsTheDocumentedAttributesOfTheNineClasses)
{
    QStringList entities;
    for (const auto &[entityName, attributes] : documentedAttributes) {
        SCOPED_TRACE(entityName);
        const platform::EntityDescription *entity
            = model().entityNamed(QString::fromLatin1(entityName));
        ASSERT_NE(entity, nullptr);
        entities.append(entity->name());
        // BaseSchema is the root, and the other eight entities must descend from it directly.
        EXPECT_EQ(entity->superentity() ? entity->superentity()->name() : QString(),
                  entity->name() == u"BaseSchema" ? QString() : QStringLiteral("BaseSchema"));
        QStringList own;
        for (const platform::AttributeDescription *a : entity->attributes()) {
            // An entity lists its inherited attributes too. Comparing the declaring entity leaves
            // just its own, as the table names BaseSchema's attributes once.
            if (&a->entity() == entity)
                own.append(a->name() + u':' + formOf(*a));
        }
        // The joined text has to match as a whole, so the order of the attributes counts as well
        // as their names and forms.
        EXPECT_EQ(own.join(u' '), QLatin1String(attributes));
    }
    // The loop finds entities that are missing from the model; this finds ones the table doesn't
    // know.
    EXPECT_EQ(model().entityNames().size(), entities.size());
}

TEST_F(RecordAttributes, EachEntityMakesRecordsOfItsClass)
{
    using Check = bool (*)(const ManagedObjectPtr &);
    // Pairs each entity name with a check for its class, since the name is a runtime value and the
    // class a template argument.
    const std::pair<QString, Check> classes[] = {
        {"BaseSchema", &isA<BaseSchema>},
        {"DocumentSchema", &isA<DocumentSchema>},
        {"ContactSchema", &isA<ContactSchema>},
        {"CategorySchema", &isA<CategorySchema>},
        {"DocumentTypeSchema", &isA<DocumentTypeSchema>},
        {"TagSchema", &isA<TagSchema>},
        {"SourceSchema", &isA<SourceSchema>},
        {"SettingsSchema", &isA<SettingsSchema>},
        {"LocalSchema", &isA<LocalSchema>},
    };
    for (const auto &[entity, isOfClass] : classes)
        db.insert(entity, QStringLiteral("u-") + entity);
    ASSERT_TRUE(vqSaveAndHandleError(*db.main()));
    // After reopening, the records have to be built from the store, which tests how the class is
    // chosen on loading and not just on insertion.
    db.reopen();
    for (const auto &[entity, isOfClass] : classes) {
        SCOPED_TRACE(entity.toStdString());
        const ManagedObjectPtr record = db.recordWithUid(entity, QStringLiteral("u-") + entity);
        ASSERT_NE(record, nullptr);
        EXPECT_TRUE(isOfClass(record));
        EXPECT_TRUE(isA<BaseSchema>(record));
    }
}

// Bindings, sync and the JSON forms reach every attribute by its name.
TEST_F(RecordAttributes, EveryAttributeIsWrittenAndReadByNameAndKeptByTheStore)
{
    int checked = 0;
    for (const platform::EntityDescription *entity : model().entities()) {
        const ManagedObjectPtr record = db.main()->insertNewObject(*entity);
        for (const platform::AttributeDescription *a : entity->attributes()) {
            record->setValue(a->name(), sampleValue(*a));
            EXPECT_EQ(record->value(a->name()), sampleValue(*a)) << a->name().toStdString();
        }
        // The loop gave all nine records the same uid, "v-uid". This replaces it with a distinct
        // one.
        record->setValue(u"uid", QStringLiteral("u-") + entity->name());
    }
    ASSERT_TRUE(vqSaveAndHandleError(*db.main()));
    db.reopen();
    for (const platform::EntityDescription *entity : model().entities()) {
        SCOPED_TRACE(entity->name().toStdString());
        platform::FetchRequest request(entity->name());
        // Without this, the request for BaseSchema would also return the records of the eight
        // entities below it, and the count of one would fail.
        request.setIncludesSubentities(false);
        const auto records = db.main()->fetch(request);
        ASSERT_EQ(records.size(), 1u);
        for (const platform::AttributeDescription *a : entity->attributes()) {
            // The uid was replaced before saving, so it no longer equals its sample value.
            if (a->name() == u"uid")
                continue;
            EXPECT_EQ(records[0]->value(a->name()), sampleValue(*a)) << a->name().toStdString();
            ++checked;
        }
    }
    // 128 attributes are declared in all, 12 of them by BaseSchema, which leaves 116. Each of the
    // nine entities adds the 11 base attributes other than uid, making 215. The count proves that
    // the loops skipped nothing.
    EXPECT_EQ(checked, 128 - 12 + 9 * 11); // every attribute of every kind, uid aside
}

TEST_F(RecordAttributes, NamesThatAreNoAttributeAreRefused)
{
    const ManagedObjectPtr document
        = db.insert(QStringLiteral("DocumentSchema"), QStringLiteral("d1"));
    // Saving first clears the pending insertion, so the final check for changes can only be upset
    // by a refused write.
    ASSERT_TRUE(vqSaveAndHandleError(*db.main()));
    EXPECT_TRUE(document->hasKey(u"deleted_"));
    // The names differ from real ones in case or in the trailing underscore, or belong to the
    // contact, settings and local classes.
    for (const char *name : {"deleted", "Deleted_", "syncTime", "syncHistory", "dateupdated",
                             "dueDays", "sShowBank", "lTemplate"}) {
        SCOPED_TRACE(name);
        const QString key = QLatin1String(name);
        EXPECT_FALSE(document->hasKey(key));
        try {
            document->value(key);
            // Reached if no exception came, which is a failure; the same holds for the write
            // below.
            ADD_FAILURE() << "read";
        } catch (const StoreError &e) {
            EXPECT_EQ(e.code(), StoreError::Code::unknownAttribute);
        }
        try {
            document->setValue(key, true);
            ADD_FAILURE() << "written";
        } catch (const StoreError &e) {
            EXPECT_EQ(e.code(), StoreError::Code::unknownAttribute);
        }
    }
    EXPECT_FALSE(db.main()->hasChanges());
}

TEST_F(RecordAttributes, OptionalAttributesMayBeAbsentScalarsReadFalseOrZero)
{
    const auto document = std::dynamic_pointer_cast<DocumentSchema>(
        db.insert(QStringLiteral("DocumentSchema"), QStringLiteral("d1")));
    const auto settings = std::dynamic_pointer_cast<SettingsSchema>(
        db.insert(QStringLiteral("SettingsSchema"), QStringLiteral("s")));
    ASSERT_TRUE(document && settings);
    // Insertion gives both flags false; they may still be cleared to no value.
    document->setValue(u"archived", QVariant());
    document->setValue(u"deleted_", QVariant());
    EXPECT_EQ(document->archived(), std::nullopt);
    EXPECT_EQ(document->deleted_(), std::nullopt);
    EXPECT_EQ(document->statusCode(), std::nullopt);
    EXPECT_EQ(document->gross(), std::nullopt);
    // Read by name, an absent value is an invalid variant. A plain scalar such as busy gives false
    // instead, since it has no absent state.
    EXPECT_FALSE(document->value(u"deleted_").isValid());
    EXPECT_FALSE(document->busy());
    EXPECT_EQ(document->value(u"busy"), false);
    EXPECT_EQ(document->syncTime_(), 0);
    EXPECT_EQ(settings->sFeaturePages(), 0);
    EXPECT_EQ(settings->sImportDateRecent(), 0.0f);

    document->setArchived(false);
    EXPECT_EQ(document->archived(), false); // false, not absent
    document->setValue(u"archived", QVariant());
    EXPECT_EQ(document->archived(), std::nullopt);
    ASSERT_TRUE(vqSaveAndHandleError(*db.main()));
    db.reopen();
    const auto stored = std::dynamic_pointer_cast<DocumentSchema>(
        db.recordWithUid(QStringLiteral("DocumentSchema"), QStringLiteral("d1")));
    // An absent flag must come back from the store as absent and not as false.
    EXPECT_EQ(stored->archived(), std::nullopt);
    EXPECT_FALSE(stored->busy());
}

TEST_F(RecordAttributes, TypedAccessorsAndKeyValueAccessAreTheSameValues)
{
    const auto document = std::dynamic_pointer_cast<DocumentSchema>(
        db.insert(QStringLiteral("DocumentSchema"), QStringLiteral("d1")));
    const auto contact = std::dynamic_pointer_cast<ContactSchema>(
        db.insert(QStringLiteral("ContactSchema"), QStringLiteral("c1")));
    const auto source = std::dynamic_pointer_cast<SourceSchema>(
        db.insert(QStringLiteral("SourceSchema"), QStringLiteral("f1")));
    const Decimal gross = *Decimal::fromString(u"119.99");

    // The pairs alternate between setting by accessor and reading by name, and the other way
    // round, over decimal, integer, date, boolean and byte values.
    document->setGross(gross);
    EXPECT_EQ(document->value(DocumentSchema::Keys::gross).value<Decimal>(), gross);
    document->setValue(DocumentSchema::Keys::statusCode, 333);
    EXPECT_EQ(document->statusCode(), 333);
    document->setValue(DocumentSchema::Keys::date, QDateTime(QDate(2024, 1, 31), QTime(12, 0)));
    EXPECT_EQ(document->date(), QDateTime(QDate(2024, 1, 31), QTime(12, 0)));
    document->setDeleted_(true);
    EXPECT_EQ(document->value(DocumentSchema::Keys::deleted_), true);
    document->setSyncHistory_(QByteArray("{}"));
    EXPECT_EQ(document->value(u"syncHistory_"), QByteArray("{}"));
    contact->setDueDays(30);
    EXPECT_EQ(contact->value(ContactSchema::Keys::dueDays), 30);
    source->setValue(SourceSchema::Keys::mode, 2);
    EXPECT_EQ(source->mode(), 2);
    source->setActive(true);
    EXPECT_EQ(source->value(u"active"), true);

    // The typed setters are tracked changes: bindings hear of them.
    QStringList heard;
    // The observer collects new values, so the list shows that one assignment is announced exactly
    // once.
    document->addObserver(QStringLiteral("title"), [&](const platform::ManagedObject::Change &c) {
        heard.append(c.newValue.toString());
    });
    document->setTitle(QStringLiteral("Invoice 7"));
    EXPECT_EQ(heard, QStringList {"Invoice 7"});
}

TEST_F(RecordAttributes, AModelThatDiffersFromTheGeneratedClassesIsNamed)
{
    EXPECT_EQ(vqSchemaMismatch(model()), std::nullopt);
    // Every call edits a fresh copy of the model, so the edits don't add up. A model without a
    // mismatch gives an empty text, which none of the expected messages equals.
    const auto check = [](const std::function<void(platform::ModelDescription &)> &edit) {
        return vqSchemaMismatch(*dbtest::editedApplicationModel(edit)).value_or(QString());
    };
    EXPECT_EQ(check([](auto &d) { d.entities.removeLast(); }),
              "the model has no entity \"LocalSchema\"");
    EXPECT_EQ(check([](auto &d) {
                  // Index 3 is notes, after uid, title and name.
                  d.entities[0].attributes[3].type = AttributeType::bytes;
                  d.entities[0].attributes[3].folded = false; // texts only
              }),
              "the attribute \"BaseSchema.notes\" differs");
    EXPECT_EQ(
        check([](auto &d) { d.entities[2].attributes.append(dbtest::textAttribute("extra")); }),
        "the entity \"ContactSchema\" has 24 attributes, not 23");
    // The class name is compared as well, so an entity with the right attributes but another class
    // is still reported.
    EXPECT_EQ(check([](auto &d) { d.entities[4].className = QStringLiteral("Other"); }),
              "the entity \"DocumentTypeSchema\" has another class or parent");
}
