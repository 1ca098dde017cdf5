// Documents dragged from the list onto source-list nodes: what each kind changes, with and
// without Option, on locked and unlocked documents, and what it refuses.
#include "Database/Schema/document-schema.h"
#include "Libs/Extensions/pasteboard-types.h"
#include "Platform/Archive/property-list.h"
#include "Tree/tree-test-support.h"
#include "TreeObjects/qk-tree-object.h"

#include <QMimeData>
#include <gtest/gtest.h>

namespace {

using treetest::TreeLibrary;

// drop() passes this uid both as the payload's source and as the receiving library, which makes
// the drop a local one.
const QString libraryUid = QStringLiteral("library-a");

// Builds what a drag from the document list carries: a property list with the source library's uid
// and one item for each document. The uids are not checked, so a test can name documents that do
// not exist.
std::unique_ptr<QMimeData> payload(const QString &fromLibrary, const QStringList &documents,
                                   platform::PropertyListFormat format
                                   = platform::PropertyListFormat::binary)
{
    QVariantList items;
    for (const QString &uid : documents)
        items.append(QVariantMap {{"id", uid}, {"title", "Copied"}});
    auto data = std::make_unique<QMimeData>();
    data->setData(PasteboardType::vqFolvara3,
                  platform::dataFromPropertyList(
                      QVariantMap {{"id", fromLibrary}, {"items", items}}, format));
    return data;
}

// Stands for a node backed by a record: it carries the record's own uid, which is what a drop on
// it assigns to the documents.
template<class Node>
std::shared_ptr<Node> recordNode(const QString &uid)
{
    auto node = std::make_shared<Node>(QStringLiteral("Node"));
    node->setUid(uid);
    node->editableTitle = true;
    return node;
}

// Stands for the "None" row of a group, known by a fixed uid such as "tags/unassigned" instead of
// a record's; a drop on it clears the value.
template<class Node>
std::shared_ptr<Node> unassignedNode(const char *uid)
{
    auto node = std::make_shared<Node>(QStringLiteral("None"));
    node->setUid(QLatin1String(uid));
    return node;
}

class NodeDrops : public testing::Test
{
protected:
    NodeDrops()
    {
        library.settings({{"sRevisionSafetyMode", 1}});
        // The records come before makeDocuments(), which writes their uids into the documents.
        contact = library.record("ContactSchema", "Acme");
        category = library.record("CategorySchema", "Travel");
        tag = library.record("TagSchema", "Urgent");
        other = library.record("TagSchema", "Later");
        makeDocuments();
    }

    // One unlocked and one locked document with contact, category and both tags.
    void makeDocuments()
    {
        // Tags are stored as a JSON object with the tag uids as keys, so the two tags give
        // {"<tag>":true,"<other>":true}.
        const QString tags = QStringLiteral("{\"%1\":true,\"%2\":true}").arg(tag, other);
        // A second call points unlocked and locked at new documents; the earlier ones stay in the
        // database under uids no longer held here.
        unlocked
            = library.document({{"contact", contact}, {"category", category}, {"tagsJson", tags}});
        locked = library.document({{"contact", contact},
                                   {"category", category},
                                   {"tagsJson", tags},
                                   {"confirmed", true}});
    }

    // Reads the stored value afresh by uid. The document must exist, as the result of the lookup
    // is dereferenced unchecked.
    QVariant value(const QString &uid, const char *key)
    {
        return library.db.recordWithUid("DocumentSchema", uid)->value(QString::fromLatin1(key));
    }
    QStringList tagsOf(const QString &uid)
    {
        // The cast gives null for a record of another type, so only uids of documents may be
        // passed.
        return std::dynamic_pointer_cast<DocumentSchema>(
                   library.db.recordWithUid("DocumentSchema", uid))
            ->vqTagsUIDList();
    }
    // Runs a drop within one library and returns performDrop's result, which is true as soon as
    // one document took the change. The temporary payload lives until the call is over.
    bool drop(QKTreeObject &node, bool option, const QStringList &documents)
    {
        return node.performDrop(*payload(libraryUid, documents), *library.db.main(), libraryUid,
                                option);
    }

    TreeLibrary library;
    QString contact, category, tag, other, unlocked, locked;
};

TEST_F(NodeDrops, TrashMovesUnlockedDocumentsAndOptionRestores)
{
    QKTrashTreeObject trash(QStringLiteral("Trash"));
    // One of the two documents can be moved, so the drop as a whole succeeds although the locked
    // one is left where it was.
    EXPECT_TRUE(drop(trash, false, {unlocked, locked}));
    EXPECT_EQ(value(unlocked, "archived").toBool(), true);
    EXPECT_EQ(value(locked, "archived").toBool(), false);
    EXPECT_TRUE(drop(trash, true, {unlocked}));
    EXPECT_EQ(value(unlocked, "archived").toBool(), false);
    // Restoring with Option is offered as a link, not as a removal; compare the tag node, where
    // Option gives remove.
    EXPECT_EQ(trash.acceptsDrop(*payload(libraryUid, {unlocked}), true), QKDropOperation::link);
}

TEST_F(NodeDrops, StarredSetsAndOptionClears)
{
    QKStarTreeObject starred(QStringLiteral("Starred"));
    // Unlike the trash, the star ignores the lock: both documents get it.
    drop(starred, false, {unlocked, locked});
    EXPECT_TRUE(value(unlocked, "star").toBool());
    EXPECT_TRUE(value(locked, "star").toBool());
    drop(starred, true, {unlocked});
    EXPECT_FALSE(value(unlocked, "star").toBool());
}

TEST_F(NodeDrops, TagAddsOrWithOptionRemovesAndShowsDelete)
{
    // Neither document has this tag yet, so finding it afterwards proves that the drop added it.
    const QString fresh = library.record("TagSchema", "Fresh");
    const auto node = recordNode<QKTagTreeObject>(fresh);
    drop(*node, false, {unlocked, locked});
    EXPECT_TRUE(tagsOf(unlocked).contains(fresh));
    EXPECT_TRUE(tagsOf(locked).contains(fresh));
    EXPECT_EQ(node->acceptsDrop(*payload(libraryUid, {unlocked}), false), QKDropOperation::link);
    EXPECT_EQ(node->acceptsDrop(*payload(libraryUid, {unlocked}), true), QKDropOperation::remove);
    // The document now has tag, other and fresh; removing tag must leave exactly the other two.
    drop(*recordNode<QKTagTreeObject>(tag), true, {unlocked});
    QStringList left = tagsOf(unlocked);
    // Both lists are sorted because the order of the tag uids is not part of what is checked.
    left.sort();
    QStringList expected {other, fresh};
    expected.sort();
    EXPECT_EQ(left, expected);
}

TEST_F(NodeDrops, UnassignedNodesClear)
{
    struct Case
    {
        QKTreeObjectPtr node;
        const char *key;
        // Tags can be cleared on a locked document, while its category and contact stay.
        bool clearsLocked;
    };
    const Case cases[] = {
        {unassignedNode<QKCategoryTreeObject>("categories/unassigned"), "category", false},
        {unassignedNode<QKContactTreeObject>("contacts/unassigned"), "contact", false},
        {unassignedNode<QKTagTreeObject>("tags/unassigned"), "tagsJson", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        // Each case starts from fully assigned documents, so a value cleared by an earlier case
        // cannot make a later one pass.
        makeDocuments();
        EXPECT_TRUE(drop(*c.node, false, {unlocked, locked}));
        // Cleared means no value at all, an invalid QVariant, and not merely an empty string.
        EXPECT_FALSE(value(unlocked, c.key).isValid());
        EXPECT_EQ(!value(locked, c.key).isValid(), c.clearsLocked);
    }
}

TEST_F(NodeDrops, CategoryAndContactAssignToUnlockedOnly)
{
    const QString newCategory = library.record("CategorySchema", "Office");
    const QString newContact = library.record("ContactSchema", "Globex");
    // Globex's documents so far are mostly "Office": its contact brings the category along.
    library.document({{"contact", newContact}, {"category", newCategory}});
    library.document({{"contact", newContact}, {"category", newCategory}});
    // The unlocked document goes from Acme and "Travel" to Globex and "Office" in one drop, while
    // the locked one keeps its contact.
    drop(*recordNode<QKContactTreeObject>(newContact), false, {unlocked, locked});
    EXPECT_EQ(value(unlocked, "contact").toString(), newContact);
    EXPECT_EQ(value(unlocked, "category").toString(), newCategory);
    EXPECT_EQ(value(locked, "contact").toString(), contact);

    // Takes the unlocked document from "Office" back to "Travel"; the locked one has had "Travel"
    // from the start.
    drop(*recordNode<QKCategoryTreeObject>(category), false, {unlocked, locked});
    EXPECT_EQ(value(unlocked, "category").toString(), category);
    EXPECT_EQ(value(locked, "category").toString(), category);
}

TEST_F(NodeDrops, ForeignOrMalformedPayloadsChangeAndSaveNothing)
{
    int saves = 0;
    // Registered after the fixture's own saves, so the count covers only what the drops below
    // cause.
    library.db.main()->addDidSaveObserver([&](const auto &) { ++saves; });
    QKStarTreeObject starred(QStringLiteral("Starred"));
    QMimeData plainText;
    // The text is the uid of a real document, yet the drop is refused because the data lacks the
    // pasteboard type.
    plainText.setText(unlocked);
    EXPECT_EQ(starred.acceptsDrop(plainText, false), QKDropOperation::none);
    EXPECT_FALSE(starred.performDrop(plainText, *library.db.main(), libraryUid, false));
    // Type, format and document are all right here; only the source library differs from the
    // receiving one.
    EXPECT_FALSE(starred.performDrop(*payload("library-b", {unlocked}), *library.db.main(),
                                     libraryUid, false));
    QMimeData garbage;
    // The right type with unreadable content: the type alone does not make a payload valid.
    garbage.setData(PasteboardType::vqFolvara3, "not a property list");
    EXPECT_FALSE(starred.performDrop(garbage, *library.db.main(), libraryUid, false));
    // A well-formed local payload whose only uid matches no document changes nothing, so
    // performDrop returns false and does not save.
    EXPECT_FALSE(drop(starred, false, {"no-such-document"}));
    EXPECT_FALSE(value(unlocked, "star").toBool());
    EXPECT_EQ(saves, 0);
    // A node that is no drop destination refuses even our own payload.
    QKTreeObject all(QStringLiteral("All"));
    EXPECT_EQ(all.acceptsDrop(*payload(libraryUid, {unlocked}), false), QKDropOperation::none);
}

TEST_F(NodeDrops, SeveralDocumentsSaveOnce)
{
    int saves = 0;
    library.db.main()->addDidSaveObserver([&](const auto &) { ++saves; });
    QKStarTreeObject starred(QStringLiteral("Starred"));
    // The uid in the middle matches no document and must be skipped without ending the run, since
    // the one after it still gets its star. The XML format shows that the reader is not tied to
    // the binary default.
    const auto data
        = payload(libraryUid, {unlocked, "gone", locked}, platform::PropertyListFormat::xml);
    EXPECT_TRUE(starred.performDrop(*data, *library.db.main(), libraryUid, false));
    // One save for the whole drop, not one for each document.
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(value(unlocked, "star").toBool());
    EXPECT_TRUE(value(locked, "star").toBool());
}

} // namespace
