/*
 * Checks how a database record becomes a form, a QVariantMap ready for JSON, and how a document is
 * appended as text without building that form. The tests insert a record into the fixture's
 * library, set its values, call toJsonRecord and compare the form's keys or the canonical text of
 * its values. Some send the form on through vqJSONCompatible, which drops nulls and encodes bytes,
 * or into the first transaction. The last two tests call the tax readers directly. Where warnings
 * are counted, the LogCapture is opened after the setup, so that only the call under test is
 * counted.
 */
#include "Database/Schema/category-schema.h"
#include "Database/Schema/contact-schema.h"
#include "Database/Schema/document-schema.h"
#include "Database/Schema/document-type-schema.h"
#include "Database/Schema/local-schema.h"
#include "Database/Schema/settings-schema.h"
#include "Database/Schema/source-schema.h"
#include "Database/Sync/transaction-file.h"
#include "Libs/Extensions/json-compatible.h"
#include "Libs/Extensions/json-reader.h"
#include "Libs/Extensions/json-value.h"
#include "Libs/Extensions/json-writer.h"
#include "support/decimal-literal.h"
#include "support/library-database.h"
#include "support/log-capture.h"

#include <QTimeZone>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

using platform::Decimal;

namespace {

using testsupport::dec;

// Googletest builds a new fixture object for each test, so each test has its own library member
// and uids such as d-1 can repeat between tests.
class RecordJson : public ::testing::Test
{
protected:
    // The cast yields null when the inserted record is not a T, so the entity name and the
    // template argument must name the same kind.
    template<class T>
    std::shared_ptr<T> insert(QStringView entity, const QString &uid,
                              const QVariantMap &values = {})
    {
        return std::dynamic_pointer_cast<T>(db.insert(entity.toString(), uid, values));
    }

    // Each value of the form as canonical JSON text, so that number kinds and nulls show.
    static QMap<QString, QString> texts(const QVariantMap &form)
    {
        QMap<QString, QString> result;
        for (auto it = form.cbegin(); it != form.cend(); ++it)
            result.insert(it.key(), vqJSONString(it.value()));
        return result;
    }

    dbtest::LibraryDatabase db;
};

TEST_F(RecordJson, EachKindHasItsKeyListAndType)
{
    // These ten keys are common to the kinds listed below. The extra keys of a kind come on top,
    // so a contact has 10 + 11 = 21.
    const QString common = QStringLiteral("_deleted _id _type created hide links name notes title "
                                          "updated");
    const struct
    {
        QStringView entity;
        const char *type;
        // The total is written out by hand as a check on the lists themselves: a key lost or
        // doubled while editing the text below fails before the form is even looked at.
        qsizetype count;
        QString extraKeys;
    } kinds[] = {
        {CategorySchema::entityName, "category", 10, {}},
        {DocumentTypeSchema::entityName, "doctype", 10, {}},
        {TagSchema::entityName, "tag", 10, {}},
        {ContactSchema::entityName, "contact", 21,
         QStringLiteral("address category country doctype dueDays email iban phone tags vatId "
                        "website")},
        {DocumentSchema::entityName, "doc", 32,
         QStringLiteral("amount asset assetOriginal busy category confirmed contact credit "
                        "currency date doctype gross iban net ocr paymentDate reference star "
                        "tags tax taxDetails url")},
        {LocalSchema::entityName, "local", 37,
         QStringLiteral("lDashboardAmountsNet lExportCSV lExportColumns lExportCreateFolder "
                        "lExportCreatePlaceholderPDF lExportDATEV lExportFileName lExportJSON "
                        "lExportOriginal lExportPDF lExportPDFDuplex lExportPDFFormatted "
                        "lExportPDFMode lExportShowDestination lExportSign lExportXLS "
                        "lExportXLSGrouped lExportZIP lReportAttach lReportAttachFormatted "
                        "lReportColumns lReportLandscape lReportSign lReportSum lReportTitle "
                        "lShowArchived lTemplate")},
        {SettingsSchema::entityName, "settings", 51,
         QStringLiteral("sCountry sCurrency sDefaultDoctype sDidMigrateFromPlist "
                        "sDuplicateDetection sExchangeRate sFeatureClassification "
                        "sFeatureCurrency sFeatureDateFormatMDY sFeatureIdentifier sFeaturePages "
                        "sFeaturePlainNumbers sFinancialYearDay sFinancialYearMonth "
                        "sImportDateRecent sJournalViewPerYear sPaymentDateSignificant "
                        "sReferenceCounter sReverseCharge sRevisionSafetyMode sSepaDebitorBIC "
                        "sSepaDebitorIBAN sSepaDebitorName sShowBank sShowCategory sShowContact "
                        "sShowID sShowNotes sShowPayment sShowReference sShowTag sShowTax "
                        "sShowTitle sTaxRates sTemplateBankReason sTemplateExport "
                        "sTemplatePDFBottomLeft sTemplatePDFBottomRight sTemplatePDFTopLeft "
                        "sTemplatePDFTopRight sTemplateReference")},
    };
    for (const auto &kind : kinds) {
        SCOPED_TRACE(kind.type);
        // Kinds without extra keys leave a trailing space after the common list; without
        // SkipEmptyParts that would add an empty key and make the count 11 instead of 10.
        QStringList expected = (common + u' ' + kind.extraKeys).split(u' ', Qt::SkipEmptyParts);
        // QVariantMap::keys() answers in ascending order, so the expected list has to be sorted
        // the same way before the two can be compared as lists.
        expected.sort();
        ASSERT_EQ(expected.size(), kind.count);

        // A dynamically dispatched call through the base reaches the kind's writer.
        const platform::ManagedObjectPtr record = db.insert(kind.entity.toString(), "uid-1");
        const std::optional<QVariantMap> form
            = std::dynamic_pointer_cast<BaseSchema>(record)->toJsonRecord();
        ASSERT_TRUE(form);
        EXPECT_EQ(form->keys(), expected);
        EXPECT_EQ(form->value("_type"), QString::fromLatin1(kind.type));
        EXPECT_EQ(form->value("_id"), QStringLiteral("uid-1"));
    }
}

TEST_F(RecordJson, AWatchedFolderHasNoFormOfItsOwn)
{
    // An empty form differs from no form: nullopt is what a record without uid gives, while a
    // source succeeds with a map that has no keys. The transaction test further down relies on
    // this when it dereferences the source's result.
    const auto source
        = insert<SourceSchema>(SourceSchema::entityName, "source-1", {{"folderPath", "/tmp/in"}});
    const std::optional<QVariantMap> form = source->toJsonRecord();
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->isEmpty());
}

TEST_F(RecordJson, ARecordWithoutUidGivesNothingAndOneWarningNamingIt)
{
    const auto contact
        = insert<ContactSchema>(ContactSchema::entityName, "c-1", {{"name", "Someone"}});
    // The uid is cleared after the insert because the helper takes one. The capture opens
    // afterwards, so the single line counted below can come only from toJsonRecord or the
    // description call.
    contact->setUid(std::nullopt);
    LogCapture log;
    EXPECT_FALSE(contact->toJsonRecord());
    const QList<LogCapture::Line> lines = log.lines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].level, VqLogLevel_warning);
    EXPECT_EQ(lines[0].message,
              QStringLiteral("toJsonRecord: uid is nil for ") + contact->description());
    // The warning has to carry the name of the contact's own method, so that a log tells which
    // kind of record failed.
    EXPECT_TRUE(lines[0].function.contains(QStringLiteral("ContactSchema::toJsonRecord")))
        << lines[0].function.toStdString();
}

TEST_F(RecordJson, AContactWithoutOptionalValuesKeepsEveryKey)
{
    const auto contact = insert<ContactSchema>(ContactSchema::entityName, "c-1");
    // Values that a new record may already hold are cleared by hand; a new document, for example,
    // shows 0 for updated and false for _deleted in the next test.
    contact->setTitle(std::nullopt);
    contact->setArchived(std::nullopt);
    contact->setDeleted_(std::nullopt);
    contact->setDateCreated(std::nullopt);
    contact->setDateUpdated(std::nullopt);
    // Unreadable tags must come out as an empty object, not as null and not as a failure of the
    // whole form.
    contact->setTagsJson(QStringLiteral("not json"));
    const std::optional<QVariantMap> form = contact->toJsonRecord();
    ASSERT_TRUE(form);
    ASSERT_EQ(form->size(), 21);

    // Starts from the form's own keys with null for each, then names the four exceptions. A wrong
    // key name would pass here; the key list test above catches it. What this proves is that
    // missing values stay in the form as null instead of vanishing, and that dueDays falls back to
    // the number 0.
    QMap<QString, QString> expected;
    for (const QString &key : form->keys())
        expected.insert(key, QStringLiteral("null"));
    expected["_id"] = QStringLiteral("\"c-1\"");
    expected["_type"] = QStringLiteral("\"contact\"");
    expected["dueDays"] = QStringLiteral("0");
    expected["tags"] = QStringLiteral("{}");
    EXPECT_EQ(texts(*form), expected);
}

TEST_F(RecordJson, DocumentValuesTakeTheirForms)
{
    const auto document = insert<DocumentSchema>(DocumentSchema::entityName, "d-1");
    // Half past midnight in local time. Turned into UTC in a zone east of Greenwich this would be
    // 4 March, so the expected 20240305 (2024 * 10000 + 3 * 100 + 5) also shows that the day is
    // taken without such a shift.
    document->setDate(QDateTime(QDate(2024, 3, 5), QTime(0, 30)));
    // The trailing zero belongs to the input only; the number is written as 12.3.
    document->setGross(dec("12.30"));
    document->setAmount(dec("0.1234567890123456789"));
    document->setCurrencyCode(QStringLiteral("EUR"));
    document->setUrlString(QStringLiteral("https://example.com/a"));
    document->setTaxDetailsJson(QStringLiteral("{\"19\":3.8,\"7\":0.7}"));
    document->setTagsJson(QStringLiteral("{\"t1\":true,\"t2\":false}"));
    document->setCredit(true);
    // Moments are written in seconds, so 1500 milliseconds become 1.5.
    document->setDateCreated(QDateTime::fromMSecsSinceEpoch(1500, Qt::UTC));
    // The archived flag appears under the key hide. Cleared it gives null, whereas the untouched
    // deletion flag gives false, so the two cases stay distinguishable in the form.
    document->setArchived(std::nullopt);
    // Content and status are given real values so that their absence is tested by key below; left
    // unset, a key holding null could be mistaken for a missing one.
    document->setContent(QStringLiteral("never in the form"));
    document->setStatusCode(7);

    const QMap<QString, QString> form = texts(*document->toJsonRecord());
    const struct
    {
        const char *key;
        const char *text;
    } expected[] = {
        {"date", "20240305"},
        {"paymentDate", "null"},
        {"gross", "12.3"},
        {"amount", "0.1234567890123456789"}, // exact: no double on the way
        {"tax", "null"},
        {"net", "12.3"}, // without tax, the gross amount
        {"currency", "\"EUR\""},
        {"url", "\"https://example.com/a\""},
        {"taxDetails", "{\"19\":3.8,\"7\":0.7}"},
        {"tags", "{\"t1\":true,\"t2\":false}"},
        {"credit", "true"},
        {"busy", "false"},
        {"created", "1.5"},
        {"updated", "0"},
        {"hide", "null"},
        {"_deleted", "false"},
    };
    // QMap::value gives a null QString for an unknown key, which differs from the text "null", so
    // a missing key fails here too.
    for (const auto &entry : expected)
        EXPECT_EQ(form.value(entry.key), QString::fromUtf8(entry.text)) << entry.key;
    EXPECT_FALSE(form.contains("content"));
    EXPECT_FALSE(form.contains("statusCode"));

    // With a tax present, net is the difference: 12.30 - 1.96 = 10.34. Before this line it
    // equalled the gross amount.
    document->setTax(dec("1.96"));
    document->setArchived(false);
    const QMap<QString, QString> taxed = texts(*document->toJsonRecord());
    EXPECT_EQ(taxed.value("net"), QStringLiteral("10.34"));
    EXPECT_EQ(taxed.value("hide"), QStringLiteral("false"));
}

TEST_F(RecordJson, ADocumentWrittenStraightIsTheTextOfItsForm)
{
    // The export writes documents without building their forms; the text must not differ from
    // the general converter's for any value a document can hold.
    const QDateTime lateEvening(QDate(2024, 3, 5), QTime(23, 30), Qt::UTC);
    const struct
    {
        const char *name;
        std::function<void(DocumentSchema &)> fill;
    } cases[] = {
        {"nothing set", [](DocumentSchema &) {}},
        {"escapes and non-ASCII",
         [](DocumentSchema &d) {
             // Covers the characters JSON must escape (quote, backslash, newline, tab) and an
             // emoji, which UTF-16 stores as two units that have to be joined into one UTF-8
             // sequence.
             d.setTitle(QStringLiteral("Caf\u00e9 \"Z\u00fcrich\"\n\U0001F600 \\ tab\t"));
             // Adds further control characters and, near the end, half of a surrogate pair, for
             // which UTF-8 has no encoding; both ways of writing must treat it alike. The space
             // after \xdc00 is needed: the e of "end" is a hex digit and would otherwise become
             // part of the escape.
             d.setNotes(QString::fromUtf16(u"\u0001\b\f\r/\u007f\u00a0\u4e2d\u6587 \xdc00 end"));
             d.setReference(QStringLiteral("\u0410\u0411 \u20ac"));
             d.setCurrencyCode(QStringLiteral("EUR"));
         }},
        {"empty texts",
         [](DocumentSchema &d) {
             // A null QString inside a set value, as opposed to nullopt; both writers must agree
             // on how it appears.
             d.setNotes(QString());
             d.setTitle(QString());
         }},
        {"amounts with tax",
         [](DocumentSchema &d) {
             d.setGross(dec("119.00"));
             d.setTax(dec("19"));
             d.setAmount(dec("100.10"));
             d.setTaxDetailsJson(QStringLiteral("{\"19\":19,\"7\":0.7}"));
         }},
        {"negative amounts",
         [](DocumentSchema &d) {
             d.setGross(dec("-12.34"));
             d.setTax(dec("-1.97"));
             d.setAmount(dec("-0.5"));
         }},
        {"zero amounts",
         [](DocumentSchema &d) {
             d.setGross(dec("0"));
             d.setTax(dec("0.00"));
         }},
        {"large amounts",
         [](DocumentSchema &d) {
             // More digits than a double can hold, and a tax given with an exponent that exceeds
             // the gross amount, so net becomes -876543210987654321098765432109.88.
             d.setGross(dec("123456789012345678901234567890.12"));
             d.setTax(dec("1e30"));
             d.setAmount(dec("99999999999999999999999999999999999999"));
         }},
        {"many decimals",
         [](DocumentSchema &d) {
             // The digits of the two amounts lie far apart, so the subtraction for net has to deal
             // with more places than either input has.
             d.setGross(dec("0.000000000000000000000000000000123456789"));
             d.setTax(dec("3.14159265358979323846264338327950288"));
         }},
        {"not a number", [](DocumentSchema &d) { d.setGross(Decimal::notANumber()); }},
        {"dates in several zones",
         [&](DocumentSchema &d) {
             // One moment seen from four zones. 23:30 UTC on 5 March is 13:30 on 6 March at UTC+14
             // and 15:30 on 5 March in Los Angeles, so a writer that took the day or the seconds
             // from another zone than the converter does would give a different text.
             d.setDate(lateEvening);
             d.setPaymentDate(lateEvening.toOffsetFromUtc(14 * 3600));
             d.setDateCreated(lateEvening.toTimeZone(QTimeZone("America/Los_Angeles")));
             d.setDateUpdated(lateEvening.toLocalTime());
         }},
        {"local and early dates",
         [](DocumentSchema &d) {
             d.setDate(QDateTime(QDate(2024, 3, 5), QTime(0, 30)));
             // One millisecond before the epoch, a negative count that still belongs to the day 31
             // December 1969. Rounding towards zero would move it to 1 January 1970.
             d.setPaymentDate(QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59, 999), Qt::UTC));
             d.setDateCreated(QDateTime::fromMSecsSinceEpoch(1500, Qt::UTC));
             // A negative moment with a fraction, -1.5 seconds, where splitting into seconds and
             // milliseconds must not lose or double the sign.
             d.setDateUpdated(QDateTime::fromMSecsSinceEpoch(-1500, Qt::UTC));
         }},
        {"whole and fractional seconds",
         [](DocumentSchema &d) {
             d.setDateCreated(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
             // The last millisecond of the year 9999 in UTC, 253402300799.999 in seconds.
             d.setDateUpdated(QDateTime::fromMSecsSinceEpoch(253402300799999, Qt::UTC));
         }},
        {"flags and bytes",
         [](DocumentSchema &d) {
             d.setArchived(true);
             d.setDeleted_(false);
             d.setStar(true);
             d.setCredit(true);
             // The length is passed because the first byte is zero and would end a C string at
             // once. The seven bytes are 00, FF and the five characters of ["a"].
             d.setLinksJson(QByteArray("\x00\xff[\"a\"]", 7));
         }},
        {"tags",
         [](DocumentSchema &d) {
             // The names are out of order and one contains a space, so the order in which the two
             // writers put the keys is compared as well.
             d.setTagsJson(QStringLiteral("{\"b\":true,\"a b\":false,\"a\":true}"));
         }},
        {"unreadable tags and tax details",
         [](DocumentSchema &d) {
             // One text is not JSON at all, the other is valid JSON of the wrong shape. The
             // straight writer needs the same fallback as the form for both.
             d.setTagsJson(QStringLiteral("not json"));
             d.setTaxDetailsJson(QStringLiteral("[1]"));
         }},
    };
    int serial = 0;
    for (const auto &c : cases) {
        // Each case gets a fresh record under its own uid, so values set by an earlier case cannot
        // leak into a later one.
        const auto document
            = insert<DocumentSchema>(DocumentSchema::entityName, QString::number(serial++));
        c.fill(*document);
        // Text already in the buffer must survive: the method appends, which lets a caller collect
        // many records in one string.
        std::string text = "prefix";
        // Takes in the warnings that the unreadable case causes; they are not compared here.
        LogCapture log;
        ASSERT_TRUE(document->vqAppendJsonRecord(text)) << c.name;
        EXPECT_EQ(text, ("prefix" + vqJSONData(*document->toJsonRecord(), false)).toStdString())
            << c.name;
    }

    // Seconds with and without a fraction, on both sides of the range written from the
    // millisecond count, and a spread of moments within it.
    const auto timed = insert<DocumentSchema>(DocumentSchema::entityName, "timed");
    // The neighbours of 10^9 and 10^15 milliseconds, positive and negative, plus fractions with
    // trailing zeros: 1'700'000'000'120 must end in .12, 1'700'000'000'100 in .1 and
    // 1'700'000'000'000 has no fraction at all.
    QList<qint64> moments
        = {1'000'000'000 - 1,  1'000'000'000,        1'000'000'001,         1'000'000'010,
           1'000'000'100,      1'700'000'000'123,    1'700'000'000'120,     1'700'000'000'100,
           1'700'000'000'000,  999'999'999'999'999,  1'000'000'000'000'001, -1'000'000'001,
           -1'700'000'000'123, -999'999'999'999'999, 8'640'000'000'000'000};
    // A xorshift generator with a fixed start, so that each run tests the same moments and a
    // failure can be repeated. The start must not be zero, since shifting and xoring zero gives
    // zero for good.
    quint64 state = 88172645463325252ull;
    for (int i = 0; i < 3000; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        // Rotates through three widths, each centred on 1970 by subtracting half of it below. The
        // 4'000'000'000 span gives -2'000'000'000 to 1'999'999'999, which crosses the 10^9 edge on
        // both sides; the others reach about 31 years and far beyond.
        const qint64 span = i % 3 == 0 ? 2'000'000'000'000
            : i % 3 == 1               ? 1'000'000'000'000'000
                                       : 4'000'000'000;
        moments.append(qint64(state % quint64(span)) - span / 2);
    }
    for (const qint64 moment : moments) {
        timed->setDateCreated(QDateTime::fromMSecsSinceEpoch(moment, Qt::UTC));
        // Declared inside the loop because the method appends; a string kept from the last round
        // would still hold the previous record.
        std::string text;
        ASSERT_TRUE(timed->vqAppendJsonRecord(text));
        ASSERT_EQ(text, vqJSONData(*timed->toJsonRecord(), false).toStdString()) << moment;
    }

    const auto plain = insert<DocumentSchema>(DocumentSchema::entityName, "d-0");
    plain->setUid(std::nullopt);
    LogCapture log;
    // A failed write must leave the buffer exactly as it was. After an opening bracket, half an
    // object would spoil the array the caller is building.
    std::string text = "[";
    EXPECT_FALSE(plain->vqAppendJsonRecord(text));
    EXPECT_EQ(text, "[");
    EXPECT_EQ(log.lines().size(), 1);
}

TEST_F(RecordJson, UnwritableNumbersBecomeNull)
{
    // A not-a-number amount or a non-finite float has no JSON text; the form must stay writable.
    const auto document = insert<DocumentSchema>(DocumentSchema::entityName, "d-1");
    // No tax is set, so net falls back to gross and the not-a-number value reaches two keys; both
    // are checked.
    document->setGross(Decimal::notANumber());
    const std::optional<QVariantMap> form = document->toJsonRecord();
    ASSERT_TRUE(form);
    EXPECT_EQ(vqJSONKindOf(form->value("gross")), VqJSONKind::null);
    EXPECT_EQ(vqJSONKindOf(form->value("net")), VqJSONKind::null);

    const auto settings = insert<SettingsSchema>(SettingsSchema::entityName, "s-1");
    // A float has no such null of its own, so infinity stands as a set value and has to be turned
    // into null when the form is built.
    settings->setSImportDateRecent(std::numeric_limits<float>::infinity());
    const std::optional<QVariantMap> settingsForm = settings->toJsonRecord();
    ASSERT_TRUE(settingsForm);
    EXPECT_EQ(vqJSONKindOf(settingsForm->value("sImportDateRecent")), VqJSONKind::null);

    // Runs both forms through the conversion and the writer; a single value without JSON text
    // would leave the string empty-handed.
    for (const QVariantMap &each : {*form, *settingsForm})
        EXPECT_TRUE(vqJSONStringFromObject(vqJSONCompatible(each)));
}

TEST_F(RecordJson, DeviceTemplateIsStandardBase64WhileLinksStayBytes)
{
    // The bits of FB FF fall into the groups 62, 63 and 60. Standard Base64 writes these as +/8,
    // the URL alphabet as -_8, so these two bytes reveal which alphabet was used. The usual
    // trailing = is left off in both.
    const QByteArray bytes("\xFB\xFF", 2);
    const auto local = insert<LocalSchema>(LocalSchema::entityName, "device-1");
    local->setLTemplate(bytes);
    local->setLinksJson(bytes);
    local->setLExportPDFMode(2);
    const std::optional<QVariantMap> form = local->toJsonRecord();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->value("lTemplate"), QStringLiteral("+/8"));
    EXPECT_EQ(form->value("links"), bytes);
    // Compared through toLongLong, so the test does not depend on the integer type inside the
    // QVariant.
    EXPECT_EQ(form->value("lExportPDFMode").toLongLong(), 2);

    // The conversion encodes the links, which are still bytes, but passes the template through
    // since it is already text. A template left as bytes in the form would end up in the URL
    // alphabet here.
    const QVariantMap ready = vqJSONCompatible(*form).toMap();
    EXPECT_EQ(ready.value("links"), QStringLiteral("-_8"));
    EXPECT_EQ(ready.value("lTemplate"), QStringLiteral("+/8"));
}

TEST_F(RecordJson, SettingsNumbersStayNumbersAndTaxRatesAreObjects)
{
    const auto settings = insert<SettingsSchema>(SettingsSchema::entityName, "s-1");
    settings->setSRevisionSafetyMode(1);
    // This is 2^53 + 1; a detour through double would give 9007199254740992.
    settings->setSReferenceCounter(9007199254740993); // beyond a double's exact integers
    // Widened to double this float is 0.10000000149..., so the expected 0.1 requires the short
    // text of the float itself.
    settings->setSImportDateRecent(0.1f);
    settings->setSShowTax(true);
    settings->setSTaxRatesJson(QByteArray("{\"7\":{\"rate\":7},\"19\":{\"rate\":19}}"));

    const std::optional<QVariantMap> form = settings->toJsonRecord();
    ASSERT_TRUE(form);
    // Through the transaction writer's path, 1 stays the number 1 and never turns into true.
    const QMap<QString, QString> written = texts(vqJSONCompatible(*form).toMap());
    EXPECT_EQ(written.value("sRevisionSafetyMode"), QStringLiteral("1"));
    EXPECT_EQ(written.value("sReferenceCounter"), QStringLiteral("9007199254740993"));
    EXPECT_EQ(written.value("sImportDateRecent"), QStringLiteral("0.1"));
    EXPECT_EQ(written.value("sShowTax"), QStringLiteral("true"));
    EXPECT_EQ(written.value("sFeaturePages"), QStringLiteral("0"));
    // Keys are ordered as text, which puts "19" before "7" although the input has them the other
    // way round.
    EXPECT_EQ(written.value("sTaxRates"),
              QStringLiteral("{\"19\":{\"rate\":19},\"7\":{\"rate\":7}}"));
    EXPECT_FALSE(written.contains("sCountry")); // null, dropped

    // Valid JSON, but a list instead of an object: the form still succeeds, with an empty map and
    // one warning.
    settings->setSTaxRatesJson(QByteArray("[19, 7]"));
    LogCapture log;
    EXPECT_EQ(settings->toJsonRecord()->value("sTaxRates"), QVariantMap());
    EXPECT_EQ(log.messages(VqLogLevel_warning).size(), 1);
}

TEST_F(RecordJson, FirstTransactionTakesTheFormsOfTypedRecordsOnly)
{
    const auto category
        = insert<CategorySchema>(CategorySchema::entityName, "cat-1", {{"title", "Travel"}});
    const auto source = insert<SourceSchema>(SourceSchema::entityName, "source-1");
    LogCapture log;
    // The source's form is empty and so has no _type. It is skipped with a warning instead of
    // stopping the transaction.
    const QByteArray data
        = transactionInitalChanges({*category->toJsonRecord(), *source->toJsonRecord()}, "p");
    const QList<QByteArray> lines = data.split('\n');
    // The exact count also rules out a newline after the last line, as split would then yield a
    // third, empty part.
    ASSERT_EQ(lines.size(), 2); // header and the category
    const QVariantMap change = vqJSONParse(lines[1]).toMap();
    EXPECT_EQ(change.value("_type"), QStringLiteral("category"));
    EXPECT_EQ(change.value("_id"), QStringLiteral("cat-1"));
    EXPECT_EQ(change.value("title"), QStringLiteral("Travel"));
    EXPECT_FALSE(change.contains("notes")); // null values are left out
    EXPECT_EQ(log.messages(VqLogLevel_warning).size(), 1); // the skipped untyped form
}

// The readers that the form and the scripts share.

TEST_F(RecordJson, TaxDetailsReadAsExactDecimalsOrEmptyWithAWarning)
{
    const auto document = insert<DocumentSchema>(DocumentSchema::entityName, "d-1");
    const QMap<QString, Decimal> detailsOf19And7 {{"19", dec("3.8")}, {"7", dec("0.7")}};
    // Having no details, as nullopt or an empty object, is normal and silent; anything unreadable
    // warns. One bad entry discards the whole map: in the last row the valid 0.7 under "7" is lost
    // because "19" is null. A partial result would look like complete details.
    const struct
    {
        std::optional<QString> json;
        QMap<QString, Decimal> expected;
        bool warns;
    } cases[] = {
        {QStringLiteral("{\"19\":3.8,\"7\":0.7}"), detailsOf19And7, false},
        {QStringLiteral("{\"19\":19.5}"), {{"19", dec("19.5")}}, false},
        {QStringLiteral("{}"), {}, false},
        {std::nullopt, {}, false},
        {QStringLiteral("not json"), {}, true},
        {QStringLiteral("[3.8, 0.7]"), {}, true},
        {QStringLiteral("{\"19\":\"3.8\"}"), {}, true},
        {QStringLiteral("{\"19\":{\"amount\":3.8}}"), {}, true},
        {QStringLiteral("{\"19\":null,\"7\":0.7}"), {}, true},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.json.value_or("(absent)").toStdString());
        document->setTaxDetailsJson(entry.json);
        // Opened anew in each round and after the setter, so the count covers this one read.
        LogCapture log;
        EXPECT_EQ(document->vqTaxDetailsTypescript(), entry.expected);
        const QList<LogCapture::Line> lines = log.lines();
        // Has to be an ASSERT, because lines[0] below is valid only if the count is right.
        ASSERT_EQ(lines.size(), entry.warns ? 1 : 0);
        if (entry.warns) {
            EXPECT_EQ(lines[0].level, VqLogLevel_warning);
            EXPECT_TRUE(
                lines[0].message.startsWith(QStringLiteral("Error decoding tax details: ")));
            EXPECT_TRUE(lines[0].function.contains(QStringLiteral("vqTaxDetailsTypescript")));
        }
    }
}

TEST_F(RecordJson, TaxRatesReadByPercentTextOrEmptyWithAWarning)
{
    const auto settings = insert<SettingsSchema>(SettingsSchema::entityName, "s-1");
    // Rates are keyed by the percentage as text, so "7.7" must come back unchanged while the rate
    // itself is a number.
    const std::map<QString, VqTaxRate> rates {{"19", {19}}, {"7.7", {7.7}}};
    // The failing rows go from broken syntax through wrong shapes (a list, a bare number, a rate
    // as text, a missing rate) to bytes that are not UTF-8. Each yields an empty map and one
    // warning; absent bytes and an empty object yield none.
    const struct
    {
        std::optional<QByteArray> bytes;
        std::map<QString, VqTaxRate> expected;
        bool warns;
    } cases[] = {
        {QByteArray("{\"19\":{\"rate\":19},\"7.7\":{\"rate\":7.7}}"), rates, false},
        {std::nullopt, {}, false},
        {QByteArray("{}"), {}, false},
        {QByteArray("{\"19\":"), {}, true},
        {QByteArray("[{\"rate\":19}]"), {}, true},
        {QByteArray("{\"19\":19}"), {}, true},
        {QByteArray("{\"19\":{\"rate\":\"19\"}}"), {}, true},
        {QByteArray("{\"19\":{}}"), {}, true},
        {QByteArray("\xFF\xFE"), {}, true},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.bytes.value_or("(absent)").toStdString());
        settings->setSTaxRatesJson(entry.bytes);
        LogCapture log;
        // The reader returns normally even for unreadable bytes, so callers learn of the problem
        // only from the log.
        EXPECT_EQ(settings->vqTaxRatesTypescript(), entry.expected);
        const QList<LogCapture::Line> lines = log.lines();
        ASSERT_EQ(lines.size(), entry.warns ? 1 : 0);
        if (entry.warns) {
            EXPECT_EQ(lines[0].level, VqLogLevel_warning);
            EXPECT_TRUE(lines[0].message.startsWith(QStringLiteral("Error decoding tax rates: ")));
            EXPECT_TRUE(lines[0].function.contains(QStringLiteral("vqTaxRatesTypescript")));
        }
    }
}

} // namespace
