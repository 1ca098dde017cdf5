/*
 * Pins the exact text of shared string constants and type identifiers, so that a changed spelling
 * fails a test instead of passing unnoticed. The three tests share no state. Notification names
 * run through a table and then a check that they differ from one another, pasteboard types are
 * compared directly, and uniform types are checked for their identifier, for being declared and
 * for being absent.
 */
#include "Libs/Extensions/notification-names.h"
#include "Libs/Extensions/pasteboard-types.h"
#include "Libs/Extensions/uniform-types.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

TEST(NotificationNames, AreExactlyTheListedTexts)
{
    using namespace NotificationName;
    // The first half of each pair is a reference, so the rows read the constants themselves. A new
    // name needs a row here and a higher count at the end of the test.
    const std::pair<const QString &, const char *> names[] = {
        {vqDidImportItem, "vq_didImportItem"},
        {vqDidChangeSearchString, "vq_didChangeSearchString"},
        {vqWillUpdateWatchedFoldersList, "vq_willUpdateWatchedFoldersList"},
        {vqDidChangeDocumentCount, "vq_didChangeDocumentCount"},
        {vqShouldCheckDocumentCount, "vq_shouldCheckDocumentCount"},
        {vqDidChangeCurrencyUsed, "vq_didChangeCurrencyUsed"},
        {vqShouldUpdateView, "vq_shouldUpdateView"},
        {vqShouldUpdateBadge, "vq_shouldUpdateBadge"},
        {vqShouldUpdatePDFView, "vq_shouldUpdatePDFView"},
        {vqShouldUpdateConfirmButton, "vq_shouldUpdateConfirmButton"},
        {vqShouldUpdateProgressUI, "vq_shouldUpdateProgressUI"},
        {vqShouldUpdateValueHighlights, "vq_shouldUpdateValueHighlights"},
        {vqShouldSaveDocument, "vq_shouldSaveDocument"},
        {vqShouldUpdateTableCell, "vq_shouldUpdateTableCell"},
        {vqShouldSelectDocumentByUID, "vq_shouldSelectDocumentByUID"},
        {vqShouldPerformPayment, "vq_shouldPerformPayment"},
        {vqDidFinishStartupSync, "vq_didFinishStartupSync"},
        {vqDidUpdateRecords, "vq_didUpdateRecords"},
        {vqDidChangeRevisionSafetyMode, "vq_didChangeRevisionSafetyMode"},
        {vqDidUpdateDocumentsSelection, "vq_didUpdateDocumentsSelection"},
        {vqShouldUpdateTree, "vq_shouldUpdateTree"},
        {vqShouldUpdateTreeCell, "vq_shouldUpdateTreeCell"},
        {vqShouldSelectTreeNode, "vq_shouldSelectTreeNode"},
        {vqSetTreeNodeTitle, "vq_setTreeNodeTitle"},
        {vqShowTreeItemPopover, "vq_showTreeItemPopover"},
        {vqDidUpdateTreeNodeSelection, "vq_didUpdateTreeNodeSelection"},
        {vqShouldSelectFilter, "vq_shouldSelectFilter"},
        {vqStartWebServer, "vq_startWebServer"},
    };
    QSet<QString> distinct;
    for (const auto &[name, text] : names) {
        EXPECT_EQ(name, QString::fromLatin1(text));
        distinct.insert(name);
    }
    // The loop has matched each name with its own row; the set adds that no two rows agree. Equal
    // texts collapse into one entry, so two names sharing a text would leave 27.
    EXPECT_EQ(distinct.size(), 28);
}

TEST(PasteboardTypes, AreExactlyTheListedTexts)
{
    using namespace PasteboardType;
    EXPECT_EQ(vqFolvara, QStringLiteral("com.parvello.folvara.pasteboard"));
    // The later variants repeat the first text and append a number, while the first carries none.
    EXPECT_EQ(vqFolvara2, QStringLiteral("com.parvello.folvara.pasteboard.2"));
    EXPECT_EQ(vqFolvara3, QStringLiteral("com.parvello.folvara.pasteboard.3"));
    EXPECT_EQ(vqGrandTotal, QStringLiteral("com.mediaatelier.GrandTotal.interchangeRecords"));
    EXPECT_EQ(vqMoneyMoney, QStringLiteral("com.moneymoney-app.pasteboard"));
}

TEST(UniformTypes, DeclaredOnesAreKnownAndLookedUpOnesAbsent)
{
    using namespace UniformType;
    EXPECT_EQ(vqLibrary().identifier(), QStringLiteral("de.vantrell.folvara.library"));
    EXPECT_EQ(vqLibraryFolder().identifier(), QStringLiteral("de.vantrell.folvara.folder"));
    EXPECT_EQ(vqImportPackage().identifier(), QStringLiteral("de.vantrell.folvara.import-package"));
    EXPECT_EQ(vqImportJson().identifier(), QStringLiteral("de.vantrell.folvara.import-json"));
    EXPECT_EQ(vqMailEmlx().identifier(), QStringLiteral("com.apple.mail.emlx"));
    EXPECT_EQ(vqMailEmail().identifier(), QStringLiteral("com.apple.mail.email"));
    // Only these four have to be declared; the two mail types above are compared by identifier
    // alone.
    for (const platform::UTType &declared :
         {vqLibrary(), vqLibraryFolder(), vqImportPackage(), vqImportJson()})
        EXPECT_TRUE(declared.isDeclared());
    // This system does not know the other maker's types.
    EXPECT_FALSE(vqLibraryAlternative());
    // The result is tested through its conversion to bool: a lookup that finds no type gives a
    // false value and does not throw.
    EXPECT_FALSE(vqImport());
    // Made once: the same value on every read.
    EXPECT_EQ(vqLibrary(), vqLibrary());
}

} // namespace
