// Dragged and copied documents: which writer carries the set, and the promised PDFs each
// writer writes when a receiver asks for its file.
#include "Database/Assets/asset-store.h"
#include "Database/Pasteboard/document-drag-source.h"
#include "Database/Schema/settings-schema.h"
#include "Libs/Extensions/pasteboard-types.h"
#include "Libs/Extensions/read-only.h"
#include "Platform/Files/atomic-write.h"
#include "Platform/Files/file-io.h"
#include "Settings/Library/Token/qk-token.h"
#include "Settings/Library/Token/template-archive.h"
#include "pasteboard-test-support.h"
#include "support/log-capture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using pasteboardtest::PasteboardFixture;

namespace {

// Gives the tests three stored documents and the means to ask for one document's writer and to
// name a place where a receiver wants its file.
class PasteboardPromise : public PasteboardFixture
{
protected:
    void SetUp() override
    {
        // The base fixture opens the library, which the documents below are added to, so it has to
        // run first.
        PasteboardFixture::SetUp();
        documents3 = {addDocument(*library, QStringLiteral("Rent"), QStringLiteral("980"), 1),
                      addDocument(*library, QStringLiteral("Hosting"), QStringLiteral("11"), 2),
                      addDocument(*library, QStringLiteral("Train"), QStringLiteral("89"), 3)};
    }

    // Asks for the writer of a single document, with no set passed along. The expectation does not
    // stop the test, so a missing writer is reported here before the dereference.
    VqPasteboardFilePromiseProvider writerOf(const std::shared_ptr<DocumentSchema> &document)
    {
        auto made = PasteboardHelper::shared().writer(document, {}, library);
        EXPECT_TRUE(made);
        return *made;
    }

    // Joins a name to the fixture's files folder, the place that plays the receiver's side.
    QString destination(const QString &name) { return QDir(files).filePath(name); }

    // Index n belongs to the file pdf(n + 1): Rent has pdf(1), Train has pdf(3).
    std::vector<std::shared_ptr<DocumentSchema>> documents3;
};

// Wraps a plain token as a variant, so that it can stand in a template list beside ordinary text.
QVariant plain(const char *key)
{
    return QVariant::fromValue(
        QKToken::make(QKToken::Kind::plain, QStringLiteral("T"), QString::fromLatin1(key)));
}

} // namespace

TEST_F(PasteboardPromise, TheSetTravelsWithTheFirstSelectedRowOnly)
{
    const QRect row(0, 0, 400, 20);
    struct Case
    {
        const char *name;
        int row;
        QList<int> selected;
        std::optional<int> carried; // how many documents the writer's JSON holds
    };
    // In the third case the list starts with row 2, yet row 0 carries the set: the lowest selected
    // row counts, not the first entry. In the last case row 2 is outside the selection {0, 1}, so
    // it travels alone and its JSON holds one document.
    const QList<Case> cases {
        {"first of three selected", 0, {0, 1, 2}, 3},
        {"second of three selected", 1, {0, 1, 2}, std::nullopt},
        {"selection given out of order", 0, {2, 0, 1}, 3},
        {"unselected row beside a selection", 2, {0, 1}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto writer = vqPasteboardWriterForRow(c.row, documents3, c.selected, row, library);
        ASSERT_TRUE(writer);
        // A selected row that does not carry the set still gets a writer, and with it a promised
        // file, but no JSON.
        ASSERT_EQ(writer->userInfo()->r3.has_value(), c.carried.has_value());
        if (c.carried) {
            EXPECT_EQ(writer->propertyListForType(PasteboardType::vqFolvara3)
                          .toMap()
                          .value(QStringLiteral("items"))
                          .toList()
                          .size(),
                      *c.carried);
        }
    }
    // No writer results from a row just outside the three documents on either side, from a row
    // rectangle without width, or from a missing library.
    EXPECT_FALSE(vqPasteboardWriterForRow(-1, documents3, {}, row, library));
    EXPECT_FALSE(vqPasteboardWriterForRow(3, documents3, {}, row, library));
    EXPECT_FALSE(vqPasteboardWriterForRow(0, documents3, {}, QRect(0, 0, 0, 20), library));
    EXPECT_FALSE(vqPasteboardWriterForRow(0, documents3, {}, row, nullptr));
}

TEST_F(PasteboardPromise, ThePromisedFileComesFromTheStoredAssetAndReplacesAnOldOne)
{
    const auto writer = writerOf(documents3[0]);
    const QString name = PasteboardHelper::fileNameForPromise(writer);
    EXPECT_EQ(name, writer.userInfo()->fileName);
    EXPECT_TRUE(name.endsWith(QStringLiteral(".pdf")));
    const QString target = destination(name);
    // The receiver may already have a file of that name; its content must be gone afterwards.
    platform::writeFileAtomically(target, "old");
    // writePromise returns an error or nothing, so a false result here means that the file was
    // written.
    EXPECT_FALSE(PasteboardHelper::shared().writePromise(writer, QUrl::fromLocalFile(target)));
    EXPECT_EQ(platform::readFile(target), pasteboardtest::pdf(1));
    // Stored assets can be read-only, and the receiver's file must not take that over.
    EXPECT_TRUE(QFileInfo(target).isWritable());
}

TEST_F(PasteboardPromise, ErrorsNameTheMissingSource)
{
    // A provider without an item still has a name to offer, but writing its file ends with code
    // -1.
    const VqPasteboardFilePromiseProvider noItem(std::nullopt, library);
    EXPECT_EQ(PasteboardHelper::fileNameForPromise(noItem), QStringLiteral("Untitled"));
    const auto missing = PasteboardHelper::shared().writePromise(
        noItem, QUrl::fromLocalFile(destination(QStringLiteral("x.pdf"))));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->domain, QStringLiteral("PasteboardHelper"));
    EXPECT_EQ(missing->code, -1);
    EXPECT_EQ(missing->description, QStringLiteral("No pasteboard item data"));

    // This item has a name but neither a stored asset nor a temporary copy, which is a different
    // error: code -2.
    VqPasteboardItem bare;
    bare.fileName = QStringLiteral("bare.pdf");
    const VqPasteboardFilePromiseProvider noSource(bare, library);
    const auto none = PasteboardHelper::shared().writePromise(
        noSource, QUrl::fromLocalFile(destination(QStringLiteral("bare.pdf"))));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->code, -2);
    EXPECT_EQ(none->description, QStringLiteral("No data source available"));
    // The failed write must not leave an empty file behind.
    EXPECT_FALSE(QFileInfo::exists(destination(QStringLiteral("bare.pdf"))));
}

TEST_F(PasteboardPromise, AStoredFileThatFailsItsChecksumGivesWayToTheTemporaryCopy)
{
    const auto document = documents3[1];
    // The order matters: the copy has to be finished while the stored file is still good, and the
    // writer is made afterwards so that it can point at the copy.
    PasteboardHelper::shared().scheduleTemporaryAssetCopies({document}, library);
    waitForQueue();
    const auto writer = writerOf(document);
    ASSERT_TRUE(writer.userInfo()->tmpFileUrl);
    ASSERT_TRUE(QFileInfo::exists(writer.userInfo()->tmpFileUrl->toLocalFile()));

    // The stored file is damaged after the copy was made.
    const std::optional<QUrl> stored = assetFileUrl(library, document->vqAsset());
    ASSERT_TRUE(stored);
    // The stored file's write protection is lifted first so that it can be overwritten. Its name
    // stays as it was, so the content no longer matches its checksum.
    vqSetReadOnly(*stored, false);
    platform::writeFileAtomically(stored->toLocalFile(), "damaged");

    LogCapture log;
    const QString target = destination(writer.userInfo()->fileName);
    // The damaged asset is no error for the receiver, because the temporary copy steps in.
    EXPECT_FALSE(PasteboardHelper::shared().writePromise(writer, QUrl::fromLocalFile(target)));
    // One warning shows that the stored file was tried first and rejected; the info line further
    // down shows where the content came from instead.
    EXPECT_EQ(
        log.messages(VqLogLevel_warning)
            .filter(QStringLiteral("readAssetData: Checksum mismatch for ") + *document->vqAsset())
            .size(),
        1);
    EXPECT_EQ(platform::readFile(target), pasteboardtest::pdf(2));
    EXPECT_EQ(log.messages(VqLogLevel_info)
                  .filter(QStringLiteral("writePromiseTo: Successfully copied ")
                          + writer.userInfo()->fileName + QStringLiteral(" from cached file"))
                  .size(),
              1);
}

TEST_F(PasteboardPromise, ANameWithFoldersOffersItsLastPart)
{
    const auto moc = library->mainContext();
    // The export template has to be set before the writer is made, since the writer carries the
    // finished file name. For Train this template gives a path, "2024/Train", of which the last
    // part is offered.
    moc->performAndWait([&] {
        SettingsSchema::vqSingleton(*moc)->setSTemplateExport(vqFolvaraDataSerialize(
            QVariantList {QStringLiteral("2024"), QStringLiteral("/"), plain("title")}));
    });
    const auto writer = writerOf(documents3[2]);
    EXPECT_EQ(writer.userInfo()->fileName, QStringLiteral("Train.pdf"));
}

TEST_F(PasteboardPromise, AReceiverAskingForFilesGetsThemInTheLibrarysPrivateFolder)
{
    // One mime object for three writers; asking it for URLs gives one file per document, in the
    // same order.
    VqPasteboardMimeData data(PasteboardHelper::shared().writers(documents3, library));
    ASSERT_TRUE(data.hasUrls());
    const QList<QUrl> urls = data.urls();
    ASSERT_EQ(urls.size(), 3);
    const std::optional<QUrl> tmp = getTmpFolder(*library);
    ASSERT_TRUE(tmp);
    for (int i = 0; i < 3; ++i) {
        // The files lie below the library's temporary folder and hold the right documents: urls[0]
        // has pdf(1), urls[2] has pdf(3).
        EXPECT_TRUE(urls[i].toLocalFile().startsWith(tmp->toLocalFile()))
            << urls[i].toString().toStdString();
        EXPECT_EQ(platform::readFile(urls[i].toLocalFile()), pasteboardtest::pdf(i + 1));
    }
    // Masking with the two read bits leaves nothing when neither the group nor others may read the
    // folder.
    EXPECT_EQ(QFileInfo(tmp->toLocalFile()).permissions() & (QFile::ReadOther | QFile::ReadGroup),
              QFileDevice::Permissions());
    // Asked again, the same files; and none of them outlives the library.
    EXPECT_EQ(data.urls(), urls);
    // Closing removes the files while the mime object is still alive, so the URLs it handed out
    // point at nothing from here on.
    library->close();
    for (const QUrl &url : urls)
        EXPECT_FALSE(QFileInfo::exists(url.toLocalFile()));
    library.reset();
}
