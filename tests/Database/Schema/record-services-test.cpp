// The records reach the layers above them only through installed services: what each call
// hands over, and what a record does when nothing is installed (a headless tool, a test).
#include "Database/CoreData/app-workspace.h"
#include "Database/CoreData/context-helpers.h"
#include "Database/Schema/document-display-formats.h"
#include "Database/Schema/document-schema.h"
#include "Database/Schema/exchange-rate-updater.h"
#include "Database/Schema/file-name-template.h"
#include "Database/Schema/settings-schema.h"
#include "support/decimal-literal.h"
#include "support/library-database.h"
#include "support/service-override.h"

#include <gtest/gtest.h>

namespace {

using testsupport::dec;
using testsupport::ServiceOverride;

// Keeps the uid of each document it is asked about, so a test can check how often the record
// called and for which document. It converts nothing, so the amounts stay as the test set them.
struct RecordingUpdater final : ExchangeRateUpdater
{
    void asyncUpdateExchangeRateForDocument(DocumentSchema &document) override
    {
        // A document without a uid is noted as an empty string, so the call still counts.
        asked.push_back(document.uid().value_or(QString()));
    }
    QStringList asked;
};

// The prefixes mark text that came through this service: 12.5 reads "amount 12.5", which the
// record could not have produced alone. A missing value gives a null string.
struct MarkingFormats final : DocumentDisplayFormats
{
    QString amountText(const std::optional<platform::Decimal> &amount) const override
    {
        return amount ? QStringLiteral("amount ") + amount->toString() : QString();
    }
    QString shortDateText(const std::optional<QDateTime> &date) const override
    {
        return date ? QStringLiteral("day ") + date->date().toString(Qt::ISODate) : QString();
    }
};

// Returns whatever the test put into answer and keeps what it was given. filePath is const, so the
// fields it writes have to be mutable.
struct EchoTemplate final : FileNameTemplate
{
    std::optional<QString> filePath(const QVariant &object,
                                    const std::optional<QString> &archivedTemplate) const override
    {
        seenTemplate = archivedTemplate;
        sawDocument = object.isValid();
        return answer;
    }
    std::optional<QString> answer;
    mutable std::optional<QString> seenTemplate;
    mutable bool sawDocument = false;
};

class RecordServices : public ::testing::Test
{
protected:
    RecordServices()
    {
        // The document below is in USD, so it is foreign to this default currency; the updater
        // tests depend on the two being different.
        workspace->setDefaultCurrency(QStringLiteral("EUR"));
        vqSetWorkspace(*db.main(), workspace);
        SettingsSchema::vqSingleton(*db.main());
        document = std::dynamic_pointer_cast<DocumentSchema>(
            db.insert(DocumentSchema::entityName.toString(), QStringLiteral("doc")));
        // The document is filled through the plain setters and left unsaved. Tests that need an
        // already saved record must save it themselves.
        document->setCurrencyCode(QStringLiteral("USD"));
        document->setGross(dec("12.5"));
        document->setDate(QDateTime(QDate(2025, 3, 9), QTime(12, 0)));
    }

    // Declared first and so destroyed last, after the document and the workspace.
    dbtest::LibraryDatabase db;
    std::shared_ptr<AppWorkspace> workspace = std::make_shared<AppWorkspace>();
    std::shared_ptr<DocumentSchema> document;
};

} // namespace

TEST_F(RecordServices, AChangedForeignAmountAsksTheInstalledUpdaterOnce)
{
    const auto updater = std::make_shared<RecordingUpdater>();
    const ServiceOverride<ExchangeRateUpdater> installed(exchangeRateUpdater(), updater);
    document->setVqGross(dec("13")); // newly inserted: nothing to convert yet
    EXPECT_TRUE(updater->asked.isEmpty());
    // The save ends the newly inserted state. From here on the same setter does ask the updater.
    ASSERT_TRUE(vqSaveAndHandleError(*db.main()));

    document->setVqGross(dec("14"));
    // Exactly one entry: the change to 13 before the save left none, and the change to 14 must not
    // ask twice.
    EXPECT_EQ(updater->asked, QStringList {QStringLiteral("doc")});
}

TEST_F(RecordServices, WithoutAnUpdaterAForeignAmountStaysAsEntered)
{
    // Installed explicitly as null, so the result does not depend on what was set up before.
    const ServiceOverride<ExchangeRateUpdater> none(exchangeRateUpdater(), nullptr);
    ASSERT_TRUE(vqSaveAndHandleError(*db.main()));
    document->setVqGross(dec("14"));
    // USD and CHF both differ from the default EUR, so the document is foreign before and after.
    document->setVqCurrencyCode(QStringLiteral("CHF"));
    EXPECT_EQ(document->gross(), dec("14"));
    EXPECT_EQ(document->currencyCode(), QStringLiteral("CHF"));
    EXPECT_EQ(document->exchangeRate(), std::nullopt);
}

TEST_F(RecordServices, DisplayTextsComeFromTheInstalledFormatsOrAreNothing)
{
    {
        // The inner braces end this override before the null one is installed, so the two never
        // overlap.
        const ServiceOverride<DocumentDisplayFormats> installed(documentDisplayFormats(),
                                                                std::make_shared<MarkingFormats>());
        EXPECT_EQ(document->grossString(), QStringLiteral("amount 12.5"));
        EXPECT_EQ(document->dateString(), QStringLiteral("day 2025-03-09"));
    }
    const ServiceOverride<DocumentDisplayFormats> none(documentDisplayFormats(), nullptr);
    EXPECT_EQ(document->grossString(), std::nullopt);
    EXPECT_EQ(document->dateString(), std::nullopt);
    // Compares equal to an empty string, where the two texts above are nullopt.
    EXPECT_EQ(document->grossWithCurrencyString(), QString());
    // What needs no formatting stays.
    EXPECT_EQ(document->currencyString(), QStringLiteral("USD"));
}

TEST_F(RecordServices, TheFileNameTemplateGetsTheLibrarysTextAndFallsBackWithoutOne)
{
    SettingsSchema::vqSingleton(*db.main())->setSTemplateExport(QStringLiteral("archived"));
    const auto expansion = std::make_shared<EchoTemplate>();
    {
        const ServiceOverride<FileNameTemplate> installed(fileNameTemplate(), expansion);
        expansion->answer = QStringLiteral("2025/Invoice.PDF");
        // The extension goes whatever its case, while the folder part stays.
        EXPECT_EQ(document->promisedFileNameTorso(), QStringLiteral("2025/Invoice"));
        EXPECT_EQ(expansion->seenTemplate, QStringLiteral("archived"));
        EXPECT_TRUE(expansion->sawDocument);
        // An installed service that has no answer leads to the same fallback name as no service at
        // all.
        expansion->answer = std::nullopt;
        EXPECT_EQ(document->promisedFileNameTorso(), QStringLiteral("folvara-export"));
    }
    const ServiceOverride<FileNameTemplate> none(fileNameTemplate(), nullptr);
    // promisedFileName carries the extension that the torso leaves out.
    EXPECT_EQ(document->promisedFileName(), QStringLiteral("folvara-export.pdf"));
}
