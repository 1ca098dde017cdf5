/*
 * Checks the DATEV export from its parts up to the finished element: how a gross amount is split
 * into booking lines by tax rate, how an invoice id is cut from a document, and how such values
 * end up in a ledger element. The first test needs plain decimals alone. The second works on
 * records of a library database, because the id and the element are read from stored documents.
 */
#include "Database/Schema/document-schema.h"
#include "Export/DATEV/qk-export-datev.h"
#include "support/decimal-literal.h"
#include "support/library-database.h"

#include <QDomDocument>
#include <gtest/gtest.h>

using testsupport::dec;
using Line = QKExportDATEV::BookingLine;

TEST(DatevPackage, TheGrossIsSplitByTaxRateInDecimals)
{
    struct Case
    {
        const char *name;
        const char *gross;
        std::vector<TaxDetail> details;
        QList<Line> lines;
    };
    // A detail's gross share is its tax divided by the rate, plus the tax, in cents. For 100.00, a
    // tax of 9.50 at 19 percent gives 50 + 9.50 = 59.50, and 1.50 at 7 percent gives 21.43 + 1.50
    // = 22.93; the 17.57 left over becomes a line without rate. A tax of 1.60 at 19 percent would
    // give 10.02, so a gross of 10.00 caps it.
    const Case cases[] = {
        {"one rate takes it all", "119.00", {{19, dec("19.00")}}, {{dec("119"), dec("19")}}},
        {"two rates and a rest without rate",
         "100.00",
         {{19, dec("9.50")}, {7, dec("1.50")}},
         {{dec("59.50"), dec("19")}, {dec("22.93"), dec("7")}, {dec("17.57"), std::nullopt}}},
        {"a share above the gross is capped",
         "10.00",
         {{19, dec("1.60")}},
         {{dec("10"), dec("19")}}},
        {"a rest below 0.05 goes into the share",
         "119.04",
         {{19, dec("19.00")}},
         {{dec("119.04"), dec("19")}}},
        {"no tax details", "42.10", {}, {{dec("42.10"), std::nullopt}}},
        {"zero amounts and zero rates are left out",
         "50",
         {{0, dec("3")}, {7, dec("0")}},
         {{dec("50"), std::nullopt}}},
        // 0.1 + 0.2 style sums: exact in decimals, so no rest appears from rounding.
        {"decimal sums leave no rest",
         "0.30",
         {{100, dec("0.05")}, {100, dec("0.10")}},
         {{dec("0.10"), dec("100")}, {dec("0.20"), dec("100")}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QKExportDATEV::bookingLines(dec(c.gross), c.details), c.lines);
    }
}

TEST(DatevPackage, InvoiceIdsAndBookingLineElements)
{
    dbtest::LibraryDatabase database;
    struct Case
    {
        const char *name;
        QVariantMap values;
        std::optional<QString> id;
    };
    // INV-2024-000123 has 15 characters and loses its last three. An empty name falls through to
    // the title, but a name of ### gives no id although a title is set.
    const Case cases[] = {
        {"the space ends the match", {{"name", "RE 2024/0815"}}, "RE"},
        {"at most 12 characters", {{"name", "INV-2024-000123"}}, "INV-2024-000"},
        {"letters outside A to Z are skipped", {{"name", ""}, {"title", "Ärger"}}, "rger"},
        {"nothing usable", {{"name", "###"}, {"title", "x"}}, std::nullopt},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto values = c.values;
        if (!values.contains("title"))
            values.insert("title", QString());
        // The counter gives each record its own uid within the one database that the cases share.
        const auto document = std::dynamic_pointer_cast<DocumentSchema>(
            database.insert("DocumentSchema", QStringLiteral("doc-%1").arg(++n), values));
        ASSERT_TRUE(document);
        EXPECT_EQ(QKExportDATEV::invoiceId(*document), c.id);
    }
    // No reference and an empty title: the uid's first 12 characters.
    const auto unnamed = std::dynamic_pointer_cast<DocumentSchema>(
        database.insert("DocumentSchema", "abcdefghjkmnpqrtuvwxyz0123", {{"title", QString()}}));
    EXPECT_EQ(QKExportDATEV::invoiceId(*unnamed), "abcdefghjkmn");

    // A credit document with a long contact title and an IBAN.
    database.insert("ContactSchema", "contact-1", {{"title", QString(60, 'c')}});
    const auto credit = std::dynamic_pointer_cast<DocumentSchema>(
        database.insert("DocumentSchema", "doc-credit",
                        {{"title", "Sale"},
                         {"credit", true},
                         {"contact", "contact-1"},
                         {"iban", "DE02120300000000202051"},
                         {"currencyCode", "EUR"},
                         {"date", QDateTime(QDate(2024, 5, 6), QTime(10, 0))}}));
    QDomDocument xml;
    // Amount and rate are written with two decimals, so 59.5 becomes 59.50. The id passed in has
    // 15 characters and is cut to 12, the 60-letter contact title to 50.
    const QDomElement line = QKExportDATEV::legderElementFromDoc(xml, *credit, dec("59.5"),
                                                                 dec("19"), "INV-12345678901");
    EXPECT_EQ(line.tagName(), "accountsReceivableLedger");
    QStringList children;
    for (QDomElement child = line.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement())
        children.append(child.tagName() + "=" + child.text());
    // Comparing the whole list also fixes the order of the child elements, not just their content.
    EXPECT_EQ(children,
              (QStringList {"date=2024-05-06", "amount=59.50", "tax=19.00", "currencyCode=EUR",
                            "invoiceId=INV-12345678", "iban=DE02120300000000202051",
                            "customerName=" + QString(50, 'c')}));
}
