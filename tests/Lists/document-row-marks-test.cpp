// Which marks a row of the list shows, and where, for the node it is shown under.
#include "Database/Schema/document-schema.h"
#include "Lists/document-row-marks.h"
#include "TreeObjects/qk-tree-object.h"
#include "support/library-database.h"

#include <gtest/gtest.h>

namespace {

// A fixed moment is handed to the marks as the current time, so the day counts do not depend on
// when the test runs.
const QDateTime now(QDate(2026, 3, 20), QTime(12, 0));

// Gives the tests real documents from a library database and computes their marks for a chosen
// node. The defaults describe a confirmed receipt in the home currency, dated now and without a
// payment date, so a test names just what differs.
class DocumentRowMarksTest : public testing::Test
{
protected:
    // Given values replace the defaults of the same key; an invalid QVariant therefore removes the
    // default date. The running count gives each inserted document a uid of its own.
    std::shared_ptr<DocumentSchema> document(const QVariantMap &values)
    {
        QVariantMap all {{QStringLiteral("confirmed"), true},
                         {QStringLiteral("currencyCode"), QStringLiteral("EUR")},
                         {QStringLiteral("date"), now}};
        for (auto it = values.begin(); it != values.end(); ++it)
            all.insert(it.key(), it.value());
        return std::dynamic_pointer_cast<DocumentSchema>(
            db.insert(QStringLiteral("DocumentSchema"), QStringLiteral("d%1").arg(++count), all));
    }
    // The node is passed as a raw pointer and lives until this function returns, so it has to be
    // used during the call. EUR is the home currency and 300 the row width that contactFrame is
    // measured from.
    QKDocumentRowMarks marks(const DocumentSchema &document, const char *nodeUid,
                             bool showPayment = true)
    {
        auto node = std::make_shared<QKTreeObject>(QStringLiteral("Node"));
        node->setUid(QString::fromLatin1(nodeUid));
        return vqDocumentRowMarks(document,
                                  {node.get(), showPayment, QStringLiteral("EUR"), 300, now});
    }

    dbtest::LibraryDatabase db;
    int count = 0;
};

TEST_F(DocumentRowMarksTest, NotPaidShowsTheDaysSinceTheDocumentDate)
{
    struct Case
    {
        int days;
        const char *image;
        const char *dueDays; // none: hidden
    };
    // The cases stand on both sides of each change of colour: 10 and 11 days for orange, 14 and 15
    // for red. The number is still hidden at one day and is shown at five.
    const QList<Case> cases {
        {0, "ListUnpaid", nullptr},  {1, "ListUnpaid", nullptr},     {5, "ListUnpaid", "5"},
        {10, "ListUnpaid", "10"},    {11, "ListUnpaidOrange", "11"}, {14, "ListUnpaidOrange", "14"},
        {15, "ListUnpaidRed", "15"},
    };
    for (const Case &c : cases) {
        // Starred and unconfirmed on purpose: both marks would show under another node, so their
        // absence below is the effect of this one.
        const auto doc = document({{QStringLiteral("date"), now.addDays(-c.days)},
                                   {QStringLiteral("star"), true},
                                   {QStringLiteral("confirmed"), false}});
        const QKDocumentRowMarks row = marks(*doc, "filter/notpaid");
        EXPECT_TRUE(row.unpaid.visible) << c.days;
        // The mark keeps the lower position although the star is hidden, whereas under the node
        // all a lone mark sits at 20.
        EXPECT_EQ(row.unpaid.y, 31);
        EXPECT_EQ(row.unpaid.image, QString::fromLatin1(c.image)) << c.days;
        EXPECT_EQ(row.dueDaysVisible, c.dueDays != nullptr) << c.days;
        if (c.dueDays) {
            EXPECT_EQ(row.dueDays, QString::fromLatin1(c.dueDays));
        }
        EXPECT_FALSE(row.star.visible) << "the not-paid node hides the star";
        EXPECT_FALSE(row.unconfirmed.visible);
    }
    // Undated: due today.
    const auto undated = document({{QStringLiteral("date"), QVariant()}});
    const QKDocumentRowMarks row = marks(*undated, "filter/notpaid");
    EXPECT_EQ(row.unpaid.image, QStringLiteral("ListUnpaid"));
    EXPECT_FALSE(row.dueDaysVisible);
}

TEST_F(DocumentRowMarksTest, MarksStackWithTheStar)
{
    struct Case
    {
        const char *label;
        QVariantMap values;
        bool showPayment;
        int starY; // 0: hidden
        int unconfirmedY;
        int unpaidY;
    };
    // A single mark sits at 20; with a star and a second mark, the star moves up to 10 and the
    // other goes to 31. Hiding payments removes the unpaid mark, so the star returns to 20. An
    // unconfirmed document shows that mark in place of the unpaid one, and a contract shows
    // neither.
    const QList<Case> cases {
        {"starred, unpaid, payment shown", {{"star", true}}, true, 10, 0, 31},
        {"starred, unpaid, payment hidden", {{"star", true}}, false, 20, 0, 0},
        {"unpaid alone", {}, true, 0, 0, 20},
        {"paid", {{"star", true}, {"paymentDate", now}}, true, 20, 0, 0},
        {"another kind of document", {{"doctype", "contract"}}, true, 0, 0, 0},
        {"unconfirmed and starred", {{"star", true}, {"confirmed", false}}, true, 10, 31, 0},
        {"unconfirmed alone", {{"confirmed", false}}, true, 0, 20, 0},
    };
    for (const Case &c : cases) {
        const QKDocumentRowMarks row = marks(*document(c.values), "all", c.showPayment);
        // A hidden mark is read as 0, which puts visibility and position into one comparison.
        EXPECT_EQ(row.star.visible ? row.star.y : 0, c.starY) << c.label;
        EXPECT_EQ(row.unconfirmed.visible ? row.unconfirmed.y : 0, c.unconfirmedY) << c.label;
        EXPECT_EQ(row.unpaid.visible ? row.unpaid.y : 0, c.unpaidY) << c.label;
        if (row.unconfirmed.visible) {
            EXPECT_EQ(row.unconfirmed.image, QStringLiteral("ListUnconfirmed"));
        }
    }
}

TEST_F(DocumentRowMarksTest, DuplicatesOnlyAmongRecentImports)
{
    // The document is confirmed by default, so the mark in the unconfirmed place comes from the
    // status code and not from a missing confirmation.
    const auto doc = document({{QStringLiteral("statusCode"), 333}});
    const QKDocumentRowMarks recent = marks(*doc, "filter/recent");
    EXPECT_TRUE(recent.unconfirmed.visible);
    EXPECT_EQ(recent.unconfirmed.image, QStringLiteral("ListDuplicate"));
    EXPECT_FALSE(recent.unconfirmed.toolTip.isEmpty());
    // The duplicate mark displaces the unpaid one, which this document would otherwise have.
    EXPECT_FALSE(recent.unpaid.visible);
    // The same document under another node has no such mark, so the node decides as well as the
    // status.
    EXPECT_FALSE(marks(*doc, "all").unconfirmed.visible);
}

TEST_F(DocumentRowMarksTest, TheContactLeavesRoomForAForeignAmount)
{
    // The home currency leaves 300 - 40 = 260 for the contact. A foreign one takes another 100 and
    // leaves 160; the left edge, top and height stay the same.
    EXPECT_EQ(marks(*document({}), "all").contactFrame, QRect(28, 9, 300 - 40, 17));
    EXPECT_EQ(marks(*document({{QStringLiteral("currencyCode"), QStringLiteral("USD")}}), "all")
                  .contactFrame,
              QRect(28, 9, 300 - 140, 17));
}

} // namespace
