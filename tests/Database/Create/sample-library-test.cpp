#include "Database/Create/copy-test-library.h"
#include "Database/Create/default-records.h"
#include "Database/Create/sample-library.h"
#include "Database/Create/state-create.h"
#include "Database/Schema/document-schema.h"
#include "Library/library-test-support.h"
#include "Libs/Extensions/json-reader.h"
#include "Libs/Extensions/json-writer.h"
#include "support/log-capture.h"
#include "support/service-override.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace copytest;

namespace {

constexpr int documentCount = 5;

QString samplePlace()
{
    return testenv::makeTempFolder(QStringLiteral("sample"))
        + QStringLiteral("/Sample.folvara-space");
}

bool generate(const QString &folder, const std::optional<QString> &password = std::nullopt)
{
    const StateCreate state;
    return generateFakeData(QUrl::fromLocalFile(folder), QStringLiteral("EUR"), {19, 7},
                            newLibraryDefaultRecords(state), documentCount, password);
}

QVariantMap fakeFile(const QString &folder)
{
    QFile file(folder + QLatin1Char('/') + fakeFileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return vqJSONParse(file.readAll()).toMap();
}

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
            if (info && info->type == u"application/pdf" && data && data->startsWith("%PDF"))
                ++withPdf;
        });
    }
    return withPdf;
}

} // namespace

TEST(SampleLibrary, TheFirstTransactionHoldsTheDefaultsThenTheScriptsRecordsAndTheFileStaysPlain)
{
    for (const std::optional<QString> &password :
         {std::optional<QString>(), std::optional<QString>(QStringLiteral("sample secret"))}) {
        SCOPED_TRACE(password ? "encrypted" : "plain");
        const QString folder = samplePlace();
        ASSERT_TRUE(generate(folder, password));

        const QVariantMap result = fakeFile(folder); // plain JSON in both cases
        const QVariantList items = result.value(QStringLiteral("items")).toList();
        EXPECT_EQ(result.value(QStringLiteral("pdf")).toList().size(), documentCount);

        const auto storage = storageOf(folder);
        const SyncInfoFile info = storage->readStorageInfoFile();
        EXPECT_EQ(info.encryption.has_value(), password.has_value());
        if (password) {
            ASSERT_TRUE(storage->tryUnlock(*password, *info.encryption));
        }
        const auto transactions = transactionsOf(*storage, storage->clientIds().value(0));
        ASSERT_EQ(transactions.size(), 1);
        const QVariantList lines = transactions.first().lines;
        ASSERT_EQ(lines.size(), 2 + items.size());
        EXPECT_EQ(lines.at(0).toMap().value(QStringLiteral("_type")).toString(), u"settings");
        EXPECT_EQ(lines.at(1).toMap().value(QStringLiteral("_type")).toString(), u"local");
        for (qsizetype n = 0; n < items.size(); ++n)
            EXPECT_EQ(lines.at(2 + n).toMap().value(QStringLiteral("_id")),
                      items.at(n).toMap().value(QStringLiteral("_id")));
    }
}

TEST(SampleLibrary, TheDialogsAnswerGeneratesInTheBackgroundWithItsCountAndOpensTheLibrary)
{
    const auto opener = std::make_shared<OpenRecorder>();
    testsupport::ServiceOverride<LibraryOpener> opening(libraryOpener(), opener);
    StateCreate state;
    state.setFakeCount(2);
    state.setPassword(QStringLiteral("typed, but encryption is off"));
    const QString folder = samplePlace();
    vqGenerateSampleLibraryAt(QUrl::fromLocalFile(folder), state);
    ASSERT_TRUE(dbtest::waitOnMainThread([&] { return !opener->opened.isEmpty(); }));
    EXPECT_EQ(opener->opened, QList<QUrl> {QUrl::fromLocalFile(folder)});
    EXPECT_EQ(fakeFile(folder).value(QStringLiteral("pdf")).toList().size(), 2);
    EXPECT_FALSE(storageOf(folder)->readStorageInfoFile().encryption);
}

TEST(SampleLibrary, AFailedGenerationLeavesNothingAndIsLogged)
{
    const QString blocked
        = testenv::makeTempFolder(QStringLiteral("blocked")) + QStringLiteral("/file");
    QFile(blocked).open(QIODevice::WriteOnly);
    LogCapture log;
    EXPECT_FALSE(generate(blocked + QStringLiteral("/Sample")));
    EXPECT_FALSE(QFile::exists(blocked + QStringLiteral("/Sample")));
    const QStringList errors = log.messages(VqLogLevel_error);
    EXPECT_TRUE(std::any_of(errors.cbegin(), errors.cend(), [](const QString &line) {
        return line.startsWith(QStringLiteral("Error writing changes: "));
    }));
}

TEST(SampleLibrary, OpeningRendersEveryDocumentsPdfAndAnEntryWithoutDocumentIsPassedOver)
{
    const QString folder = samplePlace();
    ASSERT_TRUE(generate(folder));
    // An entry that names no document.
    QVariantMap result = fakeFile(folder);
    QVariantList entries = result.value(QStringLiteral("pdf")).toList();
    QVariantMap stray = entries.first().toMap();
    stray.insert(QStringLiteral("id"), QStringLiteral("nosuchdocument"));
    entries.prepend(stray);
    result.insert(QStringLiteral("pdf"), entries);
    QFile file(folder + QLatin1Char('/') + fakeFileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(vqJSONEncodePretty(result));
    file.close();

    libtest::Shell shell;
    const auto library = shell.openReady(folder);
    ASSERT_TRUE(library);
    ASSERT_TRUE(dbtest::waitOnMainThread(
        [&] { return !QFile::exists(folder + QLatin1Char('/') + fakeFileName); }));
    EXPECT_EQ(documentsWithPdf(*library), documentCount);
}

TEST(SampleLibrary, ALibraryClosedBeforeItsPdfsExistGetsThemAtItsNextOpening)
{
    const QString folder = samplePlace();
    ASSERT_TRUE(generate(folder));
    {
        libtest::Shell shell;
        const auto library = shell.open(folder);
        ASSERT_TRUE(library);
        // The operations are queued; the queue waits for the first sync, which never ends.
        ASSERT_TRUE(dbtest::waitOnMainThread([&] { return library->importModule() != nullptr; }));
        library->close();
    }
    EXPECT_TRUE(QFile::exists(folder + QLatin1Char('/') + fakeFileName));

    libtest::Shell shell;
    const auto library = shell.openReady(folder);
    ASSERT_TRUE(library);
    ASSERT_TRUE(dbtest::waitOnMainThread(
        [&] { return !QFile::exists(folder + QLatin1Char('/') + fakeFileName); }));
    EXPECT_EQ(documentsWithPdf(*library), documentCount);
}

TEST(SampleLibrary, AFileWithoutAListOfEntriesIsDeletedAtTheOpening)
{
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
        EXPECT_FALSE(file.exists());
        EXPECT_EQ(documentsWithPdf(*library), 0);
    }
}
