/*
 * Checks how a stored document becomes a JSON-like map and how such a map is read back into a
 * document, along with the pasteboard variant of the map and the search for an asset's bytes. The
 * fixture gives a test its own database, a workspace whose currency is EUR and a fake asset
 * library. Most tests fill a document, convert it with toJSONObject or fromJSONObject, then
 * compare the map or the document's getters. Several of them send more than one map into the same
 * document, so later expectations rest on what the earlier calls left behind and the calls can't
 * be reordered freely.
 */
#include "Database/Assets/fake-asset-library.h"
#include "Database/CoreData/app-workspace.h"
#include "Database/CoreData/context-helpers.h"
#include "Database/Schema/category-schema.h"
#include "Database/Schema/contact-schema.h"
#include "Database/Schema/document-schema.h"
#include "Database/Schema/settings-schema.h"
#include "Database/Schema/tag-schema.h"
#include "Database/Storage/library-of-context.h"
#include "Import/document-json-form.h"
#include "Import/document-json-reader.h"
#include "Libs/Extensions/dates.h"
#include "Platform/QebKit/qeb-dates.h"
#include "support/decimal-literal.h"
#include "support/http-test-server.h"
#include "support/library-database.h"
#include "support/log-capture.h"
#include "support/test-environment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace K = DocumentJSONKey;
using testsupport::dec;

namespace {

// A PDF with text on its pages.
QByteArray textPdf()
{
    // The fixture's text must contain "Second page": the tests look for those words to tell text
    // taken from the stored PDF from text given in the form.
    return testenv::fixtureBytes(QStringLiteral("pdf/text.pdf"));
}

// googletest builds a new instance for each TEST_F, so records, stored files and the serial
// counter do not carry over from one test to the next.
class DocumentJSON : public ::testing::Test
{
protected:
    DocumentJSON() : library(std::make_shared<FakeAssetLibrary>(testenv::makeTempFolder()))
    {
        // EUR makes the CHF of fullDocument a foreign currency. The expectations on "amounts"
        // depend on this choice, both when writing and when reading.
        workspace->setDefaultCurrency(QStringLiteral("EUR"));
        // The conversions are handed the document but neither workspace nor library, so both are
        // attached to the main context here, before a test creates its first record.
        vqSetWorkspace(*db.main(), workspace);
        vqSetLibraryOfContext(*db.main(), library);
    }

    // An empty uid asks for a generated one: doc-1, doc-2 and so on within one test. Pass a uid
    // when the test compares ids literally.
    std::shared_ptr<DocumentSchema> newDocument(const QString &uid = {})
    {
        return std::dynamic_pointer_cast<DocumentSchema>(
            db.insert(DocumentSchema::entityName.toString(),
                      uid.isEmpty() ? QStringLiteral("doc-%1").arg(++serial) : uid));
    }
    // Record is a schema class with an entityName. The title is set on insertion, and the result
    // is null if the database returns an object of another class.
    template<class Record>
    std::shared_ptr<Record> insert(const QString &uid, const QString &title)
    {
        auto record = std::dynamic_pointer_cast<Record>(
            db.insert(Record::entityName.toString(), uid, {{QStringLiteral("title"), title}}));
        return record;
    }

    // A document that fills every member of the form.
    std::shared_ptr<DocumentSchema> fullDocument()
    {
        // The fixed uid shows up again in the expected form, as do cat-1 and con-1 below.
        auto document = newDocument(QStringLiteral("full-1"));
        document->setTitle(QStringLiteral("Hotel"));
        document->setName(QStringLiteral("INV-7"));
        document->setNotes(QStringLiteral("two nights"));
        document->setContent(QStringLiteral("Invoice text"));
        document->setConfirmed(true);
        document->setStar(true);
        document->setCredit(false);
        document->setIban(QStringLiteral("DE89370400440532013000"));
        // With CHF as the currency, gross is the CHF amount and amount the EUR one: 119.00 *
        // 0.9286 = 110.5034, rounded to 110.50.
        document->setCurrencyCode(QStringLiteral("CHF"));
        document->setGross(dec("119.00"));
        document->setAmount(dec("110.50"));
        document->setExchangeRate(dec("0.9286"));
        // The 19 percent entry is set before the 7 percent one on purpose for the reader of the
        // expectations: the form lists them by rising percent, not in this order.
        document->vqSetTaxDetailWithPercent(19, dec("19.00"));
        document->vqSetTaxDetailWithPercent(7, dec("0.70"));
        // Adds the details up to the tax, 19.00 + 0.70 = 19.70, so it has to follow both of them.
        // The net in the form then is 119.00 - 19.70 = 99.30.
        document->vqTaxUpdateSum();
        // The time of 15:30 is there to be dropped: the form shows this day at T00:00.
        document->setDayDate(QDateTime(QDate(2024, 3, 5), QTime(15, 30)));
        // A payment date goes with isPaid being true in the form; the document without one in
        // WriterEdgeCases is written as not paid.
        document->setPaymentDate(QDateTime(QDate(2024, 3, 9), QTime(0, 0)));
        // Unlike the day date, the creation date keeps its time down to the 250 milliseconds.
        document->setDateCreated(QDateTime(QDate(2024, 3, 1), QTime(8, 15, 30, 250)));
        // Category and contact are referred to by uid, so their records are needed for the writer
        // to find the titles "Travel" and "Hotel Adler".
        insert<CategorySchema>(QStringLiteral("cat-1"), QStringLiteral("Travel"));
        insert<ContactSchema>(QStringLiteral("con-1"), QStringLiteral("Hotel Adler"));
        document->setCategory(QStringLiteral("cat-1"));
        document->setContact(QStringLiteral("con-1"));
        // Tags are given by title and no records are inserted for them first, so their ids are not
        // known to the tests.
        document->vqSetTags({QStringLiteral("Trip"), QStringLiteral("Berlin")});
        // Fills only the main asset. No original file is stored, which is why the form must have
        // no assetOriginal.
        document->vqSetAssetData(textPdf(), QStringLiteral("hotel"),
                                 QStringLiteral("application/pdf"));
        return document;
    }

    // Stores mode 1 in the settings record under its one fixed uid. Together with a confirmed
    // document this locks it, so a test calls this after it has filled the document.
    void lockByRevisionSafety()
    {
        auto settings = std::dynamic_pointer_cast<SettingsSchema>(db.insert(
            SettingsSchema::entityName.toString(), SettingsSchema::singletonUid.toString()));
        settings->setSRevisionSafetyMode(1);
    }

    // Declared first, hence built before the other members and destroyed after them; the
    // constructor body already needs its main context.
    dbtest::LibraryDatabase db;
    std::shared_ptr<AppWorkspace> workspace = std::make_shared<AppWorkspace>();
    std::shared_ptr<FakeAssetLibrary> library;
    int serial = 0;
};

// Reduces a list of id and title maps to the titles, in list order, because generated ids can't be
// compared with fixed values. A value that is no list gives an empty result, and an entry without
// a title gives an empty text.
QStringList titlesOf(const QVariant &related)
{
    QStringList titles;
    for (const QVariant &entry : related.toList())
        titles.append(entry.toMap().value(K::title).toString());
    return titles;
}

} // namespace

// Members with one known value are compared through the map; tags, amounts and the asset follow
// one by one, since they are nested or hold values such as ids and paths that differ between runs.
TEST_F(DocumentJSON, WritesEveryMemberOfTheForm)
{
    const auto document = fullDocument();
    const QVariantMap form = toJSONObject(*document);

    // The members of the form with their values for this document.
    const QVariantMap expected {
        {K::id, QStringLiteral("full-1")},
        {K::isConfirmed, true},
        {K::isPaid, true},
        {K::isMarked, true},
        {K::isCredit, false},
        {K::isDocument, false},
        {K::title, QStringLiteral("Hotel")},
        {K::reference, QStringLiteral("INV-7")},
        {K::notes, QStringLiteral("two nights")},
        {K::text, QStringLiteral("Invoice text")},
        {K::category,
         QVariantMap {{K::id, QStringLiteral("cat-1")}, {K::title, QStringLiteral("Travel")}}},
        {K::contact,
         QVariantMap {{K::id, QStringLiteral("con-1")}, {K::title, QStringLiteral("Hotel Adler")}}},
        {K::date, QStringLiteral("2024-03-05T00:00:00.000Z")},
        {K::datePayment, QStringLiteral("2024-03-09T00:00:00.000Z")},
        {K::dateAdded, QStringLiteral("2024-03-01T08:15:30.250Z")},
        {K::iban, QStringLiteral("DE89370400440532013000")},
        {K::exportFileName, document->promisedFileName()},
        {K::assetUrl, *document->vqAsset()},
    };
    // Walks the expected members only, and names the key on failure. A member found in the form
    // alone goes unnoticed here; the round trip test compares whole key lists.
    for (auto it = expected.begin(); it != expected.end(); ++it)
        EXPECT_EQ(form.value(it.key()), it.value()) << it.key().toStdString();

    EXPECT_EQ(titlesOf(form.value(K::tags)), (QStringList {"Trip", "Berlin"}));
    // Numbers are written as texts without trailing zeros: 119.00 becomes "119" and 19.70 becomes
    // "19.7". The net is not set anywhere but derived as gross less tax.
    const QVariantMap original = form.value(K::amountsOriginal).toMap();
    EXPECT_EQ(original.value(K::gross), QStringLiteral("119"));
    EXPECT_EQ(original.value(K::tax), QStringLiteral("19.7"));
    EXPECT_EQ(original.value(K::net), QStringLiteral("99.3"));
    EXPECT_EQ(original.value(K::currency), QStringLiteral("CHF"));
    EXPECT_EQ(original.value(K::taxDetails).toList(),
              (QVariantList {QVariantMap {{K::percent, "7"}, {K::value, "0.7"}},
                             QVariantMap {{K::percent, "19"}, {K::value, "19"}}}));
    // This block is in the workspace's currency, so its gross is the document's amount of 110.50
    // and not the 119.00 of the block above.
    const QVariantMap amounts = form.value(K::amounts).toMap();
    EXPECT_EQ(amounts.value(K::currency), QStringLiteral("EUR"));
    EXPECT_EQ(amounts.value(K::exchangeRate), QStringLiteral("0.9286"));
    EXPECT_EQ(amounts.value(K::gross), QStringLiteral("110.5"));

    const QVariantMap asset = form.value(K::asset).toMap();
    EXPECT_EQ(asset.value(K::type), QStringLiteral("application/pdf"));
    EXPECT_EQ(asset.value(K::uti), QStringLiteral("com.adobe.pdf"));
    EXPECT_EQ(asset.value(K::ext), QStringLiteral("pdf"));
    EXPECT_EQ(asset.value(K::size).toLongLong(), textPdf().size());
    // No server listens here: the asset carries its file, and no link that leads nowhere.
    EXPECT_FALSE(asset.contains(K::url)) << asset.value(K::url).toString().toStdString();
    EXPECT_TRUE(QFile::exists(asset.value(K::path).toString()));
    // The path and the file URL have to lead to the same file, one as a plain path and the other
    // as a URL.
    EXPECT_EQ(QUrl(asset.value(K::fileurl).toString()).toLocalFile(), asset.value(K::path));
    EXPECT_FALSE(form.contains(K::assetOriginal));
    // Only texts, flags, numbers, arrays and dictionaries: a property list can hold it too.
    for (const QVariant &value : form)
        EXPECT_TRUE(value.typeId() != QMetaType::Nullptr && value.isValid());
}

// Writes a full document, reads the map into an empty one and writes that again. Both live in the
// same database, so the category and contact ids in the map still lead to existing records.
TEST_F(DocumentJSON, RoundTripGivesTheSameForm)
{
    const QVariantMap written = toJSONObject(*fullDocument());
    auto copy = newDocument();
    // The flag false marks the target as new rather than as a duplicate, so dateAdded is taken
    // over too and can be compared below.
    ASSERT_TRUE(fromJSONObject(*copy, written, false));
    QVariantMap again = toJSONObject(*copy);

    // The copy's file is stored anew, under another number, with the same bytes.
    EXPECT_EQ(again.value(K::asset).toMap().value(K::sha1),
              written.value(K::asset).toMap().value(K::sha1));
    EXPECT_EQ(again.value(K::asset).toMap().value(K::size),
              written.value(K::asset).toMap().value(K::size));
    // Its text is the stored PDF's, never the form's "text".
    EXPECT_TRUE(again.value(K::text).toString().contains(QStringLiteral("Second page")));
    // Everything else reads back as written; the copy has its own uid.
    QVariantMap expected = written;
    // Removed on both sides, since the values below and the key lists at the end are compared
    // without exceptions.
    for (const QString &key : {K::id, K::asset, K::assetUrl, K::exportFileName, K::text}) {
        expected.remove(key);
        again.remove(key);
    }
    for (auto it = expected.begin(); it != expected.end(); ++it)
        EXPECT_EQ(again.value(it.key()), it.value()) << it.key().toStdString();
    // Catches what the loop can't: a member that only the copy writes. A QVariantMap keeps its
    // keys sorted, so the order of insertion has no part in this.
    EXPECT_EQ(QStringList(again.keys()), QStringList(expected.keys()));
}

TEST_F(DocumentJSON, WriterEdgeCases)
{
    // A document without uid: a fresh id each time, none stored.
    auto bare = newDocument();
    // newDocument always gives a uid, so it has to be taken away again to reach this case.
    bare->setUid(std::nullopt);
    const QString first = toJSONObject(*bare).value(K::id).toString();
    EXPECT_EQ(first.size(), 26);
    EXPECT_NE(toJSONObject(*bare).value(K::id).toString(), first);
    // Had the writer stored its generated id, the second call would have returned the first one
    // again and later exports would change the document.
    EXPECT_FALSE(bare->uid());

    // No relations, no dates: no category, contact or dates, empty tags, dateAdded still.
    bare->setDateCreated(std::nullopt);
    // The payment date was never set and the creation date has just been cleared, yet dateAdded
    // must still be present and parse as a date.
    const QVariantMap form = toJSONObject(*bare);
    EXPECT_FALSE(form.contains(K::category));
    EXPECT_FALSE(form.contains(K::contact));
    EXPECT_FALSE(form.contains(K::date));
    EXPECT_FALSE(form.contains(K::datePayment));
    EXPECT_EQ(form.value(K::tags).toList(), QVariantList {});
    EXPECT_TRUE(vqISODateFromString(form.value(K::dateAdded).toString()));
    EXPECT_EQ(form.value(K::isPaid), false);
    EXPECT_EQ(form.value(K::amountsOriginal).toMap().value(K::taxDetails).toList(),
              QVariantList {});

    // A plain document: only the currency (and rate) in "amounts".
    auto plain = newDocument();
    // A doctype turns isDocument on. The gross of 10 is set to show that "amounts" leaves it out
    // for such a document; no exchange rate was set, so the currency stands alone.
    plain->setDoctype(QStringLiteral("type-1"));
    plain->setGross(dec("10"));
    const QVariantMap plainForm = toJSONObject(*plain);
    EXPECT_EQ(plainForm.value(K::isDocument), true);
    EXPECT_EQ(plainForm.value(K::doctype), QStringLiteral("type-1"));
    EXPECT_EQ(plainForm.value(K::amounts).toMap(),
              (QVariantMap {{K::currency, QStringLiteral("EUR")}}));

    // A category without title is its id alone; an asset URL that does not parse leaves the
    // asset out but keeps the text.
    auto untitled = insert<CategorySchema>(QStringLiteral("cat-2"), QString());
    // The insertion stored an empty text. Clearing it makes the title absent, which is the case
    // meant here.
    untitled->setTitle(std::nullopt);
    plain->setCategory(QStringLiteral("cat-2"));
    // The writer has to get through a URL it can't resolve: the rest of the form is still written.
    plain->setAsset(QStringLiteral("asset:garbage"));
    const QVariantMap second = toJSONObject(*plain);
    EXPECT_EQ(second.value(K::category).toMap(), (QVariantMap {{K::id, QStringLiteral("cat-2")}}));
    EXPECT_FALSE(second.contains(K::asset));
    EXPECT_EQ(second.value(K::assetUrl), QStringLiteral("asset:garbage"));
}

// The caller passes the places of the copies it made, and these replace the stored file's
// location. Without them the asset describes the file but gives no path or link.
TEST_F(DocumentJSON, PasteboardFormPointsAtTheLocalCopies)
{
    const auto document = fullDocument();
    const QVariantMap without = toJSONObjectForPasteboard(*document, {}, {});
    const QVariantMap asset = without.value(K::asset).toMap();
    // The list is in alphabetical order because the map sorts its keys.
    EXPECT_EQ(QStringList(asset.keys()), (QStringList {"ext", "sha1", "size", "type", "uti"}));

    // No file is created at this place, so the form must take the location as given and not depend
    // on the file being there.
    const QUrl local = QUrl::fromLocalFile(testenv::makeTempFolder() + "/copy.pdf");
    const QVariantMap with = toJSONObjectForPasteboard(*document, local, {});
    EXPECT_EQ(with.value(K::asset).toMap().value(K::url), local.toString());
    EXPECT_EQ(with.value(K::asset).toMap().value(K::fileurl), local.toString());
    EXPECT_EQ(with.value(K::asset).toMap().value(K::path), local.toLocalFile());
}

// An imported map may carry directives next to its members, and they count only when the caller
// says that the document is a duplicate. Rows state what the document looks like after the call.
TEST_F(DocumentJSON, DuplicateDirectives)
{
    struct Case
    {
        const char *name;
        bool isDuplicate;
        QVariantMap directives;
        bool titleChanged;
        bool notesChanged;
        // Empty means that no status code was set; the flagged rows expect 333.
        std::optional<qint64> statusCode;
        bool archived;
        bool busy;
    };
    // Reading two rows: "skip" leaves title, notes, archive state and busy as they were. "empty
    // include" lets neither title nor notes through, as a list that is present but empty differs
    // from none, and still unarchives and flags the document because those directives keep their
    // defaults.
    const Case cases[] = {
        {"skip ignored without the flag",
         false,
         {{K::onDuplicateSkip, true}},
         true,
         true,
         {},
         true,
         false},
        {"skip", true, {{K::onDuplicateSkip, true}}, false, false, {}, true, true},
        {"defaults unarchive and flag", true, {}, true, true, 333, false, true},
        {"both off",
         true,
         {{K::onDuplicateFlag, false}, {K::onDuplicateUnarchive, false}},
         true,
         true,
         {},
         true,
         true},
        {"include only notes",
         true,
         {{K::onDuplicateIncludeKeys, QStringList {"notes"}}},
         false,
         true,
         333,
         false,
         true},
        {"empty include",
         true,
         {{K::onDuplicateIncludeKeys, QVariantList {}}},
         false,
         false,
         333,
         false,
         true},
        {"exclude title",
         true,
         {{K::onDuplicateExcludeKeys, QStringList {"title"}}},
         false,
         true,
         333,
         false,
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new document for each row, so that a status code or title from one row can't satisfy
        // the next.
        auto document = newDocument();
        document->setTitle(QStringLiteral("old"));
        document->setNotes(QStringLiteral("old"));
        // Starting archived and busy makes both outcomes visible: only the new document loses
        // busy, while the archive state is lifted for duplicates unless skipped or switched off.
        document->setVqIsDeleted(true);
        document->setBusy(true);
        QVariantMap object = c.directives;
        object.insert(K::title, QStringLiteral("new"));
        object.insert(K::notes, QStringLiteral("new"));
        object.insert(K::dateAdded, QStringLiteral("2020-01-01T00:00:00.000Z"));
        // Read before the import, as the check compares whether the creation date has moved to the
        // one in the map.
        const auto created = document->dateCreated();
        fromJSONObject(*document, object, c.isDuplicate);
        EXPECT_EQ(document->title() == QStringLiteral("new"), c.titleChanged);
        EXPECT_EQ(document->notes() == QStringLiteral("new"), c.notesChanged);
        EXPECT_EQ(document->statusCode(), c.statusCode);
        EXPECT_EQ(document->vqIsArchived(), c.archived);
        EXPECT_EQ(document->vqIsDeleted(), c.archived);
        EXPECT_EQ(document->busy(), c.busy);
        // dateAdded only for a new document.
        EXPECT_EQ(document->dateCreated() != created, !c.isDuplicate);
    }
}

// One document passes through the whole sequence. The CHF set by the first import is still its
// currency when "amounts" is read near the end.
TEST_F(DocumentJSON, AmountsAndTaxDetails)
{
    auto document = newDocument();
    document->setGross(dec("50"));
    document->vqSetTaxDetailWithPercent(7, dec("3.27"));
    document->vqTaxUpdateSum();

    // Only a currency: gross cleared, the tax details stay.
    fromJSONObject(*document, {{K::amountsOriginal, QVariantMap {{K::currency, "CHF"}}}}, false);
    EXPECT_EQ(document->currencyCode(), QStringLiteral("CHF"));
    EXPECT_FALSE(document->gross());
    EXPECT_EQ(document->tax(), dec("3.27"));

    // One valid entry, one without a rate; a "tax" overrides the sum.
    const QVariantList entries {QVariantMap {{K::percent, "19"}, {K::value, "1.9"}},
                                QVariantMap {{K::value, "2"}}};
    {
        // Limited to this block so that the count covers this one import; the same entries are
        // imported again afterwards.
        LogCapture log;
        fromJSONObject(
            *document,
            {{K::amountsOriginal, QVariantMap {{K::gross, "11.899"}, {K::taxDetails, entries}}}},
            false);
        EXPECT_EQ(log.messages(VqLogLevel_warning).size(), 1);
        EXPECT_TRUE(
            log.messages(VqLogLevel_warning).value(0).startsWith("Invalid tax detail percent: "));
    }
    // Amounts are rounded to two places, 11.899 to 11.90. The list replaces the former 7 percent
    // entry, and only the entry with a percent counts, so the tax is 1.90 and not 3.90.
    EXPECT_EQ(document->gross(), dec("11.90"));
    EXPECT_EQ(document->vqTaxDetailsList().size(), 1u);
    EXPECT_EQ(document->tax(), dec("1.90"));
    // The tax of 5, given as a number rather than a text, wins over the 1.90 that the details add
    // up to.
    fromJSONObject(*document,
                   {{K::amountsOriginal, QVariantMap {{K::taxDetails, entries}, {K::tax, 5}}}},
                   false);
    EXPECT_EQ(document->tax(), dec("5.00"));

    // Pairs, a too short pair and a text without a number are passed over without harm.
    fromJSONObject(*document,
                   {{K::amountsOriginal,
                     QVariantMap {{K::taxDetails,
                                   QVariantList {QVariantList {7, "0.7"}, QVariantList {19},
                                                 QVariantList {"x", "1"}}}}}},
                   false);
    // A pair is percent, then value. Of the three only 7 with 0.7 is usable; the ASSERT keeps the
    // index below from reading an empty list. The sum is taken anew, so the 5.00 from before is
    // gone.
    ASSERT_EQ(document->vqTaxDetailsList().size(), 1u);
    EXPECT_EQ(document->vqTaxDetailsList()[0].percent, 7);
    EXPECT_EQ(document->tax(), dec("0.70"));
    // No detail at all is no tax (what a document without tax writes), not a tax of 0.
    fromJSONObject(*document,
                   {{K::amountsOriginal, QVariantMap {{K::taxDetails, QVariantList {}}}}}, false);
    EXPECT_TRUE(document->vqTaxDetailsList().empty());
    EXPECT_FALSE(document->tax());

    // "amounts": the rate cleared without one; its gross is the amount only in a foreign
    // currency.
    document->setExchangeRate(dec("2"));
    // CHF differs from the workspace's EUR, so this gross becomes the amount, rounded from 9.999
    // to 10.00.
    fromJSONObject(*document, {{K::amounts, QVariantMap {{K::gross, "9.999"}}}}, false);
    EXPECT_FALSE(document->exchangeRate());
    EXPECT_EQ(document->amount(), dec("10.00"));
    // Now the currency is the workspace's own. The gross of 1 must be passed over, which leaves
    // the 10.00.
    document->setCurrencyCode(QStringLiteral("EUR"));
    fromJSONObject(*document, {{K::amounts, QVariantMap {{K::gross, "1"}}}}, false);
    EXPECT_EQ(document->amount(), dec("10.00"));
}

// Two imports into the same document, so that the second shows which values are replaced, cleared
// or kept, followed by one with unusable values.
TEST_F(DocumentJSON, RelatedRecordsFlagsAndTexts)
{
    insert<CategorySchema>(QStringLiteral("cat-1"), QStringLiteral("Travel"));
    insert<ContactSchema>(QStringLiteral("con-1"), QStringLiteral("Adler"));
    auto document = newDocument();

    // The category is found by its id, and the title beside it has no say. The tag's id "x"
    // belongs to no record, so its title decides; the provider is a contact given by title.
    fromJSONObject(*document,
                   {{K::category, QVariantMap {{K::id, "cat-1"}, {K::title, "ignored"}}},
                    {K::provider, "Bahn"},
                    {K::tags, QVariantList {QVariantMap {{K::id, "x"}, {K::title, "Travel"}}}},
                    {K::iban, "DE89370400440532013000"},
                    {K::isCredit, false},
                    {K::doctype, "type-1"}},
                   false);
    EXPECT_EQ(document->category(), QStringLiteral("cat-1"));
    EXPECT_EQ(document->vqContactTitle(), QStringLiteral("Bahn"));
    EXPECT_EQ(document->vqTagsAsCommaSeparatedString(), QStringLiteral("Travel"));
    EXPECT_EQ(document->doctype(), QStringLiteral("type-1"));

    // An unknown category id falls back on the title "Office". The contact's id goes before the
    // provider, and the empty tag list removes the tag set earlier.
    fromJSONObject(*document,
                   {{K::category, QVariantMap {{K::id, "none"}, {K::title, "Office"}}},
                    {K::contact, QVariantMap {{K::id, "con-1"}}},
                    {K::provider, "ignored"},
                    {K::tags, QVariantList {}},
                    {K::iban, "a@b"},
                    {K::isCredit, true}},
                   false);
    EXPECT_EQ(document->vqCategoryTitle(), QStringLiteral("Office"));
    EXPECT_EQ(document->contact(), QStringLiteral("con-1"));
    EXPECT_TRUE(document->vqTagsUIDList().isEmpty());
    // "a@b" is not taken for an IBAN, so the former one stays. The doctype, which this map does
    // not name, is not kept.
    EXPECT_EQ(document->iban(), QStringLiteral("DE89370400440532013000"));
    EXPECT_FALSE(document->doctype());
    EXPECT_TRUE(document->credit());

    // Wrong kinds and dates that are no ISO 8601 change nothing.
    const auto date = document->date();
    // A number for a title, a date in day-first notation, a category with neither id nor title,
    // and the number 1 where a flag belongs.
    fromJSONObject(
        *document,
        {{K::title, 5}, {K::date, "05.03.2024"}, {K::category, QVariantMap {}}, {K::isMarked, 1}},
        false);
    EXPECT_EQ(document->date(), date);
    EXPECT_EQ(document->vqCategoryTitle(), QStringLiteral("Office"));
    EXPECT_FALSE(document->star());
}

TEST_F(DocumentJSON, LockedDocumentIsNeverRewritten)
{
    auto document = newDocument();
    document->setTitle(QStringLiteral("kept"));
    // Confirmed before the mode is switched on, since both together lock the document. The ASSERT
    // below makes sure that the refusal really comes from the lock.
    document->setConfirmed(true);
    lockByRevisionSafety();
    ASSERT_TRUE(document->vqIsLocked());
    LogCapture log;
    // Passed as a duplicate, which by default would set the status code 333. That it stays empty
    // shows that the lock is checked before any directive acts.
    EXPECT_FALSE(fromJSONObject(*document, {{K::title, "changed"}, {K::isConfirmed, false}}, true));
    EXPECT_EQ(document->title(), QStringLiteral("kept"));
    EXPECT_TRUE(document->confirmed());
    EXPECT_EQ(document->statusCode(), std::nullopt);
}

// Calls the asset loader directly, without a document. The bytes it finds are handed to a
// callback, so an untouched buffer means that nothing was found.
TEST_F(DocumentJSON, AssetSources)
{
    const QString folder = testenv::makeTempFolder();
    const QString file = folder + "/a.pdf";
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(textPdf());
    out.close();
    const QString fifo = folder + "/pipe";
    // Opening a named pipe for reading normally blocks until a writer comes, and none does here.
    // The loader has to tell it from a regular file first, or the test would hang.
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);

    HttpTestServer server;
    server.setAnswer("/doc.pdf", {200, "%PDF remote"});
    // The error answer has a body as well, so the status must decide and not the mere presence of
    // bytes.
    server.setAnswer("/missing.pdf", {404, "%PDF no"});
    server.setAnswer("/slow.pdf",
                     {200, "%PDF slow", false, "application/pdf", std::chrono::milliseconds(5000)});

    DocumentJSONSourceLimits limits;
    // 1 << 20 is 1048576 bytes, enough for the fixture PDF. The two short timeouts are what cuts
    // off /slow.pdf, which answers only after 5000 ms.
    limits.maximumBytes = 1 << 20;
    limits.requestTimeout = std::chrono::milliseconds(300);
    limits.resourceTimeout = std::chrono::milliseconds(600);

    struct Case
    {
        const char *name;
        QVariantMap asset;
        QByteArray expected; // empty: nothing found
    };
    // The base64 row holds two groups split by a line break: "cmF3" is "raw" and "ZGF0YQ==" is
    // "data", giving "rawdata". Empty data doesn't end the search but lets the file URL have its
    // turn. /dev/zero never ends, so reading it to its end is no option.
    const Case cases[] = {
        {"inline bytes", {{K::data, QByteArray("raw")}}, "raw"},
        {"base64 with line breaks", {{K::data, "cmF3\nZGF0YQ=="}}, "rawdata"},
        {"empty data, then file URL",
         {{K::data, ""}, {K::fileurl, QUrl::fromLocalFile(file).toString()}},
         textPdf()},
        {"path", {{K::path, file}}, textPdf()},
        {"remote", {{K::url, server.url("/doc.pdf").toString()}}, "%PDF remote"},
        {"remote error status", {{K::url, server.url("/missing.pdf").toString()}}, {}},
        {"device", {{K::path, "/dev/zero"}}, {}},
        {"pipe", {{K::fileurl, QUrl::fromLocalFile(fifo).toString()}}, {}},
        {"folder", {{K::path, folder}}, {}},
        {"other scheme", {{K::url, "ftp://127.0.0.1/a.pdf"}}, {}},
        {"asset scheme", {{K::fileurl, "asset:///C/0/a.pdf?s=1&d=x"}}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop, so that bytes from an earlier row can't pass for this row's
        // result.
        QByteArray got;
        LogCapture log;
        processAssetFromJSON(
            c.asset, [&](const QByteArray &data, const QString &, const auto &) { got = data; },
            limits);
        EXPECT_EQ(got, c.expected);
        // Failing to find a source is reported in exactly one warning; "unnamed" stands there
        // because these maps give no name.
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(log.messages(VqLogLevel_warning)
                            .filter(QStringLiteral("No asset data found for unnamed in "))
                            .size()
                        == 1);
        }
    }

    // Beyond the cap, without local files, and a server that does not answer in time.
    QByteArray got;
    // Shared by the three calls below. It must stay empty through all of them, so a success in an
    // earlier one would also show in the later checks.
    const auto sink = [&](const QByteArray &data, const QString &, const auto &) { got = data; };
    DocumentJSONSourceLimits tiny = limits;
    // The PDF is larger than 10 bytes, so it is refused as a whole: not even the first bytes reach
    // the callback.
    tiny.maximumBytes = 10;
    processAssetFromJSON({{K::path, file}}, sink, tiny);
    EXPECT_TRUE(got.isEmpty());
    DocumentJSONSourceLimits noFiles = limits;
    noFiles.allowLocalFiles = false;
    // Switching local files off has to cover both ways to one: the plain path and a file URL given
    // under "url".
    processAssetFromJSON({{K::path, file}, {K::url, QUrl::fromLocalFile(file).toString()}}, sink,
                         noFiles);
    EXPECT_TRUE(got.isEmpty());
    QElapsedTimer timer;
    timer.start();
    processAssetFromJSON({{K::url, server.url("/slow.pdf").toString()}}, sink, limits);
    EXPECT_TRUE(got.isEmpty());
    // 4000 ms lies between the 600 ms limit and the 5000 ms delay of the server. A slow machine
    // has room, but waiting for the full answer would fail.
    EXPECT_LT(timer.elapsed(), 4000);
}

// Follows the bytes one step further, from the map through the loader into the library, and from
// there into the document's content.
TEST_F(DocumentJSON, StoredFilesFillTheContent)
{
    auto document = newDocument();
    fromJSONObject(*document,
                   {{K::asset, QVariantMap {{K::data, textPdf()}, {K::name, "scan"}}},
                    {K::assetOriginal,
                     QVariantMap {{K::data, QByteArray("<xml/>")}, {K::mime, "application/xml"}}}},
                   false);
    ASSERT_TRUE(document->vqAsset());
    EXPECT_EQ(document->vqAssetData(), textPdf());
    EXPECT_TRUE(document->content().value_or(QString()).contains(QStringLiteral("Second page")));
    // The original is kept beside the main asset and read through its own URL; the content checked
    // above comes from the PDF, not from this XML.
    EXPECT_EQ(document->vqAssetToData(document->vqAssetOriginal(), false), QByteArray("<xml/>"));

    // Bytes that are no PDF give an empty text; a document with content keeps it.
    auto other = newDocument();
    fromJSONObject(*other, {{K::asset, QVariantMap {{K::data, QByteArray("plain")}}}}, false);
    // An empty text is not the same as no text: the comparison fails for an unset optional, so the
    // content must have been set.
    EXPECT_EQ(other->content(), QString());
    other->setContent(QStringLiteral("mine"));
    // The file is a readable PDF this time, so that "mine" survives only because content that is
    // already there goes first.
    fromJSONObject(*other, {{K::asset, QVariantMap {{K::data, textPdf()}}}}, false);
    EXPECT_EQ(other->content(), QStringLiteral("mine"));
}
