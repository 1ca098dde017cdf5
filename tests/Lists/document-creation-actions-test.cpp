/*
 * Tests the two actions that add documents to a library: a new entry filed under a chosen tree
 * node, and copies of the selected documents. Both work on the fixture's host and return the uid
 * of the document to select, which they also send out as a notification. A SelectionRequests
 * object made before the call collects those notifications.
 */
#include "Database/Assets/asset-url.h"
#include "Database/CoreData/context-helpers.h"
#include "Database/Schema/document-schema.h"
#include "Libs/Extensions/notification-names.h"
#include "Lists/document-creation-actions.h"
#include "TreeObjects/qk-tree-object.h"
#include "list-actions-test-support.h"

#include <gtest/gtest.h>

using namespace listtest;
using exporttest::DocumentSpec;
using exporttest::pdfOfPages;

namespace {

// The uids the actions ask the list to select.
class SelectionRequests
{
public:
    SelectionRequests()
    {
        // Listens to any sender, so an object should live no longer than the one action it is to
        // watch.
        m_token = platform::NotificationCenter::defaultCenter().addObserver(
            NotificationName::vqShouldSelectDocumentByUID, nullptr, {},
            [this](const platform::Notification &note) {
                uids.append(note.userInfo.value(NotificationName::objectKey).toString());
            });
    }
    // The callback captures this, so it has to be removed before the object goes.
    ~SelectionRequests() { platform::NotificationCenter::defaultCenter().removeObserver(m_token); }
    QStringList uids;

private:
    platform::NotificationCenter::ObserverToken m_token;
};

template<class Node>
std::shared_ptr<QKTreeObject> recordNode(const QString &uid)
{
    auto node = std::make_shared<Node>(QStringLiteral("node"));
    node->setUid(uid);
    node->editableTitle = true; // a record's node, not the "unassigned" one
    return node;
}

} // namespace

TEST(DocumentCreationActions, ANewEntryCarriesWhatItsNodeStandsForAndIsSelected)
{
    ListLibrary fixture;
    const QString category = fixture.insertRecord("CategorySchema", "Travel");
    const QString contact = fixture.insertRecord("ContactSchema", "Rail");
    const QString tag = fixture.insertRecord("TagSchema", "2026");
    // The contact's usual category comes with it.
    fixture.list({{"earlier", {{"contact", contact}, {"category", category}}}});

    struct Case
    {
        std::shared_ptr<QKTreeObject> node;
        std::optional<QString> category;
        std::optional<QString> contact;
        QStringList tags;
    };
    // The contact node yields two fields: its own contact and Travel, the category of the earlier
    // document with that contact. The tag node gives just its tag, and the plain node, which has
    // no uid set, gives nothing.
    const QList<Case> cases {
        {recordNode<QKCategoryTreeObject>(category), category, std::nullopt, {}},
        {recordNode<QKContactTreeObject>(contact), category, contact, {}},
        {recordNode<QKTagTreeObject>(tag), std::nullopt, std::nullopt, {tag}},
        {std::make_shared<QKTreeObject>(QStringLiteral("All")), std::nullopt, std::nullopt, {}},
    };
    for (const Case &c : cases) {
        // A new collector in each round, so exactly one uid is expected in it.
        SelectionRequests requests;
        const std::optional<QString> uid
            = QKDocumentCreationActions::newEntry(fixture.host, c.node);
        ASSERT_TRUE(uid);
        const auto document = fixture.document(*uid);
        ASSERT_TRUE(document);
        // No pending changes means the new entry has already been saved.
        EXPECT_FALSE(document->hasChanges());
        EXPECT_EQ(document->category(), c.category) << c.node->uid().toStdString();
        EXPECT_EQ(document->contact(), c.contact) << c.node->uid().toStdString();
        EXPECT_EQ(document->vqTagsUIDList(), c.tags) << c.node->uid().toStdString();
        EXPECT_FALSE(document->busy());
        EXPECT_TRUE(document->date());
        EXPECT_EQ(requests.uids, QStringList {*uid});
    }
}

TEST(DocumentCreationActions, DuplicatesAreUnconfirmedCopiesWithFilesOfTheirOwn)
{
    ListLibrary fixture;
    // The first document has one file, the second has another beside it and the third has none, so
    // copying is checked with and without files.
    const Documents docs
        = fixture.list({DocumentSpec("one", {{"confirmed", true}, {"name", "R-1"}}, pdfOfPages(1)),
                        DocumentSpec("two", {{"name", "R-2"}}, pdfOfPages(2), QByteArray("png")),
                        DocumentSpec("three", {{"confirmed", true}, {"name", "R-3"}})});
    fixture.select(docs);
    SelectionRequests requests;

    const std::optional<QString> last = QKDocumentCreationActions::duplicate(fixture.host);

    ASSERT_TRUE(last);
    // Three copies are made but one selection is asked for, that of the last.
    EXPECT_EQ(requests.uids, QStringList {*last});
    const std::optional<platform::Predicate> others = platform::Predicate::fromFormat(
        u"NOT (uid IN %@)", {QStringList {*docs[0]->uid(), *docs[1]->uid(), *docs[2]->uid()}});
    const auto copies = vqFetch(*fixture.library->mainContext(), "DocumentSchema", others);
    ASSERT_EQ(copies.size(), 3u);
    for (const auto &record : copies) {
        const auto copy = std::dynamic_pointer_cast<DocumentSchema>(record);
        // Names are unique among the originals and carried over to the copies, so they pair the
        // two.
        const auto original = std::find_if(
            docs.begin(), docs.end(), [&](const auto &d) { return d->name() == copy->name(); });
        ASSERT_NE(original, docs.end()) << copy->name().value_or("-").toStdString();
        EXPECT_FALSE(copy->confirmed());
        EXPECT_EQ(copy->title(), (*original)->title());
        EXPECT_NE(copy->uid(), (*original)->uid());
        const auto copyFile = assetInfoFromAssetUrl(copy->vqAsset());
        const auto originalFile = assetInfoFromAssetUrl((*original)->vqAsset());
        // Either both have a file or neither has; the lines below dereference both after testing
        // just the original's.
        ASSERT_EQ(bool(copyFile), bool(originalFile));
        if (originalFile) {
            // Equal checksum and bytes but a different url: the content is copied, not shared.
            EXPECT_EQ(copyFile->checksum, originalFile->checksum);
            EXPECT_NE(copy->vqAsset(), (*original)->vqAsset()); // a file of its own
            EXPECT_EQ(copy->vqAssetData(), (*original)->vqAssetData());
        }
        EXPECT_EQ(bool(copy->vqAssetOriginal()), bool((*original)->vqAssetOriginal()));
        // R-3 was the last of the selected documents, so its copy is the one returned.
        if (copy->name() == QStringLiteral("R-3")) {
            EXPECT_EQ(copy->uid(), last);
        }
    }
}

TEST(DocumentCreationActions, DuplicateWithNothingSelectedDoesNothing)
{
    ListLibrary fixture;
    fixture.list({{"one"}});
    SelectionRequests requests;
    // The library holds a document, so it is the empty selection that stops the action; it does
    // not stand for the whole list here.
    EXPECT_FALSE(QKDocumentCreationActions::duplicate(fixture.host));
    EXPECT_TRUE(requests.uids.isEmpty());
}
