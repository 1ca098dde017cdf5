/*
 * Tests that a document's computed properties work through string keys as stored attributes do:
 * they can be read, written and observed. A write by a computed key passes through the same
 * tidying and rules as the setter behind it, and a write to an attribute notifies the observers of
 * the computed keys that depend on it.
 */
#include "Database/CoreData/app-workspace.h"
#include "Database/Schema/document-schema.h"
#include "support/decimal-literal.h"
#include "support/library-database.h"

#include <gtest/gtest.h>

using platform::Decimal;

namespace {

using testsupport::dec;

class DocumentKeys : public ::testing::Test
{
protected:
    DocumentKeys()
    {
        // The workspace supplies defaultCurrencyCode, which is read from the document but never
        // set on it.
        const auto workspace = std::make_shared<AppWorkspace>();
        workspace->setDefaultCurrency(QStringLiteral("EUR"));
        vqSetWorkspace(*db.main(), workspace);
        document = db.insert(DocumentSchema::entityName.toString(), QStringLiteral("doc"));
    }

    dbtest::LibraryDatabase db;
    platform::ManagedObjectPtr document;
};

} // namespace

TEST_F(DocumentKeys, ComputedPropertiesAreReadAndWrittenByKey)
{
    // Trimmed and put in upper case on the way in, so " usd " is read back as "USD" from the
    // stored key.
    document->setValue(u"vqCurrencyCode", QStringLiteral(" usd "));
    // With a tax of 19 the net below is 100 - 19 = 81, and the debit doctype turns the signed
    // gross into -100.
    document->setValue(u"vqGross", QVariant::fromValue(dec("100")));
    document->setValue(u"tax", QVariant::fromValue(dec("19")));
    document->setValue(u"vqDocType", DocumentSchema::debitDoctype.toString());
    EXPECT_EQ(document->value(u"currencyCode"), QStringLiteral("USD"));
    EXPECT_EQ(document->value(u"vqNet").value<Decimal>(), dec("81"));
    EXPECT_EQ(document->value(u"signedGross").value<Decimal>(), dec("-100"));
    EXPECT_EQ(document->value(u"vqReadIsCredit"), QVariant(false));
    EXPECT_FALSE(document->value(u"vqNetNormalized").isValid()); // no exchange rate
    EXPECT_EQ(document->value(u"defaultCurrencyCode"), QStringLiteral("EUR"));
    EXPECT_TRUE(document->hasKey(u"vqContactTitle"));

    // Setting this one key switches the doctype to the default, after which the gross of 100 is no
    // longer shown through vqGross.
    document->setValue(u"vqIsDocument", true);
    EXPECT_EQ(document->value(u"doctype"), DocumentSchema::defaultDoctypeUid.toString());
    EXPECT_FALSE(document->value(u"vqGross").isValid());
    EXPECT_EQ(document->value(u"creditImage"), QStringLiteral("ListDocument"));
}

TEST_F(DocumentKeys, ObserversOfComputedKeysHearOfTheirAttributes)
{
    QStringList heard;
    for (const char *key :
         {"grossString", "signedAmountNormalized", "vqContactTitle", "year", "dateString"}) {
        // The key is captured by value because the loop variable moves on, while the list is
        // shared by reference and outlives the writes below.
        document->addObserver(QLatin1String(key),
                              [&heard, key](const auto &) { heard << QLatin1String(key); });
    }
    // Five writes to five attributes. An observer must hear once for each write it depends on and
    // not for the rest, so a count that is too high matters as much as one too low.
    document->setValue(u"currencyCode", QStringLiteral("EUR"));
    document->setValue(u"gross", QVariant::fromValue(dec("5")));
    document->setValue(u"contact", QStringLiteral("c1"));
    document->setValue(u"dateCreated", QDateTime::currentDateTime());
    document->setValue(u"date", QDateTime::currentDateTime());
    // signedAmountNormalized follows amountNormalized, which follows the currency and gross.
    EXPECT_EQ(heard.count(QStringLiteral("signedAmountNormalized")), 2);
    EXPECT_EQ(heard.count(QStringLiteral("grossString")), 1);
    EXPECT_EQ(heard.count(QStringLiteral("vqContactTitle")), 1);
    EXPECT_EQ(heard.count(QStringLiteral("year")), 1);
    EXPECT_EQ(heard.count(QStringLiteral("dateString")), 1);
}
