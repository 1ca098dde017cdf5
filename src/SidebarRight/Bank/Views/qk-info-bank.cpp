/*
 * Shows the document's IBAN with a pay button and carries a payment to the method stored in the
 * user defaults. The button and a menu choice go through doPayment(), which takes the reason from
 * the template, while a notification brings its own reason straight to performPayment(). There
 * dispatchFor() selects a SEPA file, a QR code popover or a URL for a banking application. The
 * chosen method is not kept in a member: it is read from the defaults at each payment, and
 * updatePaymentMenu() may store a first one. Methods that touch the widgets outside a payment call
 * view() beforehand.
 */
#include "SidebarRight/Bank/Views/qk-info-bank.h"

#include "Database/Schema/document-schema.h"
#include "Database/Schema/settings-schema.h"
#include "Libs/Extensions/help-link.h"
#include "Libs/Extensions/notification-names.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/AppKit/binding-adaptor.h"
#include "Platform/AppKit/popover.h"
#include "Platform/Files/atomic-write.h"
#include "Platform/Foundation/alert-presenter.h"
#include "Platform/Foundation/error.h"
#include "Platform/Foundation/user-defaults.h"
#include "Platform/QebKit/qeb-localize.h"
#include "Platform/Store/managed-object-context.h"
#include "SidebarRight/Bank/banking-applications.h"
#include "SidebarRight/Bank/payment-hand-off.h"
#include "SidebarRight/Bank/payment-methods.h"
#include "SidebarRight/Bank/payment-reason.h"
#include "SidebarRight/Bank/sepa-qr-code.h"
#include "SidebarRight/Bank/sepa-transfer.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace {

// Ends the edit in progress in the window, so that a half-typed IBAN or amount counts.
void endEditing(QWidget *window)
{
    if (!window)
        return;
    if (QWidget *focus = window->focusWidget()) {
        // A focused widget without a binding has nothing to commit and is left alone.
        if (auto *binding = platform::BindingAdaptor::bindingOf(focus))
            binding->commitWidget();
    }
}

// Cancelling and an empty selection both give nothing, so the caller has one case to handle. The
// default suffix turns the proposed "sepa" into "sepa.xml" when the user types no extension.
std::optional<QString> defaultSaveTarget(QWidget *window, const QString &proposedName)
{
    QFileDialog dialog(window, QString(), QString(), QStringLiteral("XML (*.xml)"));
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("xml"));
    dialog.selectFile(proposedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

} // namespace

// The save dialog is installed as chooser from the start because paymentWithSEPA() calls it
// unchecked; a replacement must be callable too.
QKInfoBank::QKInfoBank(std::shared_ptr<QKFolvaraLibrary> library, QObject *parent)
    : QKInfoField(std::move(library), parent), m_chooseTarget(defaultSaveTarget)
{ }

QKInfoBank::~QKInfoBank()
{
    // The observer's handler captures `this`, so the registration must not outlive the object. The
    // token is already empty if removeRepresentedObjectObservers() ran before.
    if (m_paymentObserver)
        platform::NotificationCenter::defaultCenter().removeObserver(m_paymentObserver);
}

// The pointer is borrowed and must stay valid as long as it is set; null goes back to the shared
// instance. The menu shows the change only after the next updatePaymentMenu().
void QKInfoBank::setBankingApplications(const BankingApplications *applications)
{
    m_applications = applications;
}

// Borrowed like the applications, with null meaning the standard defaults. Menu and payment both
// read the chosen method from here, so they must see the same object.
void QKInfoBank::setUserDefaults(platform::UserDefaults *defaults)
{
    m_defaults = defaults;
}

// Null without a document or when the document has no context; the callers pass the result on as
// it is.
std::shared_ptr<SettingsSchema> QKInfoBank::settings() const
{
    // The settings of the library that holds the document, whichever library is current.
    const std::shared_ptr<DocumentSchema> doc = document();
    platform::ManagedObjectContext *moc = doc ? doc->managedObjectContext() : nullptr;
    return moc ? SettingsSchema::vqSingleton(*moc) : nullptr;
}

std::optional<QString> QKInfoBank::iban() const
{
    return paymentIban(document());
}

QString QKInfoBank::ibanPlaceholder() const
{
    // A contact without an IBAN gives an empty one: the hint must still show in an empty field.
    const std::optional<QString> payee = iban();
    return payee && !payee->isEmpty() ? *payee : platform::lc(QStringLiteral("IBAN"));
}

// The widgets belong to `view` and are held in QPointers, which turn null when the view is
// destroyed.
void QKInfoBank::buildView(QWidget *view, QVBoxLayout *column)
{
    column->setSpacing(2);
    column->addWidget(caption(platform::lc(QStringLiteral("Bank"))));

    auto *row = new QHBoxLayout;
    row->setSpacing(4);
    m_ibanField = new QLineEdit(view);
    m_ibanField->setObjectName(QStringLiteral("ibanField"));
    m_ibanField->setPlaceholderText(ibanPlaceholder());
    row->addWidget(m_ibanField, 1);

    m_payButton = new QToolButton(view);
    m_payButton->setObjectName(QStringLiteral("payButton"));
    m_payButton->setIconSize(QSize(32, 32));
    m_payButton->setAutoRaise(true);
    m_payButton->setToolTip(platform::lc(QStringLiteral("Pay")));
    connect(m_payButton, &QToolButton::clicked, this, [this] { doPayment(); });
    row->addWidget(m_payButton);

    m_dropdownView = new QWidget(view);
    auto *dropdown = new QHBoxLayout(m_dropdownView);
    dropdown->setContentsMargins(0, 0, 0, 0);
    m_menuButton = new QToolButton(m_dropdownView);
    m_menuButton->setObjectName(QStringLiteral("menuButton"));
    // A press opens the menu at once, so this button needs no click handler of its own.
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_menuButton->setArrowType(Qt::DownArrow);
    m_menuButton->setAutoRaise(true);
    // The button is its arrow: a second, smaller one for the menu would only crowd it.
    m_menuButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    dropdown->addWidget(m_menuButton);
    // Stays hidden until updatePaymentMenu() has counted the methods.
    m_dropdownView->hide();
    row->addWidget(m_dropdownView);
    column->addLayout(row);

    m_popover = new platform::Popover(view);
    // Made without a parent and handed to the popover as its content. It shows either the code or
    // a refusal text, hence the word wrap next to the minimum size.
    m_imageLabel = new QLabel;
    m_imageLabel->setObjectName(QStringLiteral("qrImage"));
    m_imageLabel->setMinimumSize(200, 200);
    m_imageLabel->setAlignment(Qt::AlignCenter);
    m_imageLabel->setWordWrap(true);
    m_popover->setContentWidget(m_imageLabel);
}

void QKInfoBank::addRepresentedObjectObservers()
{
    // The field must exist before it can be bound below.
    view();
    // The PDF view asks for a payment with its selected text as the reason, a value under the
    // object key; anything else in the notice is no reason.
    m_paymentObserver = platform::NotificationCenter::defaultCenter().addObserver(
        NotificationName::vqShouldPerformPayment, nullptr,
        platform::NotificationDelivery::onThreadOf(this),
        [this](const platform::Notification &notification) {
            const QVariant reason = notification.userInfo.value(NotificationName::objectKey);
            if (reason.typeId() == QMetaType::QString)
                performPayment(reason.toString());
        });
    if (const std::shared_ptr<DocumentSchema> doc = document()) {
        platform::BindingAdaptor *binding = bindTextField(m_ibanField, QStringLiteral("iban"));
        // The binding is the context object, so this connection ends when
        // removeRepresentedObjectObservers() deletes the binding. With `this` as context, each new
        // document would add another connection to the same field.
        connect(m_ibanField, &QLineEdit::editingFinished, binding,
                [this] { m_ibanField->setPlaceholderText(ibanPlaceholder()); });
    }
    updatePaymentMenu();
}

// Undoes addRepresentedObjectObservers() but leaves the widgets and the menu in place. Resetting
// the token keeps the destructor from removing the observer a second time.
void QKInfoBank::removeRepresentedObjectObservers()
{
    if (m_paymentObserver) {
        platform::NotificationCenter::defaultCenter().removeObserver(m_paymentObserver);
        m_paymentObserver.reset();
    }
    // Deleting the binding also drops the placeholder connection that hangs on it. Without a
    // binding this deletes null, which does nothing.
    if (m_ibanField)
        delete platform::BindingAdaptor::bindingOf(m_ibanField);
}

// Builds the menu anew each time, so that it follows the applications the desktop finds now, and
// brings the button's icon in line with the stored method.
void QKInfoBank::updatePaymentMenu()
{
    view();
    m_ibanField->setPlaceholderText(ibanPlaceholder());
    const BankingApplications &applications
        = m_applications ? *m_applications : BankingApplications::shared();
    platform::UserDefaults &defaults
        = m_defaults ? *m_defaults : platform::UserDefaults::standard();
    const QList<payment::Method> methods = payment::availableMethods(applications);

    delete m_menu;
    m_menu = new QMenu(m_menuButton);
    for (const payment::Method &method : methods) {
        QAction *action = m_menu->addAction(method.icon, method.title);
        action->setData(method.id);
        const QString id = method.id;
        connect(action, &QAction::triggered, this, [this, id] { handleChange(id); });
    }
    // chooseMethod() can write the first method to the defaults when the stored one is not on
    // offer, so the icon shown here and the method performPayment() reads agree.
    if (const std::optional<qsizetype> chosen = payment::chooseMethod(methods, defaults))
        m_payButton->setIcon(methods[*chosen].icon);
    // The two built-in methods already make two, so the arrow shows even with no banking
    // application installed.
    m_hasMenu = methods.size() > 1;
    m_dropdownView->setVisible(m_hasMenu);
    if (m_hasMenu)
        m_menuButton->setMenu(m_menu);
}

// The order matters: the identifier is stored first, because updatePaymentMenu() takes the icon
// from the defaults and performPayment() the method. An empty identifier clears the choice, after
// which updatePaymentMenu() falls back to the first method offered.
void QKInfoBank::handleChange(const QString &identifier)
{
    platform::UserDefaults &defaults
        = m_defaults ? *m_defaults : platform::UserDefaults::standard();
    if (identifier.isEmpty())
        defaults.removeObject(payment::chosenMethodKey);
    else
        defaults.set(payment::chosenMethodKey, identifier);
    defaults.synchronize();
    updatePaymentMenu();
    doPayment();
}

void QKInfoBank::doPayment()
{
    const std::shared_ptr<DocumentSchema> doc = document();
    // Without a document a click does nothing; not even the help opens, since performPayment() is
    // never reached.
    if (!doc)
        return;
    performPayment(templatePaymentReason(doc, settings()));
}

void QKInfoBank::performPayment(const std::optional<QString> &reason)
{
    // Filtered here once for the SEPA file and both URLs. The QR code does not use this text and
    // fetches its own reason.
    const std::optional<QString> filtered = sepaFiltered(reason);
    platform::UserDefaults &defaults
        = m_defaults ? *m_defaults : platform::UserDefaults::standard();
    const QString id = defaults.string(payment::chosenMethodKey).value_or(QString());
    // Tested before the document, so a missing choice opens the help even when there is nothing to
    // pay. The key can be empty after updatePaymentMenu() when the first method had no icon and
    // was not stored.
    if (id.isEmpty()) {
        showBankingHelp();
        return;
    }
    const std::shared_ptr<DocumentSchema> doc = document();
    if (!doc)
        return;
    const BankingApplications &applications
        = m_applications ? *m_applications : BankingApplications::shared();
    switch (payment::dispatchFor(id, applications.settings().transferId)) {
    case payment::Dispatch::sepaFile:
        paymentWithSEPA(doc, filtered);
        break;
    case payment::Dispatch::sepaQrCode:
        paymentWithQRCode(doc);
        break;
    case payment::Dispatch::transferApp:
        openPaymentUrl(transferUrl(applications.settings().transferUrl, *doc, iban(), filtered),
                       applications.settings().transferId);
        break;
    case payment::Dispatch::singlePaymentApp:
        // The stored id itself names the program to start, not the configured single-payment id,
        // because dispatchFor() sends every id it does not recognise here.
        openPaymentUrl(singlePaymentUrl(*doc, iban(), filtered), id);
        break;
    }
}

void QKInfoBank::paymentWithSEPA(const std::shared_ptr<DocumentSchema> &doc,
                                 const std::optional<QString> &reason)
{
    QWidget *window = view()->window();
    // Must come before the XML is made, which reads the IBAN and the document's values; otherwise
    // text still in the field would be left out.
    endEditing(window);
    const auto made
        = SepaTransfer::xml(*doc, settings(), iban(), reason, QDateTime::currentDateTime());
    const std::shared_ptr<platform::AlertPresenter> alerts = platform::alertPresenter();
    // The result holds either the finished XML or a problem. Problems are settled before the save
    // dialog, so the user is not asked for a path when there is nothing to write.
    if (const SepaTransfer::Problem *problem = std::get_if<SepaTransfer::Problem>(&made)) {
        const SepaTransfer::Alert alert = SepaTransfer::alertFor(*problem, *doc);
        if (*problem == SepaTransfer::Problem::templateUnreadable)
            vqLog().error(QStringLiteral("#bank The SEPA template cannot be read"));
        if (!alerts)
            return;
        // Missing setup offers a button for the settings and an unreadable template is only
        // logged; the remaining problems get a plain alert.
        if (*problem == SepaTransfer::Problem::setupMissing)
            alerts->choose(alert.message, alert.informativeText,
                           {platform::lc(QStringLiteral("Open settings"))});
        else if (*problem != SepaTransfer::Problem::templateUnreadable)
            alerts->showAlert(alert.message, alert.informativeText);
        return;
    }
    // The file holds the IBANs and names of both parties: it is written, never logged.
    const QString xml = std::get<QString>(made);
    const std::optional<QString> target
        = m_chooseTarget(window, platform::lc(QStringLiteral("sepa")));
    if (!target)
        return;
    // A failed write ends here instead of travelling up into the event loop, which Qt does not
    // support for exceptions. It is logged even when no alert can be shown.
    try {
        platform::writeFileAtomically(*target, xml.toUtf8());
    } catch (const platform::Error &error) {
        vqLog().warning(QStringLiteral("#bank The SEPA file was not saved: ") + error.message());
        if (alerts)
            alerts->showAlert(platform::lc(QStringLiteral("The SEPA file could not be saved.")),
                              error.message());
    }
}

// The image is kept before the label is checked, so image() answers without a label too. A null
// image empties the label, including a refusal text left from an earlier payment.
void QKInfoBank::setImage(const QImage &image)
{
    m_image = image;
    if (!m_imageLabel)
        return;
    m_imageLabel->clear();
    m_imageLabel->setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
}

void QKInfoBank::paymentWithQRCode(const std::shared_ptr<DocumentSchema> &doc)
{
    // Cleared before any check, so that an early return cannot leave the previous payment's code
    // behind.
    setImage({});
    const std::optional<QString> payee = iban();
    // Only a document with neither an IBAN of its own nor a contact stops here, without opening
    // the popover. A contact without IBAN gives an empty string, which passes this test.
    if (!doc || !payee)
        return;
    if (const std::optional<QString> refusal = sepaqr::refusal(*doc)) {
        // The popover says why there is no code rather than opening empty.
        if (m_imageLabel)
            m_imageLabel->setText(*refusal);
    } else {
        // The code takes its reason from the library's template, never from a selection.
        const std::optional<QString> reason = templatePaymentReason(doc, settings());
        const std::optional<QString> url
            = sepaqr::generatedImageUrl(sepaqr::paymentObject(*doc, *payee, reason));
        if (url)
            setImage(sepaqr::imageFromDataUrl(*url));
    }
    m_popover->showRelativeTo(m_payButton->rect(), m_payButton, Qt::RightEdge);
}

// Query and fragment are set through QUrl, which puts them in the right order and encodes them:
// the address ends in "?ref=folvara-space#banking".
void QKInfoBank::showBankingHelp()
{
    QUrl url(vqProductPageAddress(u"/help"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("ref"), QStringLiteral("folvara-space"));
    url.setQuery(query);
    url.setFragment(QStringLiteral("banking"));
    if (url.isValid())
        QDesktopServices::openUrl(url);
}
