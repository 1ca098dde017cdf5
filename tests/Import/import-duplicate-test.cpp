#include "Import/import-test-support.h"
#include "Import/qk-import-operation.h"
#include "Libs/Extensions/notification-names.h"
#include "Platform/Foundation/notification-center.h"
#include "Platform/Foundation/queued-call.h"
#include "support/log-capture.h"
#include "support/test-environment.h"

using namespace importtest;

namespace {

class ImportDuplicates : public LibraryFixture
{
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        pdf = QUrl::fromLocalFile(writeFile(files + QStringLiteral("/Receipt.pdf"),
                                            testenv::fixtureBytes(QStringLiteral("pdf/text.pdf"))));
        importAndWait({pdf}, nullptr);
        ASSERT_EQ(documents().size(), 1u);
        first = documents().front();
        token = platform::NotificationCenter::defaultCenter().addObserver(
            NotificationName::vqDidImportItem, nullptr, {},
            [this](const platform::Notification &) { ++importsPosted; });
    }
    void TearDown() override
    {
        platform::NotificationCenter::defaultCenter().removeObserver(token);
        LibraryFixture::TearDown();
    }

    // Updates the first document with its own file, which the library holds already.
    std::shared_ptr<QKImportSession> updateWithSameFile()
    {
        auto session = std::make_shared<QKImportSession>();
        module().addImport(std::optional<QUrl>(pdf), session, first->uid());
        waitForQueue();
        return session;
    }

    QUrl pdf;
    std::shared_ptr<DocumentSchema> first;
    int importsPosted = 0;
    platform::NotificationCenter::ObserverToken token;
};

TEST_F(ImportDuplicates, AFileDroppedAgainMarksTheDocumentAndTakesItOutOfTheArchive)
{
    first->setArchived(true);
    library->mainContext()->save();
    auto session = std::make_shared<QKImportSession>();
    session->setIsManualMode(true);
    importAndWait({pdf}, session);

    EXPECT_EQ(documents().size(), 1u);
    EXPECT_EQ(first->statusCode(), 333);
    EXPECT_FALSE(first->vqIsArchived());
    EXPECT_EQ(first->importGroupDate(), session->date());
    EXPECT_EQ(session->importCount(), 0);
    EXPECT_EQ(importsPosted, 0);
    EXPECT_TRUE(session->errorMessages().isEmpty());
}

// An item left out as a duplicate is named by its file in the user log, whoever started the
// batch, and the batch says at its end how many it left out.
TEST_F(ImportDuplicates, ALeftOutDuplicateIsNamedInTheUserLogAndTheBatchSaysSo)
{
    for (const bool watchedFolder : {false, true}) {
        SCOPED_TRACE(watchedFolder);
        LogCapture log;
        auto session = std::make_shared<QKImportSession>();
        if (watchedFolder) {
            const auto source = library->mainContext()->insertNewObject(u"SourceSchema");
            library->mainContext()->save();
            session->setSourceID(source->objectID());
        }
        importAndWait({pdf}, session);
        EXPECT_EQ(documents().size(), 1u);
        const QStringList told = log.messages(VqLogLevel_user);
        EXPECT_EQ(
            told.filter(QStringLiteral("\u201CReceipt.pdf\u201D is already in the library")).size(),
            1)
            << told.join(u'\n').toStdString();
        EXPECT_EQ(told.filter(QStringLiteral("Import finished: 0 imported, 1 already")).size(), 1)
            << told.join(u'\n').toStdString();
    }
}

TEST_F(ImportDuplicates, AWatchedFolderSkipsTheFileAndLeavesTheDocumentAlone)
{
    auto session = std::make_shared<QKImportSession>();
    const auto source = library->mainContext()->insertNewObject(u"SourceSchema");
    library->mainContext()->save();
    session->setSourceID(source->objectID());
    importAndWait({pdf}, session);
    EXPECT_EQ(documents().size(), 1u);
    EXPECT_FALSE(first->statusCode().value_or(0) == 333);
    EXPECT_EQ(session->importCount(), 0);
}

TEST_F(ImportDuplicates, DeclinedUpdateIsNeitherCountedNorPostedAndAcceptedOneIs)
{
    alerts->answerDefault = true; // "No", the default button
    const auto declined = updateWithSameFile();
    ASSERT_EQ(alerts->questions.size(), 1);
    EXPECT_EQ(declined->importCount(), 0);
    EXPECT_EQ(importsPosted, 0);
    EXPECT_FALSE(first->busy());

    alerts->answerDefault = false; // "Yes"
    const auto accepted = updateWithSameFile();
    EXPECT_EQ(alerts->questions.size(), 2);
    EXPECT_EQ(accepted->importCount(), 1);
    EXPECT_EQ(importsPosted, 1);
    EXPECT_EQ(documents().size(), 1u);
}

// The close waits for the import queue on the main thread, here from inside a block queued for
// the main thread (as a close after a failed opening runs). An operation that needs the main
// thread meanwhile (its duplicate question) must neither hold the close nor show its question:
// the close's wait serves the hand-over, and an ending library answers it at once.
TEST_F(ImportDuplicates, ACloseDuringTheDuplicateQuestionNeitherWaitsNorAsks)
{
    // The import thread, as it finds the duplicate, starts the close on the main thread and
    // waits until the library is closing: the step before the question then meets a library
    // that is ending, and the close's wait for the queue ends without running out.
    struct CloseBeforeTheQuestion : VqLogHandler
    {
        std::shared_ptr<QKFolvaraLibrary> library;
        std::atomic<bool> started = false;
        std::atomic<bool> closed = false;
        void log(VqLogLevel, const char *, const char *, int, const std::optional<QString> &,
                 const QString &message, const QVariant &) override
        {
            if (!message.endsWith(QStringLiteral(" is a duplicate, skipping import."))
                || started.exchange(true))
                return;
            platform::queueCall(QCoreApplication::instance(), [this] {
                library->close();
                closed = true;
            });
            (void)QTest::qWaitFor([&] { return library->libraryState() != LibraryState::ready; },
                                  60000);
        }
        void flush() override { }
    };
    const auto trigger = std::make_shared<CloseBeforeTheQuestion>();
    trigger->library = library;
    VqLogHub::shared().addHandler(trigger);
    LogCapture log;
    module().addImport(std::optional<QUrl>(pdf), std::make_shared<QKImportSession>(), first->uid());
    const bool closed = QTest::qWaitFor([&] { return trigger->closed.load(); }, 60000);
    VqLogHub::shared().removeHandler(trigger.get());
    ASSERT_TRUE(closed);
    EXPECT_TRUE(alerts->questions.isEmpty());
    EXPECT_FALSE(log.messages(VqLogLevel_warning)
                     .join(u'\n')
                     .contains(QStringLiteral("imports did not end in time")));
    trigger->library.reset();
    library.reset();
}

// A library that starts closing while an item is being imported ends the item with the
// cancellation text, which the batch reports (the operation itself was not cancelled).
TEST_F(ImportDuplicates, ALibraryClosingDuringTheImportReportsTheCancellation)
{
    alerts->answerDefault = false; // "Yes": go on with the update
    alerts->onQuestion = [&] { library->setLibraryState(LibraryState::closing); };
    const auto session = updateWithSameFile();
    EXPECT_EQ(session->errorMessages(),
              QStringList {QStringLiteral("Receipt.pdf: Operation was cancelled")});
    EXPECT_EQ(session->importCount(), 0);
    library->setLibraryState(LibraryState::ready);
}

} // namespace
