#include "Database/Assets/asset-store.h"
#include "Import/import-test-support.h"
#include "support/http-test-server.h"
#include "support/test-environment.h"

#include <QFile>

using namespace importtest;

namespace {

class ImportSources : public LibraryFixture
{
};

// Remote addresses ending in ".pdf" are read as PDF bytes; an error page is not the document.
TEST_F(ImportSources, RemotePDFsAreReadAndErrorPagesAreNotStored)
{
    HttpTestServer server;
    server.setAnswer(
        QStringLiteral("/bills/march.pdf"),
        {200, testenv::fixtureBytes(QStringLiteral("pdf/text.pdf")), false, "application/pdf"});
    server.setAnswer(QStringLiteral("/bills/gone.pdf"),
                     {404, "<html>not here</html>", false, "text/html"});
    auto session = std::make_shared<QKImportSession>();
    importAndWait({server.url(QStringLiteral("/bills/march.pdf")),
                   server.url(QStringLiteral("/bills/gone.pdf"))},
                  session);

    EXPECT_EQ(session->importCount(), 1);
    EXPECT_EQ(session->errorMessages(),
              QStringList {QStringLiteral("gone.pdf: File has no content")});
    ASSERT_EQ(documents().size(), 1u);
    const auto march = documents().front();
    EXPECT_EQ(march->title(), QStringLiteral("march.pdf"));
    EXPECT_EQ(march->urlString(), server.url(QStringLiteral("/bills/march.pdf")).toString());
    EXPECT_TRUE(march->asset()->contains(QStringLiteral("/unnamed.pdf?")));
    EXPECT_FALSE(march->assetOriginal());
}

// A batch that moves its sources away does so only for the files whose copy the library
// stored and saved, a moment after their import.
TEST_F(ImportSources, DeleteAfterImportMovesOnlyImportedSourcesToTheTrash)
{
    const QString imported = writeFile(files + QStringLiteral("/in/Receipt.pdf"),
                                       testenv::fixtureBytes(QStringLiteral("pdf/text.pdf")));
    const QString failed = writeFile(files + QStringLiteral("/in/Broken.pdf"), "not a PDF");
    auto session = std::make_shared<QKImportSession>();
    session->setDeleteAfterImport(true);
    importAndWait({QUrl::fromLocalFile(imported), QUrl::fromLocalFile(failed)}, session);

    EXPECT_EQ(session->importCount(), 1);
    EXPECT_TRUE(QFile::exists(imported)); // not at once
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(imported); }, 10000));
    EXPECT_TRUE(QFile::exists(failed));
    // The library's copy is what remains.
    ASSERT_EQ(documents().size(), 1u);
    EXPECT_TRUE(vqAssetDataForUrl(*library, *documents().front()->asset()));
}

// A file imported into an existing document replaces its file and text but none of its values,
// and a failed one leaves the document as it was, not busy.
TEST_F(ImportSources, UpdatingADocumentKeepsItsValuesAndSurvivesAFailure)
{
    const QByteArray pdf = testenv::fixtureBytes(QStringLiteral("pdf/text.pdf"));
    importAndWait({QUrl::fromLocalFile(writeFile(files + QStringLiteral("/First.pdf"), pdf))},
                  nullptr);
    ASSERT_EQ(documents().size(), 1u);
    const auto document = documents().front();
    document->setTitle(QStringLiteral("Kept title"));
    library->mainContext()->save();
    const std::optional<QString> firstAsset = document->asset();

    QByteArray other = pdf;
    other.append("\n% a later scan of the same bill\n");
    auto session = std::make_shared<QKImportSession>();
    module().addImport(std::optional<QUrl>(QUrl::fromLocalFile(
                           writeFile(files + QStringLiteral("/Second.pdf"), other))),
                       session, document->uid());
    waitForQueue();
    EXPECT_EQ(session->importCount(), 1);
    EXPECT_FALSE(session->selectAfterImport());
    ASSERT_EQ(documents().size(), 1u);
    EXPECT_EQ(document->title(), QStringLiteral("Kept title"));
    EXPECT_NE(document->asset(), firstAsset);
    EXPECT_TRUE(document->asset()->contains(QStringLiteral("/Second.pdf?")));
    EXPECT_FALSE(document->busy());

    auto failing = std::make_shared<QKImportSession>();
    module().addImport(std::optional<QUrl>(QUrl::fromLocalFile(
                           writeFile(files + QStringLiteral("/Third.pdf"), "broken"))),
                       failing, document->uid());
    waitForQueue();
    EXPECT_EQ(failing->errorMessages(),
              QStringList {QStringLiteral("Kept title: The file is damaged and cannot be read")});
    ASSERT_EQ(documents().size(), 1u);
    EXPECT_FALSE(document->busy());
    EXPECT_TRUE(document->asset()->contains(QStringLiteral("/Second.pdf?")));
}

} // namespace
