/*
 * Checks how found entries, maps of a type, a value and a box, turn into overlays with a colour,
 * an emphasis, a tool tip and an element that carries the value. The fixture fills a document and
 * its contact with values that entries can match or miss, and its overlay method hands an entry to
 * foundOverlay together with the document's tax amounts. Later tests cover entries that are
 * rejected, whole answers passed to foundOverlays, and the look and frame of a button.
 */
#include "Database/Schema/contact-schema.h"
#include "Database/Schema/document-schema.h"
#include "Libs/Extensions/uid.h"
#include "Libs/UI/folvara-colors.h"
#include "PDF/found-overlay.h"
#include "Platform/QebKit/qeb-dates.h"
#include "support/decimal-literal.h"
#include "support/library-database.h"
#include "support/locale-scope.h"

#include <gtest/gtest.h>

namespace {

using testsupport::dec;
using testsupport::LocaleScope;

// The box is the same for every entry. Its y of 20.5 has a fraction, so a box cut to whole numbers
// would fail the comparison with QRectF(10, 20.5, 30, 12).
QVariantMap entry(const char *type, const QVariant &value)
{
    return {{QStringLiteral("type"), QString::fromLatin1(type)},
            {QStringLiteral("value"), value},
            {QStringLiteral("box"), QVariantMap {{"x", 10}, {"y", 20.5}, {"w", 30}, {"h", 12}}}};
}

class FoundOverlayTest : public ::testing::Test
{
protected:
    FoundOverlayTest()
    {
        document = std::dynamic_pointer_cast<DocumentSchema>(
            db.insert(QStringLiteral("DocumentSchema"), vqUUID()));
        contact = std::dynamic_pointer_cast<ContactSchema>(
            db.insert(QStringLiteral("ContactSchema"), vqUUID()));
        // foundOverlay is given the document alone, so this link is how the contact's IBAN and VAT
        // ID can be matched.
        document->setContact(contact->uid());
        document->setGross(dec("119"));
        document->setTax(dec("19"));
        // The detail of 4.20 differs from the whole tax of 19, so an entry of 4.2 can match
        // through the tax details only.
        document->vqSetTaxDetailWithPercent(7, dec("4.20"));
        document->setIban(QStringLiteral("DE02120300000000202051"));
        contact->setIban(QStringLiteral("DE89370400440532013000"));
        contact->setVatId(QStringLiteral("DE123456789"));
        document->setTitle(QStringLiteral("Invoice 17"));
        document->setDate(platform::dateFromDays(20240305));
    }

    // The tax amounts are read anew on each call, so a test may change the document first and have
    // the change count.
    std::optional<FoundOverlay> overlay(const QVariantMap &found, bool option = false)
    {
        return foundOverlay(found, *document, vqTaxAmounts(*document), option);
    }

    // Tool tips are compared with US number forms such as '1,234.57', so the locale is fixed for
    // each test.
    LocaleScope locale {QLocale(QLocale::English, QLocale::UnitedStates)};
    // Declared before the two pointers, so that it is destroyed after they have let go of their
    // objects.
    dbtest::LibraryDatabase db;
    std::shared_ptr<DocumentSchema> document;
    std::shared_ptr<ContactSchema> contact;
};

} // namespace

// An entry is emphasised when its value equals one the document or its contact already holds; the
// colour follows the kind of value.
TEST_F(FoundOverlayTest, KindsColoursAndEmphasis)
{
    struct Case
    {
        const char *name;
        QVariantMap found;
        bool option;
        QColor color;
        bool emphasised;
    };
    // Amounts match after rounding to cents: 118.999 becomes 119.00, the gross. Option turns a
    // plain amount to the tax colour but leaves the gross as it is. Texts must match exactly, so
    // lower case or a second space loses the emphasis.
    const Case cases[] = {
        {"the gross", entry("amount", 119.0), false, folvaraAmountColor(), true},
        {"the gross, rounded alike", entry("amount", 118.999), false, folvaraAmountColor(), true},
        {"the gross under Option", entry("amount", 119), true, folvaraAmountColor(), true},
        {"the tax", entry("amount", 19.0), false, folvaraTaxColor(), true},
        {"a tax detail", entry("amount", 4.2), false, folvaraTaxColor(), true},
        {"a plain amount", entry("amount", 50.0), false, folvaraAmountColor(), false},
        {"a plain amount under Option", entry("amount", 50.0), true, folvaraTaxColor(), false},
        {"the document's day", entry("day", 20240305), false, folvaraDateColor(), true},
        {"another day", entry("day", 20240306.0), false, folvaraDateColor(), false},
        {"the document's IBAN", entry("iban", "DE02120300000000202051"), false, folvaraIbanColor(),
         true},
        {"the contact's IBAN", entry("iban", "DE89370400440532013000"), false, folvaraIbanColor(),
         true},
        {"another IBAN", entry("iban", "DE75512108001245126199"), false, folvaraIbanColor(), false},
        {"the contact's VAT ID", entry("vatid", "DE123456789"), false, folvaraVatIdColor(), true},
        {"a VAT ID in other case", entry("vatid", "de123456789"), false, folvaraVatIdColor(),
         false},
        {"the title", entry("identifier", "Invoice 17"), false, folvaraIdentColor(), true},
        {"a title with other spacing", entry("identifier", "Invoice  17"), false,
         folvaraIdentColor(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<FoundOverlay> made = overlay(c.found, c.option);
        // Stops here when no overlay was made, since the lines below dereference the optional.
        ASSERT_TRUE(made);
        EXPECT_EQ(made->color, c.color);
        EXPECT_EQ(made->emphasised, c.emphasised);
        EXPECT_EQ(made->box, QRectF(10, 20.5, 30, 12));
    }
}

TEST_F(FoundOverlayTest, ElementsCarryTheValuesAndTipsSayWhatAClickSets)
{
    const auto amount = overlay(entry("amount", 1234.567));
    ASSERT_TRUE(amount);
    const auto *number = dynamic_cast<const QKFoundNumber *>(amount->element.get());
    ASSERT_TRUE(number);
    // The third decimal is rounded, not cut: 1234.567 gives 1234.57, in the element and in the tip
    // alike.
    EXPECT_EQ(number->decimalNumber(), dec("1234.57"));
    EXPECT_EQ(amount->toolTip, QStringLiteral("Click to set value '1,234.57'"));

    const auto day = overlay(entry("day", 20240305));
    ASSERT_TRUE(day);
    const auto *date = dynamic_cast<const QKFoundDate *>(day->element.get());
    ASSERT_TRUE(date);
    EXPECT_EQ(date->date(), platform::dateFromDays(20240305));
    // Only the start is compared, which leaves the written form of the date open.
    EXPECT_TRUE(day->toolTip.startsWith(QStringLiteral("Click to set date '")));

    const struct
    {
        const char *type;
        const char *tip;
    } texts[] = {
        {"iban", "Click to set IBAN 'X1'"},
        {"vatid", "Click to set VAT ID 'X1' to contact"},
        {"identifier", "Click to set title 'X1'"},
    };
    for (const auto &text : texts) {
        const auto made = overlay(entry(text.type, QStringLiteral("X1")));
        ASSERT_TRUE(made) << text.type;
        EXPECT_EQ(made->element->string(), QStringLiteral("X1"));
        EXPECT_EQ(made->toolTip, QString::fromLatin1(text.tip));
    }
    // The temporary overlay lives until the end of the full expression, so the raw element pointer
    // is still valid while it is cast and tested.
    EXPECT_TRUE(dynamic_cast<const QKFoundIBAN *>(overlay(entry("iban", "X"))->element.get()));
    EXPECT_TRUE(dynamic_cast<const QKFoundVatId *>(overlay(entry("vatid", "X"))->element.get()));
    EXPECT_TRUE(
        dynamic_cast<const QKFoundIdentifier *>(overlay(entry("identifier", "X"))->element.get()));
}

TEST_F(FoundOverlayTest, AZeroAmountIsNeverTheGross)
{
    // The entry of 0 equals this gross, yet must be treated as a plain amount. Tax and tax details
    // are cleared so that they offer no match either.
    document->setGross(dec("0"));
    document->setTax(std::nullopt);
    document->removeAllTaxValues();
    const auto zero = overlay(entry("amount", 0));
    ASSERT_TRUE(zero);
    EXPECT_FALSE(zero->emphasised);
    EXPECT_EQ(zero->color, folvaraAmountColor());
}

TEST_F(FoundOverlayTest, EntriesThatDoNotReadGiveNoButton)
{
    // Starts from an entry that would read well, so that the missing box is the sole reason for
    // its rejection. The next two maps do the same with a box lacking its height and one whose x
    // is text.
    QVariantMap noBox = entry("amount", 1.0);
    noBox.remove(QStringLiteral("box"));
    QVariantMap partBox = entry("amount", 1.0);
    partBox[QStringLiteral("box")] = QVariantMap {{"x", 1}, {"y", 2}, {"w", 3}};
    QVariantMap textBox = entry("amount", 1.0);
    textBox[QStringLiteral("box")] = QVariantMap {{"x", "1"}, {"y", 2}, {"w", 3}, {"h", 4}};
    // Values are not converted to the wanted type: QVariant could turn true into 1 or the text
    // 20240305 into a number, but both are refused. A day may arrive as a double only when it is
    // whole, so 20240306.0 passes above and 20240305.5 fails here.
    const QVariant rejected[] = {
        entry("Amount", 1.0), // types compare exactly
        entry("total", 1.0),
        entry("amount", QStringLiteral("12,50")),
        entry("amount", true),
        entry("day", 20240305.5),
        entry("day", QStringLiteral("20240305")),
        entry("iban", 12),
        noBox,
        partBox,
        textBox,
        QVariant(QStringLiteral("not an entry")),
    };
    for (const QVariant &found : rejected)
        EXPECT_FALSE(foundOverlay(found, *document, {}, false)) << found.toString().toStdString();
}

TEST_F(FoundOverlayTest, AnswersWithoutSuccessOrFoundListShowNothing)
{
    // The middle entry has an unknown type and is dropped without spoiling the others, which is
    // why two overlays are expected from three entries.
    const QVariantList found {entry("amount", 119.0), entry("total", 1), entry("iban", "X")};
    const auto answer = [&](const QVariant &success, const QVariant &info) {
        return QVariantMap {{QStringLiteral("success"), success}, {QStringLiteral("info"), info}};
    };
    const QVariantMap info {{QStringLiteral("found"), found}};
    EXPECT_EQ(foundOverlays(answer(true, info), *document, false).size(), 2); // in order
    EXPECT_TRUE(dynamic_cast<const QKFoundNumber *>(
        foundOverlays(answer(true, info), *document, false).first().element.get()));
    EXPECT_TRUE(foundOverlays(answer(false, info), *document, false).isEmpty());
    // An invalid variant, as from an answer that lacks the success value, counts as no success.
    EXPECT_TRUE(foundOverlays(answer(QVariant(), info), *document, false).isEmpty());
    // Here the list itself stands where a map with the key found is expected, so it is not picked
    // up.
    EXPECT_TRUE(foundOverlays(answer(true, QVariant(found)), *document, false).isEmpty());
    EXPECT_TRUE(
        foundOverlays(answer(true, QVariantMap {{QStringLiteral("found"), 3}}), *document, false)
            .isEmpty());
    EXPECT_TRUE(foundOverlays(std::nullopt, *document, false).isEmpty());
}

TEST(FoundOverlayLook, EmphasisBordersAndThePointerTint)
{
    const QColor colour = folvaraTaxColor();
    struct Case
    {
        bool emphasised;
        bool pointerInside;
        double background;
        double borderWidth;
    };
    // Emphasis outweighs the pointer: the background stays at 0.25 whether or not the pointer is
    // inside. Without emphasis the pointer alone brings a tint of 0.10, and there is no border.
    const Case cases[] = {{true, false, 0.25, 1},
                          {true, true, 0.25, 1},
                          {false, true, 0.10, 0},
                          {false, false, 0.0, 0}};
    for (const Case &c : cases) {
        const FoundOverlayLook look = foundOverlayLook(colour, c.emphasised, c.pointerInside);
        // rgb() leaves out the alpha, so the hue is compared here and the opacity on its own
        // below.
        EXPECT_EQ(look.background.rgb(), colour.rgb());
        // The tolerance allows for alpha being stored in steps: in 8 bits, 0.25 becomes 64 / 255,
        // about 0.251.
        EXPECT_NEAR(look.background.alphaF(), c.background, 0.002);
        EXPECT_EQ(look.borderWidth, c.borderWidth);
        EXPECT_EQ(look.cornerRadius, 3);
        // With a border width of 0 the border colour has no effect, so it is checked for
        // emphasised looks only.
        if (c.emphasised) {
            EXPECT_NEAR(look.border.alphaF(), 0.75, 0.002);
            EXPECT_EQ(look.border.rgb(), colour.rgb());
        }
    }
    // The frame grows by 2 at the left and right and by 1 at the top and bottom: x 10 - 2 = 8, y
    // 20 - 1 = 19, width 30 + 4 = 34, height 12 + 2 = 14.
    EXPECT_EQ(foundButtonFrame(QRectF(10, 20, 30, 12)), QRectF(8, 19, 34, 14));
}
