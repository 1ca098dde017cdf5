// Documents copied out of one library and pasted into another, through the system clipboard.
#include "Database/Assets/asset-store.h"
#include "Libs/Extensions/json-reader.h"
#include "Libs/Extensions/pasteboard-types.h"
#include "pasteboard-test-support.h"

#include <QClipboard>
#include <QGuiApplication>

using pasteboardtest::PasteboardFixture;

namespace {

// Adds a second library to the fixture's own one, so that a test can copy from the first and paste
// into the other. Both are open at the same time, and the clipboard is the link between them.
class PasteboardCopy : public PasteboardFixture
{
protected:
    void TearDown() override
    {
        // The clipboard belongs to the whole process. Without clearing it, the documents copied
        // here would still be on it when the next test starts.
        QGuiApplication::clipboard()->clear();
        // Null in the tests that never called openSecondLibrary.
        if (second)
            second->close();
        second.reset();
        PasteboardFixture::TearDown();
    }

    // Writes a fresh library with EUR as its currency to its own temporary folder, then opens it
    // through the fixture's shell. The result is also kept in the member, which is how TearDown
    // finds it; callers check it for null.
    std::shared_ptr<QKFolvaraLibrary> openSecondLibrary()
    {
        const QString other = testenv::makeTempFolder(QStringLiteral("lib2"))
            + QStringLiteral("/Home.folvara-space");
        StateCreate state;
        state.setCurrency(QStringLiteral("EUR"));
        vqWriteNewLibrary(QUrl::fromLocalFile(other), newLibraryDefaultRecords(state),
                          std::nullopt);
        second = shell.openReady(other);
        return second;
    }

    // Adds three documents to the fixture's library. The last argument differs for each, so their
    // files differ too and a mixed-up file would show in a comparison. The tests below rely on
    // this order and on the amounts, for example 11.11 at index 1.
    std::vector<std::shared_ptr<DocumentSchema>> threeDocuments()
    {
        return {addDocument(*library, QStringLiteral("Rent"), QStringLiteral("980"), 1),
                addDocument(*library, QStringLiteral("Hosting"), QStringLiteral("11.11"), 2),
                addDocument(*library, QStringLiteral("Train"), QStringLiteral("89.5"), 3)};
    }

    std::shared_ptr<QKFolvaraLibrary> second;
};

// Parses the newest format's bytes back into a map, so that a comparison does not depend on how
// the JSON text is laid out.
QVariantMap ownEnvelope(const QMimeData *data)
{
    return vqJSONParse(data->data(PasteboardType::vqFolvara3)).toMap();
}

} // namespace

TEST_F(PasteboardCopy, DocumentsPastedIntoAnotherLibraryArriveEqualWithTheirFiles)
{
    const auto copied = threeDocuments();
    PasteboardHelper::shared().writeDocuments(copied, QGuiApplication::clipboard(), library);
    waitForQueue(); // the temporary copies that the pasted form points at

    const std::shared_ptr<QKFolvaraLibrary> target = openSecondLibrary();
    ASSERT_TRUE(target);
    const QMimeData *pasted = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(pasted);
    EXPECT_TRUE(PasteboardHelper::containsSupportedType(pasted));
    EXPECT_TRUE(PasteboardHelper::shared().read(pasted, target));
    // Waiting this way keeps the event loop turning while the imports run. The limit of 60000 ms
    // is for slow machines; the wait ends as soon as the target's queue is empty.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return target->importModule()->importQueue().operationCount() == 0; }, 60000));
    // An empty queue says that the operations are done, not that events they posted were
    // delivered. A short further turn of the event loop lets those run before the records are
    // read.
    QTest::qWait(50);

    // The lookup in the target uses the uid of the original, so a document that arrived under a
    // new uid would fail here even with equal values.
    for (const auto &original : copied) {
        const auto arrived
            = vqGetRecord<DocumentSchema>(target->mainContext().get(), original->uid());
        ASSERT_TRUE(arrived) << original->title()->toStdString();
        EXPECT_EQ(arrived->title(), original->title());
        EXPECT_EQ(arrived->gross(), original->gross());
        EXPECT_EQ(arrived->currencyCode(), original->currencyCode());
        ASSERT_TRUE(arrived->vqAsset());
        // Each side is read through its own library, so this compares the contents of two stored
        // files and not just their names.
        EXPECT_EQ(vqAssetDataForUrl(*target, *arrived->vqAsset()),
                  vqAssetDataForUrl(*library, *original->vqAsset()));
    }
}

TEST_F(PasteboardCopy, PastingIntoTheWritingLibraryImportsNothing)
{
    PasteboardHelper::shared().writeDocuments(threeDocuments(), QGuiApplication::clipboard(),
                                              library);
    waitForQueue();
    // Held before the read, so an import queued by mistake would stay in the queue and be counted
    // instead of finishing unseen.
    holdImports();
    // The paste still counts as taken, although it queues nothing.
    EXPECT_TRUE(PasteboardHelper::shared().read(QGuiApplication::clipboard()->mimeData(), library));
    EXPECT_EQ(module().importQueue().operationCount(), 0);
    QTest::qWait(20);
    // Nothing new to show either.
    EXPECT_TRUE(selectedNodes.isEmpty());
    // Still the three originals, without duplicates.
    EXPECT_EQ(documents().size(), 3u);
}

TEST_F(PasteboardCopy, OnlyTheFirstWriterCarriesTheSetInThreeGenerations)
{
    const auto copied = threeDocuments();
    const auto writers = PasteboardHelper::shared().writers(copied, library);
    ASSERT_EQ(writers.size(), 3u);
    // r1, r2 and r3 hold the set in the three formats, oldest to newest. The first writer has all
    // of them and the others have none, so a receiver that goes through all writers meets the set
    // once.
    ASSERT_TRUE(writers[0].userInfo()->r1 && writers[0].userInfo()->r2
                && writers[0].userInfo()->r3);
    for (std::size_t i = 1; i < writers.size(); ++i) {
        EXPECT_FALSE(writers[i].userInfo()->r1 || writers[i].userInfo()->r2
                     || writers[i].userInfo()->r3);
        // The older generations without bytes yield nothing, not an empty object.
        EXPECT_FALSE(writers[i].propertyListForType(PasteboardType::vqFolvara).isValid());
        EXPECT_FALSE(writers[i].propertyListForType(PasteboardType::vqFolvara2).isValid());
    }

    // The envelope's id is that of the writing library, while the ids inside items are those of
    // the documents, in the order they were copied.
    const QVariantMap r3 = writers[0].propertyListForType(PasteboardType::vqFolvara3).toMap();
    EXPECT_EQ(r3.value(QStringLiteral("id")).toString(), library->uid());
    EXPECT_EQ(r3.value(QStringLiteral("type")).toString(), QStringLiteral("folvara"));
    EXPECT_EQ(r3.value(QStringLiteral("apiVersion")).toString(), QStringLiteral("1.0"));
    const QVariantList items = r3.value(QStringLiteral("items")).toList();
    ASSERT_EQ(items.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(items[i].toMap().value(QStringLiteral("id")).toString(), *copied[i]->uid());

    // The second generation names the document's id "uuid" and puts the amounts one level deeper,
    // under "original". Index 1 is the Hosting document, whose gross travels as the text "11.11".
    const QVariantMap r2 = writers[0].propertyListForType(PasteboardType::vqFolvara2).toMap();
    EXPECT_EQ(r2.value(QStringLiteral("version")).toInt(), 2);
    const QVariantMap second = r2.value(QStringLiteral("items")).toList().at(1).toMap();
    EXPECT_EQ(second.value(QStringLiteral("uuid")).toString(), *copied[1]->uid());
    EXPECT_EQ(second.value(QStringLiteral("amounts"))
                  .toMap()
                  .value(QStringLiteral("original"))
                  .toMap()
                  .value(QStringLiteral("gross"))
                  .toString(),
              QStringLiteral("11.11"));
    // The file's place inside the library, as the first generations name it.
    EXPECT_TRUE(second.value(QStringLiteral("url"))
                    .toString()
                    .startsWith(QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded)));

    // The first generation has "gross" directly under "documentAmounts". Index 0 is the Rent
    // document with 980.
    const QVariantMap r1 = writers[0].propertyListForType(PasteboardType::vqFolvara).toMap();
    const QVariantMap first = r1.value(QStringLiteral("items")).toList().at(0).toMap();
    EXPECT_EQ(first.value(QStringLiteral("documentAmounts"))
                  .toMap()
                  .value(QStringLiteral("gross"))
                  .toString(),
              QStringLiteral("980"));
    EXPECT_EQ(first.value(QStringLiteral("note")).toString(), QString()); // no notes: empty text

    // One pasteboard for the set: the newest JSON as written, the older ones too.
    VqPasteboardMimeData data(writers);
    EXPECT_EQ(ownEnvelope(&data), r3);
    EXPECT_TRUE(data.hasFormat(PasteboardType::vqFolvara2));
    EXPECT_TRUE(data.hasFormat(PasteboardType::vqFolvara));
}

TEST_F(PasteboardCopy, CopyingNothingLeavesAnEmptyPasteboard)
{
    // Puts something on the clipboard first, so that the empty result below proves that copying an
    // empty set replaces the old content.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    PasteboardHelper::shared().writeDocuments({}, QGuiApplication::clipboard(), library);
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->formats().isEmpty());
    EXPECT_FALSE(PasteboardHelper::containsSupportedType(QGuiApplication::clipboard()->mimeData()));
}
