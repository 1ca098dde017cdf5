// The money rows of the info panel for a foreign receipt: gross with the converted amount,
// two tax rates, contact, category, tags and the bank row; and the bank row's QR popover.
#include "Database/CoreData/app-workspace.h"
#include "Database/CoreData/context-helpers.h"
#include "Database/Schema/base-schema.h"
#include "Database/Schema/document-schema.h"
#include "Database/Schema/settings-schema.h"
#include "Platform/AppKit/popover.h"
#include "Platform/Foundation/user-defaults.h"
#include "SidebarRight/Bank/Views/qk-info-bank.h"
#include "SidebarRight/Bank/banking-applications.h"
#include "SidebarRight/Bank/payment-methods.h"
#include "SidebarRight/Props/Views/qk-info-contact.h"
#include "SidebarRight/Props/Views/qk-info-gross.h"
#include "SidebarRight/Props/Views/qk-info-tags.h"
#include "SidebarRight/Props/Views/qk-info-tax-values.h"
#include "screenshot-registry.h"
#include "support/fixture-library.h"
#include "support/library-database.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A library in euros whose first receipt is in US dollars, converted, with two tax amounts,
// a contact with an IBAN, a category and two tags.
class MoneyPanelHost : public QWidget
{
public:
    // The setup runs in a fixed order: fill the database, overwrite its first document, save, then
    // build the rows and hand them that record. `qrPopover` only picks the stored payment method;
    // the popover itself stays closed until `openQrPopover` is called.
    explicit MoneyPanelHost(bool qrPopover = false)
    {
        m_workspace->setDefaultCurrency(QStringLiteral("EUR"));
        // The workspace, already set to euros, is tied to the context before any record is made or
        // any row reads one.
        vqSetWorkspace(*m_db.main(), m_workspace);
        fixturelib::FixtureRecipe recipe;
        recipe.documents = 20;
        const fixturelib::FixtureContents contents
            = fixturelib::generateFixtureLibrary(*m_db.main(), recipe);
        auto settings = SettingsSchema::vqSingleton(*m_db.main());
        // These are the same two percentages that the tax details below are entered under.
        settings->vqSetTaxRatesList({{QStringLiteral("19"), {19}}, {QStringLiteral("7"), {7}}});
        settings->setSRevisionSafetyMode(0);
        m_doc = vqGetRecord<DocumentSchema>(m_db.main().get(), contents.documentUids.first());
        // The record comes from the fixture generator, so its type, confirmation, currency and
        // amounts are all set here rather than relied on.
        m_doc->setDoctype(std::nullopt);
        m_doc->setConfirmed(false);
        m_doc->setCurrencyCode(QStringLiteral("USD"));
        // The three figures belong together and are typed in, not computed: 119 USD at a rate of
        // 0.92 is 109.48 EUR. Change one and the others have to follow.
        m_doc->setGross(platform::Decimal(119));
        m_doc->setAmount(platform::Decimal::fromString(u"109.48").value_or(platform::Decimal()));
        m_doc->setExchangeRate(
            platform::Decimal::fromString(u"0.92").value_or(platform::Decimal()));
        // Tax details the fixture may have brought along are dropped first, so that just the 19
        // and 7 percent entries remain.
        m_doc->removeAllTaxValues();
        m_doc->vqSetTaxDetailWithPercent(
            19, platform::Decimal::fromString(u"15.97").value_or(platform::Decimal()));
        m_doc->vqSetTaxDetailWithPercent(
            7, platform::Decimal::fromString(u"1.40").value_or(platform::Decimal()));
        // Called once both details are in, so that it sees the pair: 15.97 and 1.40, together
        // 17.37.
        m_doc->vqTaxUpdateSum();
        m_doc->setIban(QStringLiteral("DE02120300000000202051"));
        vqSaveAndHandleError(*m_db.main());

        setWindowTitle(QStringLiteral("Info panel"));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto *pdfSide = new QLabel(QStringLiteral("PDF"), this);
        pdfSide->setAlignment(Qt::AlignCenter);
        pdfSide->setAutoFillBackground(true);
        pdfSide->setBackgroundRole(QPalette::Mid);
        // The label takes all the stretch while the scroll area keeps 340 pixels, so in a window
        // 1440 wide the PDF side gets 1100.
        row->addWidget(pdfSide, 1);
        auto *scroll = new QScrollArea(this);
        scroll->setFixedWidth(340);
        // Lets the column follow the width of the viewport; otherwise it would stay at its own
        // size.
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        // Made without a parent because `setWidget` below takes ownership of it.
        auto *column = new QWidget;
        auto *fields = new QVBoxLayout(column);
        fields->setContentsMargins(0, 8, 0, 8);
        fields->setSpacing(0);
        scroll->setWidget(column);
        row->addWidget(scroll);

        // Stored before the bank row is given these defaults and the record, so the row finds the
        // method from the start. It is written on each construction, so a value left in the file
        // by an earlier run does not count.
        m_defaults.set(payment::chosenMethodKey, qrPopover ? payment::sepaQrId : payment::sepaId);
        m_bank = new QKInfoBank(nullptr, this);
        m_bank->setBankingApplications(&m_applications);
        m_bank->setUserDefaults(&m_defaults);
        // The order is both the order of the rows on screen and the index used below: the tags row
        // has to stay at position 4.
        m_fields = {new QKInfoGross(nullptr, this),   new QKInfoTaxValues(nullptr, this),
                    new QKInfoContact(nullptr, this), new QKInfoCategory(nullptr, this),
                    new QKInfoTags(nullptr, this),    m_bank};
        for (VqViewControllerBase *field : m_fields) {
            fields->addWidget(field->view());
            // Each row gets the same record, wrapped as the base pointer type, so the rows all
            // show one document.
            field->setRepresentedObject(QVariant::fromValue<platform::ManagedObjectPtr>(m_doc));
        }
        fields->addStretch();
        // Tags are added only after the row has its record. If the list is reordered, the cast
        // gives null and the picture simply has no tags.
        if (auto *tags = dynamic_cast<QKInfoTags *>(m_fields[4])) {
            tags->addTag(QStringLiteral("Travel"));
            tags->addTag(QStringLiteral("Conference 2026"));
        }
    }

    // Pays by QR code. The popover is a window of its own, which a picture of this window
    // leaves out: it is shown inside the window, where it opens, beside the pay button.
    void openQrPopover()
    {
        // Opens the QR popover only when the host was built with `qrPopover` true, since the
        // method comes from the stored default.
        m_bank->doPayment();
        platform::Popover *popover = m_bank->popover();
        popover->hide();
        // The `Qt::Widget` flag turns the popover from a window into a child of this one.
        // Reparenting also leaves a widget hidden, hence the `show` below.
        popover->setParent(this, Qt::Widget);
        popover->setAutoFillBackground(true); // a window of its own paints its background
        popover->adjustSize();
        const QWidget *pay = m_bank->payButton();
        // The middle of the button's left edge, in this window's coordinates. With that point at
        // (1200, 500) and a popover of 300 by 200, the popover moves to (892, 400): 8 pixels left
        // of the button and centred on it.
        const QPoint button = pay->mapTo(this, QPoint(0, pay->height() / 2));
        popover->move(button.x() - popover->width() - 8, button.y() - popover->height() / 2);
        popover->show();
        popover->raise();
        // The picture is taken at once: let the panel paint first.
        QTest::qWait(300);
    }

private:
    // Declared first, so among the members it is destroyed last, after the workspace and the
    // record taken from it.
    dbtest::LibraryDatabase m_db;
    std::shared_ptr<AppWorkspace> m_workspace = std::make_shared<AppWorkspace>();
    // A file in the temporary folder, which keeps the payment method chosen here out of the user's
    // own defaults.
    platform::UserDefaults m_defaults {QDir::tempPath()
                                       + QStringLiteral("/info-money-shots.plist")};
    BankingApplications m_applications {
        {QStringLiteral("org.example.NoBankA"), QStringLiteral("org.example.NoBankB"), {}}};
    std::shared_ptr<DocumentSchema> m_doc;
    // The same object as the last entry of `m_fields`, kept under its own type for
    // `openQrPopover`.
    QKInfoBank *m_bank = nullptr;
    QList<VqViewControllerBase *> m_fields;
};

const screenshots::Registration fullPanel {{
    QStringLiteral("info-panel-full"),
    [] { return std::make_unique<MoneyPanelHost>(false); },
    {QSize(1440, 900)},
    400,
}};

// The cast in the last callback holds because the factory beside it makes a `MoneyPanelHost`; the
// two must change together.
const screenshots::Registration qrPopover {{
    QStringLiteral("info-qr-popover"),
    [] { return std::make_unique<MoneyPanelHost>(true); },
    {QSize(1440, 900)},
    400,
    [](QWidget &window) { static_cast<MoneyPanelHost &>(window).openQrPopover(); },
}};

} // namespace
