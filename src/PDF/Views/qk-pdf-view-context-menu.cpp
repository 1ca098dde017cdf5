// The context menu of QKPDFView and its commands, which take text and found values from the
// PDF into the represented document.
#include "Database/CoreData/context-helpers.h"
#include "Database/Schema/contact-schema.h"
#include "Database/Schema/document-schema.h"
#include "Database/Schema/settings-schema.h"
#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/localization.h"
#include "Libs/Extensions/notification-names.h"
#include "Libs/PDF/smart-pdf-document.h"
#include "PDF/Views/qk-pdf-detail-view-controller.h"
#include "PDF/Views/qk-pdf-view.h"
#include "PDF/Views/vq-context-menu-item.h"
#include "PDF/qk-found-element.h"
#include "Platform/Foundation/notification-center.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QScrollBar>

namespace {

// Null when the view has no pane or the pane has no document, so each caller tests the result
// before using it.
std::shared_ptr<DocumentSchema> documentOf(const QKPDFView &view)
{
    return view.viewController() ? view.viewController()->representedDocument() : nullptr;
}

// The found value of a command: the one its menu item was made for, else the one under the
// pointer now.
template<class Element>
const Element *elementOf(const QKPDFView &view, QObject *sender)
{
    // An item that carries an element decides alone: if that element is of another kind the cast
    // gives null and the command does nothing, without trying the one under the pointer. Senders
    // that are no such item, or items without an element, go on to the pointer.
    if (auto *item = qobject_cast<VqContextMenuItem *>(sender); item && item->element())
        return dynamic_cast<const Element *>(item->element().get());
    return view.viewController()
        ? dynamic_cast<const Element *>(view.viewController()->currentElement().get())
        : nullptr;
}

// A document without a context keeps its changes in memory and nothing is written, without any
// message.
void save(DocumentSchema &document)
{
    if (platform::ManagedObjectContext *moc = document.managedObjectContext())
        vqSaveAndHandleError(*moc);
}

// The view's own entries below ours.
struct BaseEntry
{
    const char *title; // nullptr: a separator
    const QString *command;
};

// The order here is the order on screen. The table holds the addresses of the command strings, so
// they are read when a menu is built and not while statics are initialised. An entry with a title
// must also have a command, since baseMenu() dereferences it.
const BaseEntry baseEntries[] = {
    {"Copy", &QKPDFCommand::copy},
    {"Select All", &QKPDFCommand::selectAll},
    {nullptr, nullptr},
    {"Zoom In", &QKPDFCommand::zoomIn},
    {"Zoom Out", &QKPDFCommand::zoomOut},
    {"Actual Size", &QKPDFCommand::actualSize},
    {"Zoom to Fit", &QKPDFCommand::toggleAutoScales},
    {nullptr, nullptr},
    {"Single Page", &QKPDFCommand::single},
    {"Single Page Continuous", &QKPDFCommand::singleContinuous},
    {"Two Pages", &QKPDFCommand::twoUp},
    {"Two Pages Continuous", &QKPDFCommand::twoUpContinuous},
};

} // namespace

// Builds a new menu on every call, as a child of the view; without a PDF there is none, and
// menuForEvent() then gives none either.
QMenu *QKPDFView::baseMenu()
{
    if (!m_document)
        return nullptr;
    auto *menu = new QMenu(this);
    for (const BaseEntry &entry : baseEntries) {
        if (!entry.title) {
            menu->addSeparator();
            continue;
        }
        menu->addAction(new VqContextMenuItem(vqLocalized(QString::fromUtf8(entry.title)),
                                              *entry.command, this, currentPageIndex, menu));
    }
    return menu;
}

QMenu *QKPDFView::menuForEvent(QContextMenuEvent *event)
{
    QMenu *menu = baseMenu();
    if (!menu)
        return nullptr;
    const std::shared_ptr<DocumentSchema> document = documentOf(*this);
    // Without a document this is false, so the editing entries are still built; the commands look
    // for the document themselves and do nothing when it is missing.
    const bool locked = document && document->vqIsLocked();

    // The Menu key has no pointer position: the centre of the visible area stands for it.
    // By the global position: the event may come from a found-value button over the page.
    const QPointF point = event && event->reason() != QContextMenuEvent::Keyboard
        ? QPointF(documentView()->mapFromGlobal(event->globalPos()))
        : QPointF(documentView()->mapFrom(viewport(), viewport()->rect().center()));
    const int page = m_layout.nearestPage(point);
    // A negative result means that no page was found and becomes page 0. This has to be set before
    // the items below are made: insert() copies it into each item, and pageMenu() reads it for its
    // title and its page commands.
    currentPageIndex = page < 0 ? 0 : page;

    using namespace QKPDFCommand;
    // The first of the base entries. Everything below is inserted directly before it, so our
    // entries stand above the base ones and appear in the order in which this code adds them.
    QAction *const top = menu->actions().value(0);
    QKPDFDetailViewController *pane = viewController();
    // Fetched once and given to every item, so that a command acts on the value the menu was
    // opened for, even if the pointer has since moved to another one.
    const QKFoundElementPtr element = pane ? pane->currentElement() : nullptr;
    const auto insert = [&](const QString &title, const QString &command) {
        auto *item
            = new VqContextMenuItem(vqLocalized(title), command, this, currentPageIndex, menu);
        item->setElement(element);
        menu->insertAction(top, item);
        return item;
    };
    const auto separator = [&] { menu->insertSeparator(top); };

    // Found values: only while the pointer is over one of their buttons.
    if (pane && pane->isPointerInsideOfButton() >= 1 && element) {
        const QKFoundElement *e = element.get();
        if (!locked && dynamic_cast<const QKFoundNumber *>(e)) {
            insert(QStringLiteral("Set Amount"), setAmount);
            const std::shared_ptr<QKFolvaraLibrary> library = this->library();
            const std::shared_ptr<SettingsSchema> settings
                = library ? library->settingsShare() : nullptr;
            // One item for each configured rate; without a library or settings the list is empty
            // and only "Set Amount" appears.
            for (const platform::Decimal &rate :
                 settings ? settings->vqTaxRatesList() : QList<platform::Decimal>()) {
                // The title is looked up with its placeholders still in it, so one translation
                // serves all rates. For a rate of 19, "Set Tax as %@%%" becomes "Set Tax as 19%%"
                // and then "Set Tax as 19%". The item is built by hand because insert() would look
                // up the finished title again and could not attach the rate.
                const QString title = vqLocalized(QStringLiteral("Set Tax as %@%%"))
                                          .replace(QStringLiteral("%@"), rate.toString())
                                          .replace(QStringLiteral("%%"), QStringLiteral("%"));
                auto *item = new VqContextMenuItem(title, setTax, this, currentPageIndex, menu);
                item->setElement(element);
                // performFieldCommand() recognises a tax item with a rate by this exact type; data
                // of another type would make it take the number as the tax itself.
                item->setData(QVariant::fromValue(rate));
                menu->insertAction(top, item);
            }
        }
        if (!locked && dynamic_cast<const QKFoundDate *>(e))
            insert(QStringLiteral("Set Date"), setDate);
        // IBAN and VAT ID are offered for a locked document too, and their commands do not test
        // the lock either.
        if (dynamic_cast<const QKFoundIBAN *>(e)) {
            insert(QStringLiteral("Set IBAN"), setIBAN);
            insert(QStringLiteral("Set IBAN for Contact"), setIBANForContact);
        }
        if (dynamic_cast<const QKFoundVatId *>(e))
            insert(QStringLiteral("Set VAT ID for Contact"), setVatIdForContact);
        if (!locked && dynamic_cast<const QKFoundIdentifier *>(e)) {
            insert(QStringLiteral("Set Title"), QKPDFCommand::setTitle);
            insert(QStringLiteral("Set Reference"), setReference);
        }
        // A number, date or identifier in a locked document may add no item, which leaves this
        // separator at the top; QMenu hides leading separators by default.
        separator();
    }

    // The selection.
    if (!locked) {
        insert(QStringLiteral("Set selection as contact"), createContact);
        insert(QStringLiteral("Set selection as reference"), createReference);
        insert(QStringLiteral("Set selection as title"), createTitle);
    }
    // Tags and notes stay open when the document is locked, matching the refusedWhenLocked flags
    // in performFieldCommand().
    insert(QStringLiteral("Add selection as tag"), createTag);
    insert(QStringLiteral("Add selection to note"), createNote);
    VqContextMenuItem *payment = insert(QStringLiteral("Payment with purpose"), createPayment);
    // The item is inserted in any case and only hidden when there is no bank data or no selection.
    // The command tests both again when it runs.
    payment->setVisible(document && document->hasBankPaymentData() && m_selection.has_value());

    // The pages.
    if (!locked) {
        separator();
        // A plain entry: it carries no command of its own that validation could refuse.
        QMenu *submenu = pageMenu(false);
        // Moves the submenu from the view to this menu, so that it is deleted together with it.
        // The flags are passed along because setParent() with a parent alone resets them, and the
        // submenu would no longer be a popup window.
        submenu->setParent(menu, submenu->windowFlags());
        submenu->setTitle(vqLocalized(QStringLiteral("PDF Document")));
        menu->insertMenu(top, submenu);
    }
    separator();

    // Each item validates from this view (its responder), wherever the focus is.
    platform::CommandRouter::shared().install(menu);
    return menu;
}

// --- the commands

void QKPDFView::performFieldCommand(const QString &command, QObject *sender)
{
    using namespace QKPDFCommand;
    const std::shared_ptr<DocumentSchema> document = documentOf(*this);

    // Selection commands: the collapsed selected text; none of them saves.
    struct SelectionCommand
    {
        const QString &command;
        bool refusedWhenLocked;
        void (*apply)(DocumentSchema &, const QString &);
    };
    // The flags repeat the conditions under which menuForEvent() inserts the items, as a command
    // can also arrive after the document was locked. A new selection command needs its row here as
    // well as its menu entry.
    static const SelectionCommand selectionCommands[] = {
        {createContact, true,
         [](DocumentSchema &d, const QString &text) { d.vqAssignContactWithTitle(text); }},
        {createReference, true, [](DocumentSchema &d, const QString &text) { d.setName(text); }},
        {createTitle, true, [](DocumentSchema &d, const QString &text) { d.setTitle(text); }},
        {createTag, false, [](DocumentSchema &d, const QString &text) { d.vqAddTags({text}); }},
        {createNote, false,
         [](DocumentSchema &d, const QString &text) {
             // The text is appended as it is, with nothing in between: a note "abc" and a
             // selection "def" give "abcdef". A missing note counts as empty.
             d.setNotes(d.notes().value_or(QString()) + text);
         }},
    };
    for (const SelectionCommand &entry : selectionCommands) {
        if (command != entry.command)
            continue;
        // Once a row matches, the function ends here, whether the text was applied or refused.
        const QString text = selectedText();
        if (text.isEmpty() || !document || (entry.refusedWhenLocked && document->vqIsLocked()))
            return;
        entry.apply(*document, text);
        return;
    }
    if (command == createPayment) {
        const QString text = selectedText();
        // The text travels as the notice's object value, which the bank field reads.
        if (!text.isEmpty() && document && document->hasBankPaymentData())
            platform::NotificationCenter::defaultCenter().post(
                NotificationName::vqShouldPerformPayment, nullptr,
                {{NotificationName::objectKey, text}});
        return;
    }

    // Value commands: the element under the pointer; each saves, also when refused.
    if (!document)
        return;
    const bool locked = document->vqIsLocked();
    if (command == setAmount || command == setTax) {
        const QKFoundNumber *number = elementOf<QKFoundNumber>(*this, sender);
        if (!number)
            return;
        // When locked, or when the element has no decimal value, the fields stay as they are and
        // only the save below runs.
        if (!locked && number->decimalNumber()) {
            const auto *item = qobject_cast<QAction *>(sender);
            // Stays invalid when the sender is no action or carries no data; setTax then takes the
            // last branch.
            const QVariant rate = item ? item->data() : QVariant();
            if (command == setAmount) {
                document->setGross(*number->decimalNumber());
            } else if (rate.metaType() == QMetaType::fromType<platform::Decimal>()) {
                // A rate of 19 chosen on a found 119 passes 19.0 and 119. The sum is updated
                // afterwards, so that it includes the new detail.
                document->vqSetTaxDetailWithPercent(rate.value<platform::Decimal>().toDouble(),
                                                    *number->decimalNumber());
                document->vqTaxUpdateSum();
            } else {
                // Without a rate the found number is the tax amount itself. The existing tax
                // values are removed before it is set, so the single figure does not stand beside
                // older ones.
                document->removeAllTaxValues();
                document->setTax(*number->decimalNumber());
            }
        }
        return save(*document);
    }
    if (command == setDate || command == setPaymentDate) {
        const QKFoundDate *date = elementOf<QKFoundDate>(*this, sender);
        if (!date)
            return;
        // The lock holds back the document date but not the payment date, which can still be set
        // on a locked document.
        if (command == setPaymentDate)
            document->setPaymentDate(date->date());
        else if (!locked)
            document->setDayDate(date->date());
        return save(*document);
    }
    if (command == setIBAN || command == setIBANForContact) {
        const QKFoundIBAN *iban = elementOf<QKFoundIBAN>(*this, sender);
        if (!iban)
            return;
        if (iban->string()) {
            // The same found value goes either to the document or to its contact. A document
            // without a contact changes nothing here, and the save still runs.
            if (command == setIBAN)
                document->setIban(iban->string());
            else if (const std::shared_ptr<ContactSchema> contact = document->vqContact())
                contact->setIban(iban->string());
        }
        return save(*document);
    }
    if (command == setVatIdForContact) {
        const QKFoundVatId *vatId = elementOf<QKFoundVatId>(*this, sender);
        if (!vatId)
            return;
        if (vatId->string()) {
            if (const std::shared_ptr<ContactSchema> contact = document->vqContact())
                contact->setVatId(vatId->string());
        }
        return save(*document);
    }
    if (command == QKPDFCommand::setTitle || command == setReference) {
        const QKFoundIdentifier *identifier = elementOf<QKFoundIdentifier>(*this, sender);
        if (!identifier)
            return;
        // Title and reference are both refused when locked, like the menu items for them; an
        // identifier without a string also leaves the old value in place.
        if (!locked && identifier->string()) {
            if (command == QKPDFCommand::setTitle)
                document->setTitle(identifier->string());
            else
                document->setReference(identifier->string());
        }
        return save(*document);
    }
}
