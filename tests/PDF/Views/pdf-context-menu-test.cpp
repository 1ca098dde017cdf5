/*
 * Opens the context menu of the PDF view with simulated pointer and key events, then checks the
 * entries it offers and what they do to the shown document. The entries depend on the element
 * under the pointer, the selected text, whether the document can be paid and whether it is locked.
 * Tests therefore set up that state first and open a new menu after changing it. Some commands are
 * also sent straight to the view, to show that they keep to the same rules without a menu.
 */
#include "Database/Schema/contact-schema.h"
#include "Libs/Extensions/notification-names.h"
#include "Platform/Foundation/notification-center.h"
#include "pdf-menu-fixture.h"
#include "support/decimal-literal.h"

using namespace panetest;
using testsupport::dec;

namespace {

// A receipt of 23,80 with 3,80 tax at 19 %, and words for the selection commands: "Tiny" with
// two blanks after it and "Shop" on the next line.
QByteArray receiptPdf()
{
    Page page;
    // Labels at 72 and amounts at 400 share a height, so they read as rows. The figures agree with
    // each other: 19 % of 20,00 is 3,80, and together they make 23,80.
    page.lines = {
        {72, 770, QStringLiteral("Tiny  "), 16},   {72, 752, QStringLiteral("Shop"), 16},
        {72, 700, QStringLiteral("Receipt 77")},   {72, 680, QStringLiteral("Date: 05.03.2024")},
        {72, 600, QStringLiteral("Net amount")},   {400, 600, QStringLiteral("20,00 EUR")},
        {72, 580, QStringLiteral("VAT 19%")},      {400, 580, QStringLiteral("3,80 EUR")},
        {72, 550, QStringLiteral("Total")},        {400, 550, QStringLiteral("23,80 EUR")},
        {72, 500, QStringLiteral("Coffee Beans")},
    };
    return makePdf({page});
}

// The payment requests as the bank field hears them: the text as the object value.
class PaymentRecorder
{
public:
    // Listens from construction on, so a recorder has to exist before the command whose payment
    // request it should catch.
    PaymentRecorder()
    {
        m_token = platform::NotificationCenter::defaultCenter().addObserver(
            NotificationName::vqShouldPerformPayment, nullptr, {},
            [this](const platform::Notification &note) {
                purposes.append(note.userInfo.value(NotificationName::objectKey).toString());
            });
    }
    // The callback writes into this object, so it has to be removed before the object goes away.
    ~PaymentRecorder() { platform::NotificationCenter::defaultCenter().removeObserver(m_token); }
    // One entry for each request, in order of arrival.
    QStringList purposes;

private:
    platform::NotificationCenter::ObserverToken m_token;
};

class ContextMenuFixture : public MenuFixture
{
protected:
    // Returns the first button whose element has the given type and whose tooltip contains
    // tipPart; the empty default fits every tooltip. The type separates numbers from IBANs, and
    // the tip picks one value, such as '3.80'. With no match it records a failure and returns
    // null.
    template<class Element>
    QKPDFButton *buttonOf(const QString &tipPart = {})
    {
        for (QKPDFButton *button : buttons()) {
            if (dynamic_cast<const Element *>(button->representedObject().get())
                && button->toolTip().contains(tipPart))
                return button;
        }
        ADD_FAILURE() << "no such button " << tipPart.toStdString();
        return nullptr;
    }
    // The pointer moves onto the button and the user right-clicks there.
    QMenu *rightClickOn(QKPDFButton *button)
    {
        // A menu left open could still be the active popup and be taken for the new one.
        closeMenus();
        // Sent events do not move the real pointer, so the button is told of its arrival first;
        // the menu takes its top entries from the element the pointer is on.
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), button->mapToGlobal(QPointF(2, 2)));
        QCoreApplication::sendEvent(button, &enter);
        const QPoint at = button->rect().center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, button->mapToGlobal(at));
        QCoreApplication::sendEvent(button, &event);
        QEvent leave(QEvent::Leave);
        // The new menu is open at this point but does not block, so it can be picked up as the
        // active popup.
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        EXPECT_TRUE(menu);
        // The menu keeps the element that was under the pointer when it opened.
        QCoreApplication::sendEvent(button, &leave);
        return menu;
    }
};

const QString pageEntry = QStringLiteral("PDF Document");
const QString payment = QStringLiteral("Payment with purpose");
// Kept in menu order, because whole lists of entries are compared. On a locked document just the
// last two remain.
const QStringList selectionEntries {
    QStringLiteral("Set selection as contact"), QStringLiteral("Set selection as reference"),
    QStringLiteral("Set selection as title"), QStringLiteral("Add selection as tag"),
    QStringLiteral("Add selection to note")};

} // namespace

// The steps share one invoice and build on each other: first a credit, then payable, then payable
// with a selection, and locked at the end.
TEST_F(ContextMenuFixture, TheTopOfTheMenuFollowsThePointerAndTheLock)
{
    const auto invoice = importPdf(QStringLiteral("menu.pdf"), invoicePdf(QStringLiteral("C-1")));
    ASSERT_TRUE(invoice);
    // Each rate set here gives one "Set Tax" entry, in this order.
    library->settingsShare()->vqSetTaxRatesList(
        {{QStringLiteral("7"), {7}}, {QStringLiteral("19"), {19}}});
    view().setDisplayMode(PDFDisplayMode::singlePageContinuous);
    invoice->setCredit(true); // no bank payment for a credit
    show(invoice);

    // topEntries() marks an entry that exists but is not shown with "(hidden)". The payment entry
    // is hidden here because the invoice is a credit.
    const QStringList overAmount
        = QStringList {QStringLiteral("Set Amount"), QStringLiteral("Set Tax as 7%"),
                       QStringLiteral("Set Tax as 19%"), QStringLiteral("-")}
        + selectionEntries
        + QStringList {payment + QStringLiteral(" (hidden)"), QStringLiteral("-"), pageEntry,
                       QStringLiteral("-")};
    QMenu *menu = rightClickOn(buttonOf<QKFoundNumber>(QStringLiteral("'119.00'")));
    ASSERT_TRUE(menu);
    EXPECT_EQ(topEntries(menu), overAmount);
    // The rate travels as a decimal in the entry's data, apart from its title.
    EXPECT_EQ(entry(menu, QStringLiteral("Set Tax as 19%"))->data().value<platform::Decimal>(),
              dec("19"));

    const QStringList nowhere = selectionEntries
        + QStringList {payment + QStringLiteral(" (hidden)"), QStringLiteral("-"), pageEntry,
                       QStringLiteral("-")};
    menu = rightClick(pageCentre(0));
    ASSERT_TRUE(menu);
    EXPECT_EQ(topEntries(menu), nowhere);
    // The view's own entries follow ours; the Menu key opens the same menu.
    EXPECT_TRUE(entry(menu, QStringLiteral("Zoom In")));
    // A key press has no pointer position, hence the empty point.
    menu = rightClick(QPoint(), QContextMenuEvent::Keyboard);
    ASSERT_TRUE(menu);
    EXPECT_EQ(topEntries(menu), nowhere);

    // Payable with a selection: shown and enabled; payable without one: hidden and disabled.
    invoice->setCredit(false);
    ASSERT_TRUE(invoice->hasBankPaymentData());
    menu = rightClick(pageCentre(0));
    EXPECT_FALSE(entry(menu, payment)->isVisible());
    EXPECT_FALSE(entry(menu, payment)->isEnabled());
    selectOnFirstPage(QStringLiteral("Total"), QStringLiteral("Total"));
    menu = rightClick(pageCentre(0));
    EXPECT_TRUE(entry(menu, payment)->isVisible());
    EXPECT_TRUE(entry(menu, payment)->isEnabled());

    // The selection of "Total" and the payable state carry over, so the payment entry stays
    // visible in the menus below.
    lock(invoice);
    menu = rightClickOn(buttonOf<QKFoundIBAN>());
    ASSERT_TRUE(menu);
    // Both IBAN entries survive the lock, while those for contact, reference, title and page are
    // gone altogether.
    EXPECT_EQ(
        topEntries(menu),
        (QStringList {QStringLiteral("Set IBAN"), QStringLiteral("Set IBAN for Contact"),
                      QStringLiteral("-"), QStringLiteral("Add selection as tag"),
                      QStringLiteral("Add selection to note"), payment, QStringLiteral("-")}));
    menu = rightClickOn(buttonOf<QKFoundNumber>(QStringLiteral("'119.00'")));
    ASSERT_TRUE(menu);
    // An amount has no entry left on a locked document, so the list starts with the separator.
    EXPECT_EQ(
        topEntries(menu),
        (QStringList {QStringLiteral("-"), QStringLiteral("Add selection as tag"),
                      QStringLiteral("Add selection to note"), payment, QStringLiteral("-")}));
}

TEST_F(ContextMenuFixture, TaxItemsSetTheirRateOrReplaceAllTax)
{
    const auto receipt = importPdf(QStringLiteral("receipt.pdf"), receiptPdf());
    ASSERT_TRUE(receipt);
    view().setDisplayMode(PDFDisplayMode::singlePageContinuous);
    show(receipt);
    // The import may already have read a tax from the receipt, so the test starts from a single
    // known one: 1.00 at 7 %.
    receipt->removeAllTaxValues();
    receipt->vqSetTaxDetailWithPercent(7, dec("1.00"));
    receipt->vqTaxUpdateSum();

    QMenu *menu = rightClickOn(buttonOf<QKFoundNumber>(QStringLiteral("'3.80'")));
    ASSERT_TRUE(menu);
    entry(menu, QStringLiteral("Set Tax as 19%"))->trigger();
    closeMenus();
    // Setting the 19 % tax leaves the one at 7 % alone, and the sum follows: 3.80 + 1.00 = 4.80.
    EXPECT_EQ(receipt->taxForRate(19), dec("3.80"));
    EXPECT_EQ(receipt->taxForRate(7), dec("1.00"));
    EXPECT_EQ(receipt->tax(), dec("4.80"));
    EXPECT_FALSE(receipt->hasChanges()); // saved

    // The command without a rate (from another menu, the pointer on the value): one tax of
    // 3.80 in place of all.
    QKPDFButton *tax = buttonOf<QKFoundNumber>(QStringLiteral("'3.80'"));
    // No Leave event follows, so the pointer still counts as being on the value when the command
    // runs.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), tax->mapToGlobal(QPointF(2, 2)));
    QCoreApplication::sendEvent(tax, &enter);
    // The null sender means there is no menu entry to take a rate from.
    view().performCommand(QKPDFCommand::setTax, nullptr);
    EXPECT_EQ(receipt->tax(), dec("3.80"));
    // The sum remains, but it no longer belongs to any rate.
    EXPECT_TRUE(receipt->vqTaxDetailsList().empty());
}

TEST_F(ContextMenuFixture, SelectionCommandsTakeTheCollapsedText)
{
    const auto receipt = importPdf(QStringLiteral("words.pdf"), receiptPdf());
    ASSERT_TRUE(receipt);
    view().setDisplayMode(PDFDisplayMode::singlePageContinuous);
    show(receipt, false);
    const QPoint page = pageCentre(0);

    selectOnFirstPage(QStringLiteral("Tiny"), QStringLiteral("Shop"));
    // The raw selection has to differ from the expected text, or the checks below would pass
    // without any collapsing.
    ASSERT_NE(view().currentSelection()->selection.string(), QStringLiteral("Tiny Shop"));
    choose(page, QStringLiteral("Set selection as title"));
    EXPECT_EQ(receipt->title(), QStringLiteral("Tiny Shop"));
    choose(page, QStringLiteral("Set selection as reference"));
    EXPECT_EQ(receipt->name(), QStringLiteral("Tiny Shop"));
    choose(page, QStringLiteral("Set selection as contact"));
    ASSERT_TRUE(receipt->vqContact());
    EXPECT_EQ(receipt->vqContact()->title(), QStringLiteral("Tiny Shop"));
    choose(page, QStringLiteral("Add selection as tag"));
    EXPECT_TRUE(receipt->vqTagsAsCommaSeparatedString().contains(QStringLiteral("Tiny Shop")));
    // Nothing of it is saved by the commands.
    EXPECT_TRUE(receipt->hasChanges());

    // Cleared so that the note ends up holding nothing but the two additions.
    receipt->setNotes(std::nullopt);
    selectOnFirstPage(QStringLiteral("Coffee"), QStringLiteral("Coffee"));
    choose(page, QStringLiteral("Add selection to note"));
    selectOnFirstPage(QStringLiteral("Beans"), QStringLiteral("Beans"));
    choose(page, QStringLiteral("Add selection to note"));
    // The second text is appended with no separator.
    EXPECT_EQ(receipt->notes(), QStringLiteral("CoffeeBeans"));

    // Without a selection the items are disabled, and sent anyway they do nothing.
    view().setCurrentSelection(std::nullopt);
    QMenu *menu = rightClick(page);
    for (const QString &title :
         {QStringLiteral("Set selection as contact"), QStringLiteral("Set selection as title"),
          QStringLiteral("Add selection to note")})
        EXPECT_FALSE(entry(menu, title)->isEnabled()) << title.toStdString();
    closeMenus();
    // Goes past the disabled entries, so the commands themselves have to ignore an empty
    // selection.
    view().performCommand(QKPDFCommand::createNote, nullptr);
    view().performCommand(QKPDFCommand::createTitle, nullptr);
    EXPECT_EQ(receipt->notes(), QStringLiteral("CoffeeBeans"));
    EXPECT_EQ(receipt->title(), QStringLiteral("Tiny Shop"));
}

TEST_F(ContextMenuFixture, ALockedDocumentTakesOnlyTagsNotesPaymentsAndTheSendersData)
{
    const auto invoice = importPdf(QStringLiteral("locked.pdf"), invoicePdf(QStringLiteral("L-4")));
    ASSERT_TRUE(invoice);
    view().setDisplayMode(PDFDisplayMode::singlePageContinuous);
    // Set before the lock, because the VAT ID below is stored on this contact.
    invoice->vqAssignContactWithTitle(QStringLiteral("ACME"));
    invoice->setGross(dec("119"));
    show(invoice);
    lock(invoice);
    const auto title = invoice->title();
    PaymentRecorder payments;

    QMenu *menu = rightClickOn(buttonOf<QKFoundVatId>());
    ASSERT_TRUE(menu);
    // value(0) gives an empty string for an empty list, so a missing entry fails the comparison
    // instead of reading out of range.
    EXPECT_EQ(topEntries(menu).value(0), QStringLiteral("Set VAT ID for Contact"));
    entry(menu, QStringLiteral("Set VAT ID for Contact"))->trigger();
    closeMenus();
    EXPECT_EQ(invoice->vqContact()->vatId(), QStringLiteral("DE123456789"));

    selectOnFirstPage(QStringLiteral("Thank"), QStringLiteral("ACME"));
    // Read back from the view instead of spelled out, so the checks hold however the text between
    // the two words is extracted.
    const QString selected = view().selectedText();
    ASSERT_FALSE(selected.isEmpty());
    menu = rightClick(pageCentre(0));
    // These entries must be missing from the menu, not just disabled.
    for (const QString &refused :
         {QStringLiteral("Set selection as contact"), QStringLiteral("Set selection as reference"),
          QStringLiteral("Set selection as title"), pageEntry})
        EXPECT_FALSE(entry(menu, refused)) << refused.toStdString();
    entry(menu, QStringLiteral("Add selection as tag"))->trigger();
    closeMenus();
    choose(pageCentre(0), QStringLiteral("Add selection to note"));
    choose(pageCentre(0), payment);
    EXPECT_TRUE(invoice->vqTagsAsCommaSeparatedString().contains(selected));
    // The note may already hold other text, so just its end is compared.
    EXPECT_TRUE(invoice->notes().value_or(QString()).endsWith(selected));
    // Comparing the whole list also shows that exactly one payment was requested.
    EXPECT_EQ(payments.purposes, QStringList {selected});

    // Sent from elsewhere, the refused commands leave it as it was.
    view().performCommand(QKPDFCommand::createTitle, nullptr);
    EXPECT_EQ(invoice->title(), title);
}
