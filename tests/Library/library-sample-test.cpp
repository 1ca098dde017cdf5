/*
 * Checks how a sample library gets its PDFs. Generating it leaves a file in the folder that lists
 * the PDFs still to be made; an opening works through that list and then deletes the file. The
 * tests therefore read the file's presence as work outstanding and its absence as work done, and
 * edit it between generating and opening to try unusual lists.
 */
#include "Database/Create/copy-test-library.h"
#include "Database/Create/sample-test-library.h"
#include "Database/Schema/document-schema.h"
#include "Library/library-test-support.h"
#include "Libs/Extensions/json-writer.h"
#include "support/service-override.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace copytest;
using namespace sampletest;

namespace {

// The documents of the open library that have a PDF as their file.
int documentsWithPdf(QKFolvaraLibrary &library)
{
    auto &moc = *library.mainContext();
    int withPdf = 0;
    for (const auto &object : vqFetch(moc, DocumentSchema::entityName.toString(), std::nullopt)) {
        const auto document = std::dynamic_pointer_cast<DocumentSchema>(object);
        moc.performAndWait([&] {
            const auto info = assetInfoFromAssetUrl(document->vqAsset());
            const auto data = document->vqAssetData();
            // The declared type alone is not enough: the data must exist and begin with the PDF
            // signature, so an asset with missing or wrong content isn't counted.
            if (info && info->type == u"application/pdf" && data && data->startsWith("%PDF"))
                ++withPdf;
        });
    }
    return withPdf;
}

// Opens the library, waits until its PDFs are done ("fake.json" gone) and counts the documents
// with a PDF; -1 when the library does not open or the file stays.
int renderedAtOpening(const QString &folder)
{
    libtest::Shell shell;
    const auto library = shell.openReady(folder);
    // The wait is skipped when the library did not open, and its failure also gives -1, which no
    // real count can equal.
    if (!library || !dbtest::waitOnMainThread([&] {
            return !QFile::exists(folder + QLatin1Char('/') + fakeFileName);
        }))
        return -1;
    return documentsWithPdf(*library);
}

} // namespace

TEST(LibrarySample, TheDialogsAnswerGeneratesInTheBackgroundWithItsCountAndOpensTheLibrary)
{
    const auto opener = std::make_shared<OpenRecorder>();
    testsupport::ServiceOverride<LibraryOpener> opening(libraryOpener(), opener);
    StateCreate state;
    state.setFakeCount(2);
    // A password without the encryption option must have no effect; the last check reads this from
    // the storage info.
    state.setPassword(QStringLiteral("typed, but encryption is off"));
    const QString folder = samplePlace();
    vqGenerateSampleLibraryAt(QUrl::fromLocalFile(folder), state);
    // Generation goes on after the call returns. The request to open the library is its last step,
    // so the files are checked only after it.
    ASSERT_TRUE(dbtest::waitOnMainThread([&] { return !opener->opened.isEmpty(); }));
    EXPECT_EQ(opener->opened, QList<QUrl> {QUrl::fromLocalFile(folder)});
    EXPECT_EQ(fakeFile(folder).value(QStringLiteral("pdf")).toList().size(), 2);
    EXPECT_FALSE(storageOf(folder)->readStorageInfoFile().encryption);
}

TEST(LibrarySample, OpeningRendersEveryDocumentsPdfAndAnEntryWithoutDocumentIsPassedOver)
{
    const QString folder = samplePlace();
    ASSERT_TRUE(generate(folder));
    // An entry that names no document.
    QVariantMap result = fakeFile(folder);
    QVariantList entries = result.value(QStringLiteral("pdf")).toList();
    // A copy of a real entry with only its id changed, so the missing document is the one thing
    // wrong with it. Put first, it has to be passed over before any real entry is reached.
    QVariantMap stray = entries.first().toMap();
    stray.insert(QStringLiteral("id"), QStringLiteral("nosuchdocument"));
    entries.prepend(stray);
    result.insert(QStringLiteral("pdf"), entries);
    QFile file(folder + QLatin1Char('/') + fakeFileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(vqJSONEncodePretty(result));
    // Closing writes the buffered text out before the opening reads the file.
    file.close();

    EXPECT_EQ(renderedAtOpening(folder), documentCount);
}

TEST(LibrarySample, ALibraryClosedBeforeItsPdfsExistGetsThemAtItsNextOpening)
{
    const QString folder = samplePlace();
    ASSERT_TRUE(generate(folder));
    {
        libtest::Shell shell;
        // Uses open, not openReady, because the library has to be closed before its first sync
        // lets the queue run.
        const auto library = shell.open(folder);
        ASSERT_TRUE(library);
        // The operations are queued; the queue waits for the first sync, which has not run.
        ASSERT_TRUE(dbtest::waitOnMainThread([&] { return library->importModule() != nullptr; }));
        library->close();
    }
    // The list outlives the early close, and from it the next opening knows what is still to be
    // made.
    EXPECT_TRUE(QFile::exists(folder + QLatin1Char('/') + fakeFileName));

    EXPECT_EQ(renderedAtOpening(folder), documentCount);
}

TEST(LibrarySample, AFileWithoutAListOfEntriesIsDeletedAtTheOpening)
{
    // In turn: text that doesn't parse, an object where the list belongs, and a list whose entries
    // are numbers instead of objects.
    for (const QByteArray &content :
         {QByteArrayLiteral("not json"), QByteArrayLiteral("{\"pdf\": {\"id\": \"x\"}}"),
          QByteArrayLiteral("{\"pdf\": [1, 2]}")}) {
        SCOPED_TRACE(content.toStdString());
        const QString folder = samplePlace();
        ASSERT_TRUE(generate(folder));
        QFile file(folder + QLatin1Char('/') + fakeFileName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();

        libtest::Shell shell;
        const auto library = shell.openReady(folder);
        ASSERT_TRUE(library);
        // Checked without waiting: the file must already be gone when openReady returns.
        EXPECT_FALSE(file.exists());
        EXPECT_EQ(documentsWithPdf(*library), 0);
    }
}
