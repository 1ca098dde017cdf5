/*
 * Checks that merging appends the pages and tags of source documents to a target and archives the
 * sources. Tests take one of two ways in: mergeDocuments works on the host's selection, asks first
 * and finishes later, while merge takes uids and a private context and returns an Outcome
 * directly. Page widths identify where each merged page came from. The failure tests check that a
 * target or source that cannot be read, a locked document or a refused question leaves the
 * documents concerned unchanged.
 */
#include "Database/Assets/asset-url.h"
#include "Database/Schema/document-schema.h"
#include "Lists/document-merge.h"
#include "Platform/PDF/pdf-document.h"
#include "list-actions-test-support.h"

#include <gtest/gtest.h>

using namespace listtest;
using exporttest::DocumentSpec;
using exporttest::pdfOfPages;

namespace {

// Each document's pages have a width of their own, so the merged order shows in the widths.
QByteArray pages(int count, int width)
{
    return pdfOfPages(count, QRectF(0, 0, width, 400));
}

// Reads the stored file back and gives one rounded width per page. Data that is missing or is no
// PDF gives an empty list, because the loop tests pdf before using it.
QList<int> pageWidths(DocumentSchema &document)
{
    QList<int> widths;
    const auto pdf = platform::PDFDocument::fromData(document.vqAssetData().value_or(QByteArray()));
    for (int i = 0; pdf && i < pdf->pageCount(); ++i)
        widths.append(qRound(pdf->page(i)->bounds(platform::PDFDisplayBox::mediaBox).width()));
    return widths;
}

// Saves at the end, so the tags are not pending changes when a merge begins.
void tag(const std::shared_ptr<DocumentSchema> &document, const QStringList &uids)
{
    for (const QString &uid : uids)
        document->vqAddTagUID(uid, true);
    document->managedObjectContext()->save();
}

} // namespace

TEST(DocumentMerge, SourcesAreAppendedInSelectionOrderAndArchived)
{
    ListLibrary fixture;
    const Documents docs = fixture.list(
        {DocumentSpec("target", {}, pages(2, 100)), DocumentSpec("A", {}, pages(3, 200)),
         DocumentSpec("B", {}, pages(1, 300)), DocumentSpec("no file"),
         DocumentSpec("locked", {{"confirmed", true}}, pages(1, 500))});
    // Locks the confirmed document, which would otherwise be one more source.
    fixture.settings()->setSRevisionSafetyMode(2);
    tag(docs[0], {"t1", "t2"});
    tag(docs[1], {"t2", "t3"});
    tag(docs[3], {"t4"});
    const QString lockedAsset = docs[4]->vqAsset().value_or(QString());
    // The locked document sits between A and B, so skipping it must not disturb the order of the
    // pages around it.
    fixture.select({docs[0], docs[1], docs[4], docs[2], docs[3]});

    QKDocumentMerge::mergeDocuments(fixture.host, docs[0]);

    // A, B and the document without a file are the three sources the question has to mention.
    ASSERT_EQ(fixture.host.questions.size(), 1);
    // The target and the locked document are not counted.
    EXPECT_TRUE(fixture.host.questions.first().message.contains("3"))
        << fixture.host.questions.first().message.toStdString();
    // The merge completes after mergeDocuments has returned. This source has no pages to give, yet
    // it is archived like the others.
    ASSERT_TRUE(dbtest::waitOnMainThread([&] { return docs[3]->vqIsArchived(); }));
    // Two pages of 100 from the target, three of 200 from A and one of 300 from B make six.
    EXPECT_EQ(pageWidths(*docs[0]), (QList<int> {100, 100, 200, 200, 200, 300}));
    // Counts the pages with a second PDF library, so the check does not rest on one reader.
    EXPECT_EQ(popplerPageCount(docs[0]->vqAssetData().value_or(QByteArray())), 6);
    // t2 is on both the target and A but must appear once, and t4 comes from the source without a
    // file. Sorting makes the comparison independent of tag order.
    QStringList tags = docs[0]->vqTagsUIDList();
    tags.sort();
    EXPECT_EQ(tags, (QStringList {"t1", "t2", "t3", "t4"}));
    EXPECT_TRUE(docs[1]->vqIsArchived());
    EXPECT_TRUE(docs[2]->vqIsArchived());
    EXPECT_FALSE(docs[0]->vqIsArchived());
    // The locked document is neither merged nor archived.
    EXPECT_FALSE(docs[4]->vqIsArchived());
    EXPECT_EQ(docs[4]->vqAsset(), lockedAsset);
    // The sources keep their own files.
    EXPECT_EQ(pageWidths(*docs[1]), (QList<int> {200, 200, 200}));
}

TEST(DocumentMerge, ATargetWithoutFileGetsTheSourcesPages)
{
    ListLibrary fixture;
    const Documents docs
        = fixture.list({DocumentSpec("target"), DocumentSpec("A", {}, pages(2, 200)),
                        DocumentSpec("B", {}, pages(1, 300))});
    const auto moc = vqCreatePrivateContext(fixture.library->mainContext());
    // The uids are given in the order in which the pages should follow each other.
    EXPECT_EQ(QKDocumentMerge::merge(*moc, *docs[0]->uid(), {*docs[1]->uid(), *docs[2]->uid()}),
              QKDocumentMerge::Outcome::merged);
    EXPECT_EQ(pageWidths(*docs[0]), (QList<int> {200, 200, 300}));
}

TEST(DocumentMerge, AnUnreadableTargetLeavesEverythingAsItWas)
{
    ListLibrary fixture;
    const Documents docs = fixture.list(
        {DocumentSpec("target", {}, pages(1, 100)), DocumentSpec("A", {}, pages(2, 200))});
    // The target names a file that is not in the library (lost, or not yet synchronised).
    AssetInfo missing = *assetInfoFromAssetUrl(docs[0]->vqAsset());
    // Moving the index far away keeps the asset URL well formed while no file belongs to it.
    missing.index += 1000;
    docs[0]->setVqAsset(assetUrlFromAssetInfo(missing));
    fixture.library->mainContext()->save();
    const QString targetAsset = *docs[0]->vqAsset();

    const auto moc = vqCreatePrivateContext(fixture.library->mainContext());
    EXPECT_EQ(QKDocumentMerge::merge(*moc, *docs[0]->uid(), {*docs[1]->uid()}),
              QKDocumentMerge::Outcome::targetUnreadable);
    EXPECT_EQ(docs[0]->vqAsset(), targetAsset);
    EXPECT_FALSE(docs[1]->vqIsArchived());
    // The failed merge must not leave half-made changes behind that a later save would write.
    EXPECT_FALSE(fixture.library->mainContext()->hasChanges());
}

TEST(DocumentMerge, AnUnreadableSourceIsNeitherMergedNorArchived)
{
    ListLibrary fixture;
    const Documents docs = fixture.list({DocumentSpec("target", {}, pages(1, 100)),
                                         DocumentSpec("not a pdf", {}, QByteArray("plain text")),
                                         DocumentSpec("A", {}, pages(1, 200))});
    tag(docs[1], {"kept"});
    const auto moc = vqCreatePrivateContext(fixture.library->mainContext());
    // One readable source is enough for the outcome merged, so this result does not say that each
    // source was taken.
    EXPECT_EQ(QKDocumentMerge::merge(*moc, *docs[0]->uid(), {*docs[1]->uid(), *docs[2]->uid()}),
              QKDocumentMerge::Outcome::merged);
    EXPECT_EQ(pageWidths(*docs[0]), (QList<int> {100, 200}));
    EXPECT_FALSE(docs[1]->vqIsArchived());
    EXPECT_TRUE(docs[2]->vqIsArchived());
    // Tags travel only with a source that was really merged; otherwise the target would carry the
    // tag of a document still in the list.
    EXPECT_FALSE(docs[0]->vqTagsUIDList().contains("kept"));
}

TEST(DocumentMerge, NothingIsAskedOrMergedWithoutTargetSourcesOrConsent)
{
    ListLibrary fixture;
    const Documents docs
        = fixture.list({DocumentSpec("target", {}, pages(1, 100)),
                        DocumentSpec("locked", {{"confirmed", true}}, pages(1, 200)),
                        DocumentSpec("A", {}, pages(1, 300))});
    fixture.settings()->setSRevisionSafetyMode(2);
    fixture.select({docs[0], docs[1]});
    QKDocumentMerge::mergeDocuments(fixture.host, docs[0]); // only a locked one besides
    QKDocumentMerge::mergeDocuments(fixture.host, nullptr);
    QKDocumentMerge::mergeDocuments(fixture.host, docs[1]); // a locked target
    // None of the three calls above gets as far as the question: no usable source, no target, and
    // a target that is locked.
    EXPECT_TRUE(fixture.host.questions.isEmpty());

    fixture.select({docs[0], docs[2]});
    fixture.host.choice = 1; // Cancel
    QKDocumentMerge::mergeDocuments(fixture.host, docs[0]);
    // The single question belongs to the last call, since the earlier ones asked nothing.
    EXPECT_EQ(fixture.host.questions.size(), 1);
    // Gives a merge that was queued in spite of the refusal the chance to run, so the checks below
    // would notice it.
    QCoreApplication::processEvents();
    EXPECT_FALSE(docs[2]->vqIsArchived());
    EXPECT_EQ(pageWidths(*docs[0]), QList<int> {100});
}
