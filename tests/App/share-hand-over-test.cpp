// A share from start to end: folvara-share packs a file, starts the folvara beside it, which
// hands the package to the running application (this process), which imports the file with the
// note of the share as its notes.
#include "App/single-instance.h"
#include "Database/CoreData/context-helpers.h"
#include "Database/CoreData/fetch-records.h"
#include "Database/Schema/document-schema.h"
#include "Platform/Foundation/operation-queue.h"
#include "Platform/Store/managed-object-context.h"
#include "app-test-support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <gtest/gtest.h>

using apptest::AppFixture;

namespace {

class ShareHandOver : public ::testing::Test, public AppFixture
{
};

} // namespace

TEST_F(ShareHandOver, TheApplicationImportsTheSharedFileWithTheNote)
{
    setAppImportHooks(nullptr); // the import module's own entry points
    delegate->openFiles({library(QStringLiteral("Office"))});
    ASSERT_TRUE(waitForReady(QStringLiteral("Office")));
    SingleInstance instance;
    ASSERT_TRUE(instance.listen());
    QSignalSpy received(&instance, &SingleInstance::argumentsReceived);

    // The share program looks for the application beside itself.
    const QString bin = testenv::makeTempFolder(QStringLiteral("bin"));
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(FOLVARA_SHARE_PATH), bin + QStringLiteral("/folvara-share")));
    ASSERT_TRUE(
        QFile::link(QStringLiteral(FOLVARA_PROGRAM_PATH), bin + QStringLiteral("/folvara")));
    const QString shared
        = file(QStringLiteral("hotel.pdf"), testenv::fixtureBytes(QStringLiteral("pdf/text.pdf")));

    QProcess share;
    share.start(bin + QStringLiteral("/folvara-share"),
                {QStringLiteral("--post"), QStringLiteral("--note"), QStringLiteral("Trip to Bern"),
                 shared});
    ASSERT_TRUE(share.waitForFinished(30000));
    EXPECT_EQ(share.exitCode(), 0) << share.readAllStandardError().constData();
    ASSERT_TRUE(received.wait(30000));
    delegate->openArguments(received.at(0).at(0).toStringList(), received.at(0).at(1).toString());

    const auto library = current();
    ASSERT_TRUE(dbtest::waitOnMainThread([&] {
        return vqCount(*library->mainContext(), QStringLiteral("DocumentSchema"), std::nullopt) == 1
            && library->importQueue()->operationCount() == 0;
    }));
    const auto documents = vqFetchRecords<DocumentSchema>(*library->mainContext(), std::nullopt);
    ASSERT_EQ(documents.size(), 1);
    EXPECT_EQ(documents.front()->notes(), QStringLiteral("Trip to Bern"));
    EXPECT_EQ(documents.front()->vqAssetData(),
              testenv::fixtureBytes(QStringLiteral("pdf/text.pdf")));
}
