#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace platform {
class ManagedObjectContext;
}

namespace fixturelib {

// What a generated library holds. The same recipe (seed included) gives the same records with
// the same uids on every run, so a test or a benchmark can name what it expects.
struct FixtureRecipe
{
    std::uint32_t seed = 1;
    int documents = 50; // any number; the window tests use 50, the benchmarks up to 100,000
    int firstYear = 2015; // document dates spread over [firstYear, firstYear + years)
    int years = 3;
    int contacts = 8;
    int categories = 5;
    int tags = 4;
    // Titles cycled through, each followed by the record's number; empty: "Document n",
    // "Contact n".
    QStringList documentTitles;
    QStringList contactTitles;
    // Shares of the documents in percent, each drawn on its own.
    int archivedPercent = 5; // in the trash
    int confirmedPercent = 60; // locked as well while revisionSafety is on
    int creditPercent = 15;
    int filelessPercent = 10;
    int undatedPercent = 3;
    int paidPercent = 50; // payment date a few days after the document date
    int starredPercent = 10;
    int archivedRecordPercent = 10; // archived contacts, categories and tags
    bool revisionSafety = false; // confirmed documents are locked
    // The library's section switches, as a new library sets them.
    bool showPayment = true;
    bool showContact = true;
    bool showCategory = true;
    bool showTag = true;
    // The import group of the newest documents (the last tenth): the recent-imports node.
    QDateTime lastImport = QDateTime(QDate(2026, 3, 10), QTime(14, 0));
};

// The records a recipe made, in the order made.
struct FixtureContents
{
    QStringList documentUids;
    QStringList contactUids;
    QStringList categoryUids;
    QStringList tagUids;
};

// Fills `moc` (a library's main context or a private one, through its queue) with the recipe's
// settings record, contacts, categories, tags and documents, saving every few thousand records
// so that a large library does not sit in one transaction. Throws what saving throws.
FixtureContents generateFixtureLibrary(platform::ManagedObjectContext &moc,
                                       const FixtureRecipe &recipe);

// A uid of the program's alphabet drawn from `state` (a seeded generator's word).
QString fixtureUid(std::uint64_t &state);

} // namespace fixturelib
