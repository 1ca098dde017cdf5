/*
 * Builds the pane as a splitter, with the PDF view and the drop zone stacked on one side and the
 * info panel's slot on the other, and keeps them on the same represented document. A newly set
 * object is passed on to the info and PDF controllers before the choice between PDF view and drop
 * zone is made. The overlay buttons report back here: hovering changes the shared hover state, the
 * field tints and the posted highlights, while a click writes the found value into the document
 * and saves its context. Render requests go through the PDF controller's debouncer.
 */
#include "PDF/Views/qk-pdf-detail-view-controller.h"

#include "Database/Assets/asset-loading-state.h"
#include "Database/CoreData/context-helpers.h"
#include "Database/Schema/contact-schema.h"
#include "Database/Schema/document-schema.h"
#include "Database/Schema/settings-schema.h"
#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/notification-names.h"
#include "Libs/UI/Views/vq-view.h"
#include "Libs/UI/folvara-colors.h"
#include "PDF/Views/qk-pdf-controller.h"
#include "PDF/Views/qk-pdf-drop-target-view.h"
#include "PDF/Views/qk-pdf-view.h"
#include "Platform/QebKit/qeb-numbers.h"
#include "SidebarRight/Views/qk-info-view-controller.h"

#include <QApplication>
#include <QSplitter>
#include <QStackedWidget>

namespace {

// These keys form the highlight notification's user info, so receivers must read the same strings.
// The action entry is sent only for a hover that means the tax.
const QString keyName = QStringLiteral("name");
const QString keyColor = QStringLiteral("color");
const QString keyDefaultColor = QStringLiteral("defaultColor");
const QString keyAction = QStringLiteral("action");

// The info panel's width beside the PDF when the pane first shows.
constexpr int infoWidth = 340;

} // namespace

QKPDFDetailViewController::QKPDFDetailViewController(std::shared_ptr<QKFolvaraLibrary> library,
                                                     QObject *parent)
    : VqViewController(std::move(library), parent)
{
    m_pdfController = new QKPDFController(nullptr, this);
    m_pdfController->setReferenceController(this);
    // The info panel of the document's fields; its slot owns it once the view is made.
    auto *info = new QKInfoViewController(nullptr);
    info->setReferenceController(this);
    m_infoController = info;
    didFinishInit();
}

QKPDFDetailViewController::~QKPDFDetailViewController() = default;

// Calling view() makes the PDF view as part of this pane's own view. The info controller is
// embedded last, once its slot exists, so one that was set earlier is picked up here.
QWidget *QKPDFDetailViewController::loadView()
{
    auto *splitter = new QSplitter(Qt::Horizontal);
    // Without this the handle could squeeze a side to nothing; now dragging stops at the minimum
    // widths, 240 for the PDF and 300 for the panel.
    splitter->setChildrenCollapsible(false);
    splitter->setHandleWidth(1);
    QWidget *pdf = m_pdfController->view();
    pdf->setMinimumWidth(240);
    // The PDF view and the drop zone share one place. The PDF view is added first, so it is the
    // one in front until updateDropZone chooses.
    auto *pdfSlot = new QStackedWidget;
    pdfSlot->addWidget(pdf);
    m_dropImage = new QKPDFDropTargetView;
    m_dropImage->setObjectName(QStringLiteral("dropImage"));
    m_dropImage->setDelegate(this);
    pdfSlot->addWidget(m_dropImage);
    m_pdfSlot = pdfSlot;
    splitter->addWidget(pdfSlot);
    m_infoSlot = new VqView;
    m_infoSlot->setObjectName(QStringLiteral("infoSlot"));
    // The panel's rows are laid out to stay whole from 300 points on.
    m_infoSlot->setMinimumWidth(300);
    splitter->addWidget(m_infoSlot);
    // With stretch 1 against 0, width gained by enlarging the window goes to the PDF while the
    // panel keeps its own.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    splitter->setSizes({1000, infoWidth});
    m_splitter = splitter;
    if (m_infoController)
        m_infoSlot->setViewController(m_infoController);
    return splitter;
}

QKPDFView *QKPDFDetailViewController::pdfView() const
{
    return m_pdfController ? m_pdfController->pdfView() : nullptr;
}

// Before the view is made this only remembers the controller, and loadView embeds it later. The
// current object is handed over at once, so a panel set after a document was selected does not
// wait for the next selection.
void QKPDFDetailViewController::setInfoController(VqViewControllerBase *controller)
{
    m_infoController = controller;
    if (m_infoSlot)
        m_infoSlot->setViewController(controller);
    if (controller)
        controller->setRepresentedObject(representedObject());
}

// The document is wrapped as the base pointer type because representedDocument takes exactly that
// type out of the variant. A variant holding another pointer type would read back as no document.
void QKPDFDetailViewController::showDocument(const std::shared_ptr<DocumentSchema> &document)
{
    setRepresentedObject(document ? QVariant::fromValue(platform::ManagedObjectPtr(document))
                                  : QVariant());
}

QKPDFDropTargetView *QKPDFDetailViewController::dropImage() const
{
    return m_dropImage.data();
}

// Does nothing until loadView has made the stack. The result depends on the PDF controller's bytes
// and loading state, so it has to run again after either changes.
void QKPDFDetailViewController::updateDropZone()
{
    if (!m_pdfSlot || !m_dropImage)
        return;
    const std::shared_ptr<DocumentSchema> document = representedDocument();
    // Without a file is also a file that is named but cannot be read and is not on its way
    // (no download under way): the pane says so instead of staying blank.
    const bool unreadable = m_pdfController && !m_pdfController->assetData()
        && vqAssetLoadingStateFromRaw(m_pdfController->assetLoadingState())
                .value_or(VqAssetLoadingState::none)
            == VqAssetLoadingState::none;
    // A named file without bytes brings up the drop zone only in state none, which a raw state
    // that maps to nothing also counts as. While it is loading or failed the PDF view stays in
    // front, since the loading overlay lies over that view. With no document the PDF view is shown
    // too.
    const bool withoutFile = document && (!document->asset() || unreadable);
    m_pdfSlot->setCurrentWidget(withoutFile ? static_cast<QWidget *>(m_dropImage)
                                            : m_pdfController->view());
}

// An empty variant and an object of another kind both give null here, so callers have to check the
// result.
std::shared_ptr<DocumentSchema> QKPDFDetailViewController::representedDocument() const
{
    return std::dynamic_pointer_cast<DocumentSchema>(
        representedObject().value<platform::ManagedObjectPtr>());
}

const QColor &QKPDFDetailViewController::defaultBackgroundColor()
{
    if (!m_defaultBackgroundColor)
        m_defaultBackgroundColor = QApplication::palette().color(QPalette::Base);
    return *m_defaultBackgroundColor;
}

// Remembers the gross field's untinted background so that clearHover can put it back, on the date
// field as well. Without a gross field the value stays empty, and setFieldBackground then falls
// back to the application's palette.
void QKPDFDetailViewController::setupViewVisible()
{
    m_defaultTextFieldBackgroundColor.reset();
    if (m_grossTextField)
        m_defaultTextFieldBackgroundColor = m_grossTextField->palette().color(QPalette::Base);
}

void QKPDFDetailViewController::addRepresentedObjectObservers()
{
    const QVariant object = representedObject();
    if (m_infoController)
        m_infoController->setRepresentedObject(object);
    if (m_pdfController) {
        // The delegate is set before the object, so whatever the controller does on receiving the
        // object already finds this pane.
        m_pdfController->setDelegate(this);
        m_pdfController->setRepresentedObject(object);
        if (QKPDFView *view = m_pdfController->pdfView()) {
            view->setViewController(this);
            // The view is reused from document to document, so without this a new one could open
            // at the old scroll position.
            view->scrollToTop();
        }
    }
    // The lock can differ from one document to the next, and the drop zone's content shows it.
    if (m_dropImage)
        m_dropImage->updateDropContent();
    // Comes after the controller has received the object, because the choice reads the
    // controller's bytes and loading state.
    updateDropZone();
    // From any sender and thread; the render runs here.
    m_n.addObserver(NotificationName::vqShouldUpdatePDFView,
                    platform::NotificationDelivery::onThreadOf(this),
                    [this](const platform::Notification &) { triggerRender(); });
}

// Undoes the hand-over in a fixed order: first the notifications, so that no new render is
// requested for the document being left, then the delegate, and only then the controller's object.
void QKPDFDetailViewController::removeRepresentedObjectObservers()
{
    m_n.removeObservers();
    if (m_pdfController) {
        m_pdfController->setDelegate(nullptr);
        m_pdfController->setRepresentedObject(QVariant());
    }
    if (m_infoController)
        m_infoController->setRepresentedObject(QVariant());
    updateDropZone();
}

void QKPDFDetailViewController::prepareForDestruction()
{
    m_n.removeObservers();
    // Never embedded: nothing else releases it.
    if (m_infoController && !m_infoSlot)
        m_infoController->release();
    VqViewController::prepareForDestruction();
}

// Update notices that come in quick succession share the controller's one debouncer instead of
// each rendering directly. The delayed call holds the controller weakly, because it may be
// destroyed during the wait.
void QKPDFDetailViewController::triggerRender()
{
    if (!m_pdfController)
        return;
    m_pdfController->debounceRender().debounce(
        [controller = QPointer<QKPDFController>(m_pdfController)] {
            if (controller)
                controller->renderFoundOverlays();
        });
}

bool QKPDFDetailViewController::isOptionHeld(Qt::KeyboardModifiers modifiers)
{
    return modifiers & Qt::AltModifier;
}

// Either key is enough. The answer matters only together with Option: a number clicked with Shift
// alone still sets the gross amount.
bool QKPDFDetailViewController::isAddMode(Qt::KeyboardModifiers modifiers)
{
    return modifiers & (Qt::ShiftModifier | Qt::ControlModifier);
}

void QKPDFDetailViewController::postValueHighlightUpdateWithUserInfo(const QVariantMap &userInfo)
{
    platform::NotificationCenter::defaultCenter().post(
        NotificationName::vqShouldUpdateValueHighlights, nullptr, userInfo);
}

// Changes only the base colour in a copy of the field's palette and leaves its other colours
// alone. No colour means the application's default, and a null field, as before the info panel has
// set one, is skipped.
void QKPDFDetailViewController::setFieldBackground(QWidget *field,
                                                   const std::optional<QColor> &color)
{
    if (!field)
        return;
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, color.value_or(QApplication::palette().color(QPalette::Base)));
    field->setPalette(palette);
}

// --- hover

void QKPDFDetailViewController::didMouseEnter(const QKFoundElementPtr &element,
                                              Qt::KeyboardModifiers modifiers)
{
    // A count rather than a flag, because the next button's entry may arrive before the last one's
    // exit. Entering A, entering B and leaving A gives 1, 2, 1, so the pointer still counts as
    // inside.
    ++m_pointerInsideOfButton;
    m_currentElement = element;
    if (QKPDFView *view = pdfView())
        view->updateCursor();
    // The first matching type wins, so a type derived from another must be tested before its base.
    // An element that matches none is still counted and remembered but tints nothing.
    if (dynamic_cast<const QKFoundNumber *>(element.get()))
        return handleNumberMouseEnter(modifiers);
    if (dynamic_cast<const QKFoundDate *>(element.get())) {
        const QColor color = folvaraWithOpacity(folvaraDateColor(), 0.25);
        setFieldBackground(m_dateTextField, color);
        postValueHighlightUpdateWithUserInfo({{keyName, QStringLiteral("date")},
                                              {keyColor, color},
                                              {keyDefaultColor, defaultBackgroundColor()}});
        return;
    }
    if (dynamic_cast<const QKFoundIdentifier *>(element.get())) {
        const QColor color = folvaraWithOpacity(folvaraIdentColor(), 0.25);
        postValueHighlightUpdateWithUserInfo({{keyName, QStringLiteral("ident")},
                                              {keyColor, color},
                                              {keyDefaultColor, defaultBackgroundColor()}});
    }
}

// The keys are read once, on entry. Option with Shift posts "tax" with the action "add", Option
// alone posts "tax" with "set", and without Option it is "gross" with no action.
void QKPDFDetailViewController::handleNumberMouseEnter(Qt::KeyboardModifiers modifiers)
{
    const bool tax = isOptionHeld(modifiers);
    const QColor color = tax ? folvaraTaxColor() : folvaraWithOpacity(folvaraAmountColor(), 0.25);
    // While the tax is meant, the gross field goes back to the plain background, as a click would
    // not change it.
    setFieldBackground(m_grossTextField, tax ? defaultBackgroundColor() : color);
    QVariantMap info {{keyName, tax ? QStringLiteral("tax") : QStringLiteral("gross")},
                      {keyColor, color},
                      {keyDefaultColor, defaultBackgroundColor()}};
    if (tax)
        info.insert(keyAction,
                    isAddMode(modifiers) ? QStringLiteral("add") : QStringLiteral("set"));
    postValueHighlightUpdateWithUserInfo(info);
}

void QKPDFDetailViewController::didMouseExit(const QKFoundElementPtr &element)
{
    --m_pointerInsideOfButton;
    if (QKPDFView *view = pdfView())
        view->updateCursor();
    // An exit that arrives after another button was entered must not wipe the newer hover, so only
    // the current element's exit clears it.
    if (!element || element != m_currentElement)
        return;
    clearHover();
}

// Resets both fields without tracking which one was tinted, then tells the highlight receivers to
// return to the default colour.
void QKPDFDetailViewController::clearHover()
{
    m_currentElement.reset();
    setFieldBackground(m_grossTextField, m_defaultTextFieldBackgroundColor);
    setFieldBackground(m_dateTextField, m_defaultTextFieldBackgroundColor);
    postValueHighlightUpdateWithUserInfo({{keyName, QString()},
                                          {keyColor, defaultBackgroundColor()},
                                          {keyDefaultColor, defaultBackgroundColor()}});
}

void QKPDFDetailViewController::overlayButtonsRemoved()
{
    // Taken before the count is zeroed. The count is set outright because buttons that are gone
    // cannot be relied on to report their exits.
    const bool hovering = m_pointerInsideOfButton != 0 || m_currentElement;
    m_pointerInsideOfButton = 0;
    if (QKPDFView *view = pdfView())
        view->updateCursor();
    if (hovering && m_currentElement)
        clearHover();
}

// --- clicks

void QKPDFDetailViewController::didClick(const QKFoundElementPtr &element,
                                         Qt::KeyboardModifiers modifiers)
{
    const std::shared_ptr<DocumentSchema> document = representedDocument();
    if (!document || !element)
        return;
    if (const auto *number = dynamic_cast<const QKFoundNumber *>(element.get()))
        return handleNumberClick(*number, *document, modifiers);
    didClickRest(*element);
}

// On a locked document the amounts stay as they are. A number without a decimal value changes
// nothing either, with or without Option.
void QKPDFDetailViewController::handleNumberClick(const QKFoundNumber &number,
                                                  DocumentSchema &document,
                                                  Qt::KeyboardModifiers modifiers)
{
    if (!document.vqIsLocked()) {
        if (!isOptionHeld(modifiers)) {
            if (number.decimalNumber())
                document.setGross(*number.decimalNumber());
        } else {
            handleTaxClick(number, document, modifiers);
        }
    }
    // A document that belongs to no context has nothing to save through, so the value then stays
    // only in the object.
    if (platform::ManagedObjectContext *moc = document.managedObjectContext())
        vqSaveAndHandleError(*moc);
}

// Does not test the lock itself; handleNumberClick has done so before calling.
void QKPDFDetailViewController::handleTaxClick(const QKFoundNumber &number,
                                               DocumentSchema &document,
                                               Qt::KeyboardModifiers modifiers)
{
    if (!number.decimalNumber())
        return;
    platform::Decimal tax = *number.decimalNumber();
    // With a document tax of 7, clicking 19 gives 26 in add mode and 19 otherwise. A missing tax
    // counts as zero.
    if (isAddMode(modifiers))
        tax = tax + document.tax().value_or(platform::Decimal::zero());
    const platform::Decimal gross = document.gross().value_or(platform::Decimal::zero());
    const std::optional<platform::Decimal> rate = platform::rateFromGrossWithTax(gross, tax);
    const std::shared_ptr<QKFolvaraLibrary> library = this->library();
    const std::shared_ptr<SettingsSchema> settings = library ? library->settingsShare() : nullptr;
    // The computed rate must equal an entry of the settings' list, with no rounding here. Without
    // a rate, a library or settings, the amount is stored as a plain tax below.
    if (rate && settings && settings->vqTaxRatesList().contains(*rate)) {
        document.setTaxForRate(tax, rate->toDouble());
        return;
    }
    // The old values are removed before the new one is set. In add mode the document's earlier tax
    // is already part of the sum by then.
    document.removeAllTaxValues();
    document.setTax(tax);
}

void QKPDFDetailViewController::didClickRest(const QKFoundElement &element)
{
    const std::shared_ptr<DocumentSchema> document = representedDocument();
    if (!document)
        return;
    // Dates and titles are locked values; the bank data of the sender is not.
    const bool locked = document->vqIsLocked();
    // As with hovering, the first matching type decides which field is written, so reordering
    // these tests could send an IBAN or VAT ID into the title.
    if (const auto *date = dynamic_cast<const QKFoundDate *>(&element)) {
        if (!locked && date->date())
            document->setDayDate(*date->date());
    } else if (dynamic_cast<const QKFoundIBAN *>(&element)) {
        document->setIban(element.string());
    } else if (dynamic_cast<const QKFoundVatId *>(&element)) {
        // The VAT ID belongs to the contact, not the document, so without a contact there is
        // nowhere to put it.
        if (const std::shared_ptr<ContactSchema> contact = document->vqContact())
            contact->setVatId(element.string());
    } else if (dynamic_cast<const QKFoundIdentifier *>(&element)) {
        if (!locked)
            document->setTitle(element.string());
    } else {
        // An unhandled kind of element has changed nothing, so it leaves before the save.
        return;
    }
    if (platform::ManagedObjectContext *moc = document->managedObjectContext())
        vqSaveAndHandleError(*moc);
}
