/*
 * Drives the trash, restore and delete-for-good actions over a small library and checks which
 * documents each one changes. TestHost hands the actions a selection and answers a question at
 * once with the preset choice, so results can be checked as soon as a call returns. In both tests
 * the confirmed document counts as locked under the revision safety mode set here.
 */
#include "Database/Schema/document-schema.h"
#include "Import/qk-import-operation.h"
#include "Import/qk-import.h"
#include "Lists/document-trash-actions.h"
#include "list-actions-test-support.h"

#include <gtest/gtest.h>

using namespace listtest;

TEST(DocumentTrashActions, TrashSkipsLockedDocumentsAndCancelsTheirImport)
{
    ListLibrary fixture;
    const Documents docs = fixture.list(
        {{"importing", {{"busy", true}}}, {"locked", {{"confirmed", true}}}, {"plain"}});
    fixture.settings()->setSRevisionSafetyMode(2);
    // An import still queued for the first document.
    platform::OperationQueue &queue = fixture.library->importModule()->importQueue();
    // Suspended, the queue cannot start the import before the trash action runs, so the cancelled
    // operation is one still waiting.
    queue.setSuspended(true);
    const auto import = QKImportOperation::create(fixture.library);
    import->objectUID = docs[0]->uid();
    queue.addOperation(import);
    fixture.select(docs);

    QKDocumentTrashActions::trash(fixture.host);

    EXPECT_TRUE(import->isCancelled());
    EXPECT_FALSE(docs[0]->busy());
    EXPECT_TRUE(docs[0]->vqIsArchived());
    EXPECT_FALSE(docs[1]->vqIsArchived());
    EXPECT_TRUE(docs[2]->vqIsArchived());
    EXPECT_FALSE(fixture.library->mainContext()->hasChanges());
    // The queue has to run again before the wait: a suspended one would keep its operation and the
    // wait could not end.
    queue.setSuspended(false);
    queue.waitUntilAllOperationsAreFinished();

    QKDocumentTrashActions::restore(fixture.host);
    EXPECT_FALSE(docs[0]->vqIsArchived());
    EXPECT_FALSE(docs[2]->vqIsArchived());
}

TEST(DocumentTrashActions, DeletingForGoodNeedsTheConfirmation)
{
    ListLibrary fixture;
    const Documents docs = fixture.list({{"a", {{"archived", true}}},
                                         {"locked", {{"confirmed", true}, {"archived", true}}},
                                         {"b"}});
    fixture.settings()->setSRevisionSafetyMode(2);
    fixture.select(docs);

    // No window to ask on: nothing happens.
    fixture.host.hasWindow = false;
    QKDocumentTrashActions::deleteForGood(fixture.host);
    EXPECT_TRUE(fixture.host.questions.isEmpty());
    EXPECT_FALSE(docs[0]->vqIsDeleted());

    fixture.host.hasWindow = true;
    fixture.host.choice = 1; // Cancel
    QKDocumentTrashActions::deleteForGood(fixture.host);
    // One question in total, so the earlier call without a window added none.
    ASSERT_EQ(fixture.host.questions.size(), 1);
    EXPECT_EQ(fixture.host.questions.first().buttons.size(), 2);
    EXPECT_FALSE(docs[0]->vqIsDeleted());

    fixture.host.choice = 0; // OK
    QKDocumentTrashActions::deleteForGood(fixture.host);
    // "b" was never in the trash, yet it ends up archived as well as deleted.
    for (const auto &document : {docs[0], docs[2]}) {
        EXPECT_TRUE(document->vqIsDeleted());
        EXPECT_TRUE(document->vqIsArchived());
    }
    EXPECT_FALSE(docs[1]->vqIsDeleted());
    EXPECT_FALSE(fixture.library->mainContext()->hasChanges());
    // Gone from every list, the trash included.
    EXPECT_FALSE(vqGetRecord<DocumentSchema>(fixture.library->mainContext().get(), docs[0]->uid()));
    // The locked document is archived and still found, so this lookup leaves out deleted records
    // but not archived ones.
    EXPECT_TRUE(vqGetRecord<DocumentSchema>(fixture.library->mainContext().get(), docs[1]->uid()));
}
