/*
 * Tests how a document keeps its tags as a JSON text of tag uids, and how titles are turned into
 * those uids. The fixture gives every test a library database with a workspace set on its main
 * context. Documents go through their tag methods or straight to vqGetOrCreateTagUID, and the
 * results are checked in the JSON text, in the tag titles and in the number of stored tag records.
 * One test runs the lookup on two contexts and two threads at once.
 */
#include "Database/CoreData/app-workspace.h"
#include "Database/CoreData/context-helpers.h"
#include "Database/CoreData/qk-private-managed-object-context.h"
#include "Database/Schema/document-schema.h"
#include "Database/Schema/tag-schema.h"
#include "Database/Schema/tag-set.h"
#include "support/hang-guard.h"
#include "support/library-database.h"
#include "support/log-capture.h"

#include <QCoreApplication>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

class DocumentTags : public ::testing::Test
{
protected:
    // The member initialisers have already run here, so the database and the workspace both exist
    // before they are joined.
    DocumentTags() { vqSetWorkspace(*db.main(), workspace); }

    std::shared_ptr<DocumentSchema> newDocument()
    {
        // The counter gives doc-1, doc-2 and so on, so documents made in one test never share a
        // uid.
        return std::dynamic_pointer_cast<DocumentSchema>(db.insert(
            DocumentSchema::entityName.toString(), QStringLiteral("doc-%1").arg(++serial)));
    }
    std::int64_t tagCount()
    {
        return vqCount(*db.main(), TagSchema::entityName.toString(), std::nullopt);
    }

    dbtest::LibraryDatabase db;
    std::shared_ptr<AppWorkspace> workspace = std::make_shared<AppWorkspace>();
    int serial = 0;
};

} // namespace

TEST_F(DocumentTags, TitlesFindTagsIgnoringCase)
{
    const auto document = newDocument();
    document->vqSetTags({"Travel", "travel", "Food"});
    // "Travel" and "travel" fold into one tag, so three titles make two records.
    EXPECT_EQ(tagCount(), 2);
    const QStringList uids = document->vqTagsUIDList();
    ASSERT_EQ(uids.size(), 2);
    // The JSON text is expected with its keys in sorted order, while the uid list may come in
    // another, so a sorted copy is compared.
    QStringList sorted = uids;
    sorted.sort();
    EXPECT_EQ(document->tagsJson(),
              QStringLiteral("{\"%1\":true,\"%2\":true}").arg(sorted[0], sorted[1]));
    EXPECT_EQ(document->vqTagsAsCommaSeparatedString(), u"Food, Travel");

    document->vqAddTags({"food"});
    EXPECT_EQ(document->vqTagsUIDList().size(), 2);
    EXPECT_EQ(tagCount(), 2);

    // Passing false takes a uid out again. The loop walks the list returned before the first
    // removal, so the removals don't disturb it.
    for (const QString &uid : document->vqTagsUIDList())
        document->vqAddTagUID(uid, false);
    EXPECT_EQ(document->tagsJson(), u"{}");
    document->setVqTags({});
    EXPECT_EQ(document->tagsJson(), u"{}");
}

TEST_F(DocumentTags, ReadingToleratesOtherTexts)
{
    const auto document = newDocument();
    for (const auto &text : {std::optional<QString>(), std::optional<QString>("{}"),
                             std::optional<QString>("not json")}) {
        document->setTagsJson(text);
        EXPECT_TRUE(document->vqTagsUIDList().isEmpty());
        EXPECT_TRUE(document->vqTags().empty());
    }
    // A uid stored with false stays in the decoded map, which has two entries, but doesn't count
    // as a tag: the list holds just "a".
    document->setTagsJson(QStringLiteral("{\"a\":true,\"b\":false}"));
    EXPECT_EQ(document->vqTagsUIDList(), QStringList {"a"});
    EXPECT_EQ(document->decodedTagsJson().size(), 2);
}

TEST_F(DocumentTags, ADeletedTagIsLeftOutAndNotAttachedAgain)
{
    const auto document = newDocument();
    document->vqSetTags({"Old"});
    const QString oldUid = document->vqTagsUIDList().value(0);
    auto tag = vqGetRecord<TagSchema>(db.main().get(), oldUid);
    ASSERT_TRUE(tag);
    tag->setDeleted_(true);
    vqSaveAndHandleError(*db.main());

    // Capturing starts after the save, so the single expected message comes from reading the tags.
    LogCapture log;
    EXPECT_TRUE(document->vqTags().empty());
    ASSERT_EQ(log.messages(VqLogLevel_user).size(), 1);
    EXPECT_TRUE(log.messages(VqLogLevel_user).first().contains(oldUid));

    // The title is still cached with the deleted tag's uid; a new live tag is made instead.
    const std::optional<QString> again = vqGetOrCreateTagUID(db.main().get(), "Old", true);
    ASSERT_TRUE(again);
    EXPECT_NE(*again, oldUid);
    // With false the lookup creates nothing, so an unknown title gives no uid. An empty title or a
    // null context gives none even with true.
    EXPECT_EQ(vqGetOrCreateTagUID(db.main().get(), "Unknown", false), std::nullopt);
    EXPECT_EQ(vqGetOrCreateTagUID(db.main().get(), "", true), std::nullopt);
    EXPECT_EQ(vqGetOrCreateTagUID(nullptr, "Old", true), std::nullopt);
}

TEST_F(DocumentTags, AnImportAndTheMainThreadMakeTagsAtOnce)
{
    // An import on a private child context makes tags while the user assigns tags on the main
    // thread; half of the titles are new to both at the same time.
    const testenv::HangGuard guard("tags made on a child context and on the main thread");
    constexpr int rounds = 60;
    const auto child = vqCreatePrivateContext(db.main());
    // Both vectors get their full size before the thread starts. Each thread then writes to its
    // own one, and they are compared after the join.
    std::vector<std::optional<QString>> importShared(rounds);
    std::vector<std::optional<QString>> userShared(rounds);
    bool childKeptItsChanges = false;
    std::atomic<bool> importDone {false};
    std::thread import([&] {
        child->performAndWait([&] {
            vqInsertRecord<DocumentSchema>(*child, std::nullopt, QStringLiteral("Imported"));
            for (int i = 0; i < rounds; ++i) {
                importShared[i]
                    = vqGetOrCreateTagUID(child.get(), QStringLiteral("Shared %1").arg(i), true);
                vqGetOrCreateTagUID(child.get(), QStringLiteral("Import %1").arg(i), true);
            }
            // Making tags saves them, not the import's own record.
            childKeptItsChanges = child->hasChanges();
        });
        importDone = true;
    });
    for (int i = 0; i < rounds; ++i) {
        // The lower-case title must find the tag of "Shared %1" made on the other context, so this
        // also covers case folding between the two.
        userShared[i]
            = vqGetOrCreateTagUID(db.main().get(), QStringLiteral("shared %1").arg(i), true);
        vqGetOrCreateTagUID(db.main().get(), QStringLiteral("User %1").arg(i), true);
        QCoreApplication::processEvents();
    }
    // Waits before joining because a bare join blocks the main thread, and an import that still
    // needed that thread would never end.
    EXPECT_TRUE(dbtest::waitOnMainThread([&] { return importDone.load(); }));
    import.join();

    EXPECT_TRUE(childKeptItsChanges);
    for (int i = 0; i < rounds; ++i) {
        ASSERT_TRUE(importShared[i]) << i;
        EXPECT_EQ(importShared[i], userShared[i]) << "one tag per title: " << i;
    }
    // 60 shared titles, 60 of the import and 60 of the user make 180 tags; a shared title made
    // twice would raise the count.
    EXPECT_EQ(tagCount(), 3 * rounds);
    db.reopen();
    EXPECT_EQ(tagCount(), 3 * rounds) << "the tags were saved to the store";
}

TEST_F(DocumentTags, TitlesSortByCharacterCodes)
{
    const auto document = newDocument();
    QStringList uids;
    for (const char *title : {"b", "A", "a"}) {
        // Inserting directly skips the title lookup, which would have folded "A" and "a" into one
        // tag.
        auto tag = vqInsertRecord<TagSchema>(*db.main(), std::nullopt, QString::fromLatin1(title));
        uids.append(*tag->uid());
    }
    document->setTagsJson(tagsJson(std::nullopt, uids, true));
    // The codes are 65 for "A", 97 for "a" and 98 for "b", which differs from the order of
    // insertion.
    EXPECT_EQ(document->vqTagsAsCommaSeparatedString(), u"A, a, b");
}

TEST(TagTitles, Normalised)
{
    EXPECT_EQ(TagSchema::vqNormalizedTitle(" #Tax 2024 "), u"tax-2024");
    EXPECT_EQ(TagSchema::vqNormalizedTitle("Travel/Food"), u"travel-food");
    EXPECT_EQ(TagSchema::vqNormalizedTitle(" -_;: "), u"");
    // Repeats are dropped and the first occurrence keeps its place.
    EXPECT_EQ(vqUniqued({"b", "a", "b", "c", "a"}), (QStringList {"b", "a", "c"}));
}
