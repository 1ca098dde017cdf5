/*
 * Checks the export settings logic without widgets, on a database in a temporary folder. A reset
 * method obtains the settings record through a callable given to QKSettingsExport and writes a
 * serialized default template into it. The tests unserialize that value and compare the texts of
 * its elements. The record is changed in its context only, so saving is left to whoever owns the
 * context.
 */
#include "Database/CoreData/core-data-stack.h"
#include "Database/Schema/settings-schema.h"
#include "Platform/Foundation/bundle.h"
#include "Platform/Store/persistent-store-coordinator.h"
#include "Platform/Store/persistent-store.h"
#include "Settings/Library/Token/default-templates.h"
#include "Settings/Library/Token/template-archive.h"
#include "Settings/Library/Token/token-test-support.h"
#include "Settings/Library/settings-export.h"
#include "support/test-environment.h"

using namespace tokentest;

namespace {

// A library database with its settings record, as the settings pages see it.
class SettingsExportTest : public ::testing::Test
{
protected:
    // The page receives a callable and not the record, so it asks for the settings when it needs
    // them. Members are initialized in declaration order, which the list relies on: the context
    // exists before its settings record, and the record before the page.
    SettingsExportTest()
        : moc(vqSetupCoreDataStack(
            QUrl::fromLocalFile(testenv::makeTempFolder() + QStringLiteral("/database-18.sqlite")),
            platform::Bundle::mainBundle(), nullptr)),
          settings(SettingsSchema::vqSingleton(*moc)), page([this] { return settings; })
    { }
    ~SettingsExportTest() override
    {
        // The record is released before the stores are detached from the coordinator, so the
        // fixture holds no record whose store is gone.
        settings.reset();
        const auto coordinator = moc->persistentStoreCoordinator();
        for (const auto &store : coordinator->persistentStores())
            coordinator->removePersistentStore(store);
    }

    QStringList stored(std::optional<QString> (SettingsSchema::*getter)() const) const
    {
        return elementTexts(vqFolvaraDataUnserialize(((*settings).*getter)()));
    }

    std::shared_ptr<platform::ManagedObjectContext> moc;
    std::shared_ptr<SettingsSchema> settings;
    QKSettingsExport page;
};

const QString title = QStringLiteral("QKToken(Title|title|<none>)");

} // namespace

TEST_F(SettingsExportTest, EachResetWritesItsDefaultTemplate)
{
    // Each row joins a reset method to the getter of the property it has to fill, so a reset that
    // writes to the wrong property fails its row.
    const struct
    {
        void (QKSettingsExport::*reset)() const;
        std::optional<QString> (SettingsSchema::*getter)() const;
        QStringList expected;
    } cases[] = {
        {&QKSettingsExport::doResetFileTemplate,
         &SettingsSchema::sTemplateExport,
         {QStringLiteral("QKTokenDate(Date|date|iso)"), QStringLiteral("-"),
          QStringLiteral("QKToken(Contact|contact|<none>)"), QStringLiteral("-"),
          QStringLiteral("QKTokenUID(Unique ID|uid|short)")}},
        {&QKSettingsExport::doResetTopLeftCorner,
         &SettingsSchema::sTemplatePDFTopLeft,
         {QStringLiteral("QKToken(Reference|name|<none>)")}},
        {&QKSettingsExport::doResetTopRightCorner,
         &SettingsSchema::sTemplatePDFTopRight,
         {QStringLiteral("QKTokenDate(Date|date|iso)")}},
        {&QKSettingsExport::doResetBottomLeftCorner,
         &SettingsSchema::sTemplatePDFBottomLeft,
         {title}},
        {&QKSettingsExport::doResetBottomRightCorner,
         &SettingsSchema::sTemplatePDFBottomRight,
         {QStringLiteral("QKTokenAmount(Amount|gross|<none>)")}},
        {&QKSettingsExport::doResetReason, &SettingsSchema::sTemplateBankReason, {title}},
    };
    for (const auto &c : cases) {
        // Puts the file template back to no value before each case, so the first row cannot pass
        // on a value that was already there.
        settings->setSTemplateExport(std::nullopt);
        (page.*c.reset)();
        EXPECT_EQ(stored(c.getter), c.expected);
    }
    EXPECT_TRUE(moc->hasChanges()); // written, not saved
}

TEST_F(SettingsExportTest, NewLibrariesGetAllSevenTemplates)
{
    // Fills the reference template too, which none of the resets in the test above covers.
    vqSetDefaultTemplates(*settings);
    EXPECT_EQ(stored(&SettingsSchema::sTemplateReference),
              QStringList {QStringLiteral("QKTokenCounter(Counter|counter|<none>)")});
    EXPECT_EQ(stored(&SettingsSchema::sTemplateBankReason), QStringList {title});
    // Date, "-", Contact, "-" and Unique ID make five elements, separators included.
    EXPECT_EQ(stored(&SettingsSchema::sTemplateExport).size(), 5);
}

TEST_F(SettingsExportTest, ResetWithoutSettingsDoesNothing)
{
    // Settings can be missing in two ways: the callable returns null, as here, or there is no
    // callable at all, as in the nullptr case below. A reset has to return quietly in both.
    const QKSettingsExport orphan([] { return std::shared_ptr<SettingsSchema>(); });
    orphan.doResetFileTemplate();
    QKSettingsExport(nullptr).doResetReason();
    // The fixture's own record still has no file template, so neither call reached it by another
    // way.
    EXPECT_FALSE(settings->sTemplateExport());
}

TEST(QKSettingsExport, PaletteOffersThirteenTokensWithoutOptions)
{
    const QVariantList palette = QKSettingsExport::paletteElements();
    // Tokens sit at the even indices and single spaces at the odd ones. Token n, counted from 0,
    // is element 2n, so element 8 is the fifth token and element 24 the thirteenth and last.
    ASSERT_EQ(palette.size(), 25);
    const QStringList texts = elementTexts(palette);
    for (qsizetype i = 1; i < texts.size(); i += 2)
        EXPECT_EQ(texts.at(i), QStringLiteral(" "));
    EXPECT_EQ(texts.at(0), QStringLiteral("QKToken(Reference|name|<none>)"));
    EXPECT_EQ(texts.at(8), QStringLiteral("QKTokenNet(Net|vqNet|<none>)"));
    EXPECT_EQ(texts.at(22), QStringLiteral("QKTokenDate(Payment Date|paymentDate|<none>)"));
    EXPECT_EQ(texts.at(24), QStringLiteral("QKTokenUID(Unique ID|uid|<none>)"));
}
