/*
 * Builds a library's records from one seeded number stream. A single state word is passed by
 * reference through every draw, so adding, dropping or moving a draw shifts the values after it.
 * Contacts, categories and tags are made first, and their uid lists then supply the references
 * that documents store. Records go through a writer that saves and resets the context in batches,
 * so the code hands on uids and not records.
 */
#include "support/fixture-library.h"

#include "Database/Assets/asset-url.h"
#include "Database/Schema/category-schema.h"
#include "Database/Schema/contact-schema.h"
#include "Database/Schema/document-schema.h"
#include "Database/Schema/local-schema.h"
#include "Database/Schema/settings-schema.h"
#include "Database/Schema/tag-schema.h"
#include "Platform/Foundation/decimal.h"
#include "Platform/Store/managed-object-context.h"

#include <algorithm>

namespace fixturelib {

namespace {

// splitmix64: the same sequence on every platform and library, unlike std's distributions.
std::uint64_t next(std::uint64_t &state)
{
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

int below(std::uint64_t &state, int bound)
{
    // A bound of 100 gives 0 to 99. A bound of zero or less gives 0 without a draw, so the stream
    // does not advance.
    return bound <= 0 ? 0 : int(next(state) % std::uint64_t(bound));
}

bool chance(std::uint64_t &state, int percent)
{
    return below(state, 100) < percent;
}

constexpr int saveEvery = 5000;

class Writer
{
public:
    explicit Writer(platform::ManagedObjectContext &moc) : m_moc(moc) { }

    platform::ManagedObjectPtr insert(QStringView entity)
    {
        // The check comes before the insert, so a record stays usable until the caller's next
        // insert. The first 4999 calls only count; call 5000 saves those 4999 records and then
        // inserts its own into the new batch.
        if (++m_pending >= saveEvery)
            flush();
        return m_moc.insertNewObject(entity);
    }
    void flush()
    {
        // Saving has to come first, since the reset drops whatever the context still holds
        // unsaved.
        m_moc.save();
        // Saved records need not stay in memory: a large library would otherwise be held
        // whole by the context.
        m_moc.reset();
        m_pending = 0;
    }

private:
    platform::ManagedObjectContext &m_moc;
    int m_pending = 0;
};

// The n-th title: `fallback` or the next of `titles`, followed by the number.
QString numberedTitle(const QStringList &titles, const QString &fallback, int n)
{
    // An empty list must not reach the modulo, which would divide by zero. With two titles, n = 2
    // takes the first again and gives it the number 3.
    const QString &prefix = titles.isEmpty() ? fallback : titles.at(n % titles.size());
    return prefix + QLatin1Char(' ') + QString::number(n + 1);
}

QStringList makeRecords(Writer &writer, std::uint64_t &state, QStringView entity,
                        const QStringList &titles, const QString &titlePrefix, int count,
                        int archivedPercent)
{
    QStringList uids;
    for (int n = 0; n < count; ++n) {
        const platform::ManagedObjectPtr record = writer.insert(entity);
        const QString uid = fixtureUid(state);
        record->setValue(u"uid", uid);
        record->setValue(u"title", numberedTitle(titles, titlePrefix, n));
        record->setValue(u"archived", chance(state, archivedPercent));
        record->setValue(u"deleted_", false);
        uids.append(uid);
    }
    return uids;
}

} // namespace

QString fixtureUid(std::uint64_t &state)
{
    // 32 characters, so five bits pick one and the masked index 0 to 31 stays inside the array.
    static constexpr char alphabet[] = "0123456789abcdefghjkmnpqrtuvwxyz";
    QString uid(26, Qt::Uninitialized);
    std::uint64_t bits = next(state);
    for (int n = 0; n < 26; ++n) {
        // Twelve characters use 60 of the first word's 64 bits; the four left are too few for
        // another, so a second word is drawn.
        if (n == 12)
            bits = next(state);
        uid[n] = QLatin1Char(alphabet[bits & 31]);
        bits >>= 5;
    }
    return uid;
}

FixtureContents generateFixtureLibrary(platform::ManagedObjectContext &moc,
                                       const FixtureRecipe &recipe)
{
    FixtureContents contents;
    moc.performAndWait([&] {
        std::uint64_t state = recipe.seed;
        Writer writer(moc);
        // The device's record as well, as an opened library has it: readers that would make it
        // must not leave their context changed.
        LocalSchema::vqSingleton(moc);
        const std::shared_ptr<SettingsSchema> settings = SettingsSchema::vqSingleton(moc);
        if (settings) {
            settings->setValue(u"sRevisionSafetyMode", recipe.revisionSafety ? 1 : 0);
            settings->setValue(u"sShowPayment", recipe.showPayment);
            settings->setValue(u"sShowContact", recipe.showContact);
            settings->setValue(u"sShowCategory", recipe.showCategory);
            settings->setValue(u"sShowTag", recipe.showTag);
        }

        contents.contactUids
            = makeRecords(writer, state, ContactSchema::entityName, recipe.contactTitles,
                          QStringLiteral("Contact"), recipe.contacts, recipe.archivedRecordPercent);
        contents.categoryUids
            = makeRecords(writer, state, CategorySchema::entityName, {}, QStringLiteral("Category"),
                          recipe.categories, recipe.archivedRecordPercent);
        contents.tagUids
            = makeRecords(writer, state, TagSchema::entityName, {}, QStringLiteral("Tag"),
                          recipe.tags, recipe.archivedRecordPercent);

        const QDate firstDay(recipe.firstYear, 1, 1);
        // The end is the first day after the range: 2015 with 3 years gives 1096 days, so offsets
        // run from 0 to 1095, the last being 31 December 2017.
        const int dayCount = int(firstDay.daysTo(QDate(recipe.firstYear + recipe.years, 1, 1)));
        // 50 documents give 45, so numbers 45 to 49 count as recent. Below ten documents the
        // division gives 0 and none does.
        const int recentFrom = recipe.documents - recipe.documents / 10;
        for (int n = 0; n < recipe.documents; ++n) {
            const auto document = std::dynamic_pointer_cast<DocumentSchema>(
                writer.insert(DocumentSchema::entityName));
            const QString uid = fixtureUid(state);
            document->setValue(u"uid", uid);
            document->setValue(u"title",
                               numberedTitle(recipe.documentTitles, QStringLiteral("Document"), n));
            document->setValue(u"deleted_", false);
            document->setValue(u"archived", chance(state, recipe.archivedPercent));
            document->setValue(u"busy", false);
            document->setValue(u"currencyCode", QStringLiteral("EUR"));
            document->setValue(u"confirmed", chance(state, recipe.confirmedPercent));
            document->setValue(u"credit", chance(state, recipe.creditPercent));
            document->setValue(u"star", chance(state, recipe.starredPercent));
            const QDate day = firstDay.addDays(below(state, std::max(1, dayCount)));
            // An undated document gets no payment date either. A paid one is paid 1 to 30 days
            // after its date, which may fall beyond the last year of the range.
            if (!chance(state, recipe.undatedPercent)) {
                document->setValue(u"date", QDateTime(day, QTime(12, 0)));
                if (chance(state, recipe.paidPercent))
                    document->setValue(u"paymentDate",
                                       QDateTime(day.addDays(1 + below(state, 30)), QTime(9, 0)));
            }
            // A draw of 12345 becomes 123.45; the range is 0.00 to 999.99.
            const platform::Decimal gross
                = platform::Decimal(below(state, 100000)) / platform::Decimal(100);
            document->setValue(u"gross", QVariant::fromValue(gross));
            if (!chance(state, recipe.filelessPercent)) {
                // A well-formed reference to a file the fixture does not write.
                AssetInfo asset;
                asset.clientId = QStringLiteral("fixture");
                asset.index = n + 1;
                asset.name = QStringLiteral("document.pdf");
                asset.type = QStringLiteral("application/pdf");
                asset.size = 1024;
                asset.checksum = QStringLiteral("fixture");
                document->setValue(u"asset", assetUrlFromAssetInfo(asset));
            }
            // The emptiness test comes first, so without contacts nothing is drawn and at() is not
            // called on an empty list.
            if (!contents.contactUids.isEmpty() && chance(state, 80))
                document->setValue(
                    u"contact",
                    contents.contactUids.at(below(state, int(contents.contactUids.size()))));
            if (!contents.categoryUids.isEmpty() && chance(state, 70))
                document->setValue(
                    u"category",
                    contents.categoryUids.at(below(state, int(contents.categoryUids.size()))));
            if (!contents.tagUids.isEmpty() && chance(state, 40)) {
                // One or two tags; both come from the whole list, so the same uid can be drawn
                // twice.
                const int tagCount = 1 + below(state, 2);
                for (int t = 0; t < tagCount; ++t)
                    document->vqAddTagUID(
                        contents.tagUids.at(below(state, int(contents.tagUids.size()))), true);
            }
            // Taken from n and not drawn: one document a day from the first day, starting over
            // after dayCount documents.
            const QDateTime created
                = QDateTime(firstDay.addDays(n % std::max(1, dayCount)), QTime(8, 0));
            document->setValue(u"dateCreated", created);
            document->setValue(u"dateUpdated", created);
            // Older documents land 2 to 401 days before the last import, so none shares its day.
            document->setValue(u"importGroupDate",
                               n >= recentFrom ? recipe.lastImport
                                               : recipe.lastImport.addDays(-2 - below(state, 400)));
            contents.documentUids.append(uid);
        }
        // Saves what the last batch left over; without it the newest records would stay unsaved.
        writer.flush();
    });
    return contents;
}

} // namespace fixturelib
