/*
 * Builds the form's rows once and then keeps them in step with the shared state. An edit travels
 * from a control's signal into a setter of the state; when the state reports a change, refresh()
 * writes its values back into the controls and decides which rows are visible. The state is thus
 * the source of what is shown, and the controls only mirror it. Controls whose signals also fire
 * on changes made by code rely on such a write ending the round trip once both sides agree.
 */
#include "Database/Create/Views/library-create-view.h"

#include "Database/Create/Views/password-strength-meter.h"
#include "Database/Create/currency-codes.h"
#include "Database/Create/state-create.h"
#include "Database/Create/tax-rate-input.h"
#include "Libs/Extensions/localization.h"
#include "Settings/Library/Views/app-help-label.h"
#include "Settings/TaxRates/Views/tax-rate-chips-editor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr int indent = 20;
constexpr int fakeCountWidth = 80;
const QUrl encryptionLearnMoreUrl(QStringLiteral("https://folvara.app/updates-22#encrypt"));

QString lc(const char *key)
{
    return vqLocalized(QString::fromLatin1(key));
}

// A switch bound to one Boolean of the state, without a text of its own (its row labels it).
QCheckBox *makeSwitch(QWidget *parent)
{
    auto *box = new QCheckBox(parent);
    // Strong focus takes both Tab and a click, whatever focus rule the platform's style has for
    // buttons.
    box->setFocusPolicy(Qt::StrongFocus);
    return box;
}

} // namespace

// The order matters: refresh() uses the controls that build() creates, so it may be neither
// connected nor called before build() is done. The last call brings in the values the state
// already holds, for which no change signal will come.
VqLibraryCreateView::VqLibraryCreateView(std::shared_ptr<StateCreate> state, QWidget *parent)
    : QWidget(parent), m_state(std::move(state))
{
    build();
    connect(m_state.get(), &StateCreate::changed, this, &VqLibraryCreateView::refresh);
    refresh();
}

VqLibraryCreateView::~VqLibraryCreateView() = default;

void VqLibraryCreateView::build()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_section = new QGroupBox(lc("new.dialogExtensionTitle"), this);
    outer->addWidget(m_section);
    // The section keeps to its rows however tall the panel is.
    outer->addStretch(1);
    // Rows are created without a parent below; adding them to this layout makes the section their
    // parent and thereby their owner.
    auto *rows = new QVBoxLayout(m_section);
    rows->setSpacing(8);

    // 1: storage type
    m_storageType = new QComboBox;
    // Each item carries the Boolean that goes to the state. The order counts as well: refresh()
    // selects index 0 for a package and index 1 for a folder.
    m_storageType->addItem(lc("s.storageTypePackage"), true);
    m_storageType->addItem(lc("s.storageTypeFolder"), false);
    // This signal comes only from a choice of the user, so the selection that refresh() makes by
    // code does not return to the state.
    connect(m_storageType, &QComboBox::activated, this,
            [this](int index) { m_state->setIsPackage(m_storageType->itemData(index).toBool()); });
    rows->addWidget(
        new AppHelpLabel(lc("s.storageTypeLabel"), QStringLiteral("folder"), m_storageType));

    // 2, 3: currency and tax rates
    m_currency = new QComboBox;
    QStringList codes = currencyCodes();
    // A box that is not editable cannot select a text it does not list. A currency outside the
    // known codes is therefore put in front, so that refresh() can show it.
    if (!codes.contains(m_state->currency()))
        codes.prepend(m_state->currency());
    m_currency->addItems(codes);
    m_currency->setMaxVisibleItems(16);
    connect(m_currency, &QComboBox::textActivated, this,
            [this](const QString &code) { m_state->setCurrency(code); });
    m_currencyRow
        = new AppHelpLabel(lc("s.currencyLabel"), QStringLiteral("setcurrency"), m_currency);
    rows->addWidget(m_currencyRow);
    m_taxRatesRow = new AppHelpLabel(lc("s.taxRatesLabel"), QStringLiteral("settaxrates"),
                                     buildTaxRateEditor());
    rows->addWidget(m_taxRatesRow);

    // 4: number of generated documents
    m_fakeCountRow = new QWidget;
    auto *fakeLayout = new QHBoxLayout(m_fakeCountRow);
    fakeLayout->setContentsMargins(0, 0, 0, 0);
    fakeLayout->addWidget(new QLabel(lc("s.fakeCountLabel")));
    fakeLayout->addStretch(1);
    m_fakeCount = new QSpinBox;
    // Set before the signal is connected: the new minimum lifts the box's initial 0 to 1, and that
    // step must not overwrite the count in the state.
    m_fakeCount->setRange(1, 100000);
    m_fakeCount->setAlignment(Qt::AlignRight);
    m_fakeCount->setFixedWidth(fakeCountWidth);
    m_fakeCount->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_fakeCount->setGroupSeparatorShown(true);
    connect(m_fakeCount, &QSpinBox::valueChanged, this,
            [this](int value) { m_state->setFakeCount(value); });
    fakeLayout->addWidget(m_fakeCount);
    rows->addWidget(m_fakeCountRow);

    // 5 to 7: the options of a copy
    m_stripHistory = makeSwitch(nullptr);
    // Unlike the choice boxes above, this signal also fires when refresh() sets the switch. The
    // handler then passes on the value the state already holds, and setting the switch to it again
    // fires nothing, so the exchange ends. The other switches work the same way.
    connect(m_stripHistory, &QCheckBox::toggled, this,
            [this](bool on) { m_state->setStripHistory(on); });
    m_stripHistoryRow
        = new AppHelpLabel(lc("s.stripHistory"), QStringLiteral("copy"), m_stripHistory);
    rows->addWidget(m_stripHistoryRow);
    m_stripOriginal = new QCheckBox(lc("s.stripOriginal"));
    connect(m_stripOriginal, &QCheckBox::toggled, this,
            [this](bool on) { m_state->setStripOriginal(on); });
    // The wrapper is kept as the row, since hiding only the check box would leave the empty
    // wrapper in the layout.
    m_stripOriginalRow = indented(m_stripOriginal);
    rows->addWidget(m_stripOriginalRow);
    m_repairMode = makeSwitch(nullptr);
    connect(m_repairMode, &QCheckBox::toggled, this,
            [this](bool on) { m_state->setRepairMode(on); });
    m_repairModeRow
        = indented(new AppHelpLabel(lc("s.repairMode"), QStringLiteral("repair"), m_repairMode));
    rows->addWidget(m_repairModeRow);
    m_openAfter = new QCheckBox(lc("s.openAfter"));
    connect(m_openAfter, &QCheckBox::toggled, this, [this](bool on) { m_state->setOpenAfter(on); });
    rows->addWidget(m_openAfter);

    // 8 to 12: encryption
    m_useEncryption = makeSwitch(nullptr);
    connect(m_useEncryption, &QCheckBox::toggled, this,
            [this](bool on) { m_state->setUseEncryption(on); });
    rows->addWidget(
        new AppHelpLabel(lc("s.useEncryption"), QStringLiteral("encrypt"), m_useEncryption));
    m_password = new QLineEdit;
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setPlaceholderText(lc("s.passwordPlaceholder"));
    // Reports typing only, not the text that refresh() sets, so a password coming from the state
    // is not sent back to it.
    connect(m_password, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_state->setPassword(text); });
    m_passwordConfirm = new QLineEdit;
    m_passwordConfirm->setEchoMode(QLineEdit::Password);
    m_passwordConfirm->setPlaceholderText(lc("s.passwordConfirmPlaceholder"));
    connect(m_passwordConfirm, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_state->setPasswordConfirm(text); });
    m_meter = new PasswordStrengthMeter;
    m_warning = buildEncryptionWarning();
    // refresh() shows and hides these four together. The warning spans the full width, while the
    // others are indented under the switch.
    m_encryptionRows
        = {indented(m_password), indented(m_passwordConfirm), indented(m_meter), m_warning};
    for (QWidget *row : std::as_const(m_encryptionRows))
        rows->addWidget(row);
}

// Wraps the widget in a new row with a 20 pixel left margin. The row becomes its parent, so
// callers must show or hide the row, not just the widget.
QWidget *VqLibraryCreateView::indented(QWidget *widget)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(indent, 0, 0, 0);
    layout->addWidget(widget);
    return row;
}

// Creates the editor that refresh() and the chip accessors use. Added and removed rates go to the
// state first; the chips follow when refresh() passes the state's rates to the editor.
QWidget *VqLibraryCreateView::buildTaxRateEditor()
{
    m_taxRates = new TaxRateChipsEditor;
    connect(m_taxRates, &TaxRateChipsEditor::rateAdded, this,
            [this](const QString &key, const VqTaxRate &rate) { m_state->setTaxRate(key, rate); });
    connect(m_taxRates, &TaxRateChipsEditor::rateRemoved, this,
            &VqLibraryCreateView::removeTaxRate);
    m_taxRates->setMaximumWidth(260);
    return m_taxRates;
}

// Returns an outer widget around the coloured box: its 4 pixel top margin stays outside the
// background, which a margin in the box's own layout would not.
QWidget *VqLibraryCreateView::buildEncryptionWarning()
{
    auto *box = new QWidget;
    // The style sheet selects by this name, so the background and rounded corners apply to the box
    // and not to the labels inside it.
    box->setObjectName(QStringLiteral("encryptionWarning"));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral(
        "#encryptionWarning { background-color: rgba(255, 149, 0, 31); border-radius: 8px; }"));
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    auto *symbol = new QLabel(QStringLiteral("\u26A0"));
    QFont big = symbol->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    symbol->setFont(big);
    symbol->setStyleSheet(QStringLiteral("color: rgb(255, 149, 0);"));
    layout->addWidget(symbol, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    auto *warning = new QLabel(lc("s.passwordWarning"));
    warning->setWordWrap(true);
    texts->addWidget(warning);
    // The label is rendered as HTML, so the translated text is escaped; a "&" or "<" in it would
    // otherwise be read as markup. Both arguments go into one call, so a percent sign in the
    // address is not taken for a placeholder.
    auto *link = new QLabel(
        QStringLiteral("<a href=\"%1\">%2 \u2197</a>")
            .arg(encryptionLearnMoreUrl.toString(), lc("s.passwordLearnMore").toHtmlEscaped()));
    link->setTextInteractionFlags(Qt::TextBrowserInteraction);
    connect(link, &QLabel::linkActivated, this,
            [](const QString &address) { QDesktopServices::openUrl(QUrl(address)); });
    texts->addWidget(link);
    layout->addLayout(texts, 1);
    auto *spaced = new QWidget;
    auto *spacedLayout = new QVBoxLayout(spaced);
    spacedLayout->setContentsMargins(0, 4, 0, 0);
    spacedLayout->addWidget(box);
    return spaced;
}

QStringList VqLibraryCreateView::taxRateChipTexts() const
{
    return m_taxRates->chipTexts();
}

QLineEdit *VqLibraryCreateView::newTaxRateField() const
{
    return m_taxRates->newRateField();
}

QToolButton *VqLibraryCreateView::addTaxRateButton() const
{
    return m_taxRates->addButton();
}

QToolButton *VqLibraryCreateView::removeTaxRateButton(const QString &key) const
{
    return m_taxRates->removeButton(key);
}

void VqLibraryCreateView::addTaxRate()
{
    m_taxRates->addTypedRate();
}

// Changes only the state; the chip disappears when the resulting refresh() hands the remaining
// rates to the editor.
void VqLibraryCreateView::removeTaxRate(const QString &key)
{
    m_state->removeTaxRate(key);
}

// Runs on every reported change, including those caused by the user's typing, so each step must do
// no harm when its control is already up to date.
void VqLibraryCreateView::refresh()
{
    const StateCreateMode mode = m_state->mode();
    const bool newLibrary = mode == StateCreateMode::create || mode == StateCreateMode::fake;
    const bool copy = mode == StateCreateMode::duplicate;
    const bool encrypted = m_state->useEncryption();

    m_storageType->setCurrentIndex(m_state->isPackage() ? 0 : 1);
    m_currencyRow->setVisible(newLibrary);
    m_taxRatesRow->setVisible(newLibrary);
    m_currency->setCurrentText(m_state->currency());
    m_taxRates->setRates(m_state->taxRates());
    m_fakeCountRow->setVisible(mode == StateCreateMode::fake);
    if (m_fakeCount->value() != m_state->fakeCount())
        m_fakeCount->setValue(m_state->fakeCount());
    m_stripHistoryRow->setVisible(copy);
    // The two dependent options exclude each other: in a copy with stripped history this row shows
    // and the repair row hides, without it the reverse. In other modes both are hidden.
    m_stripOriginalRow->setVisible(copy && m_state->stripHistory());
    m_repairModeRow->setVisible(copy && !m_state->stripHistory());
    m_openAfter->setVisible(copy);
    m_stripHistory->setChecked(m_state->stripHistory());
    m_stripOriginal->setChecked(m_state->stripOriginal());
    m_repairMode->setChecked(m_state->repairMode());
    m_openAfter->setChecked(m_state->openAfter());
    m_useEncryption->setChecked(encrypted);

    // Comes before the focus request at the end, because a hidden field cannot take the keyboard.
    for (QWidget *row : std::as_const(m_encryptionRows))
        row->setVisible(encrypted);
    // Every keystroke returns here through the state. Setting an equal text again would move the
    // cursor to the end, which disturbs typing in the middle of the password.
    if (m_password->text() != m_state->password())
        m_password->setText(m_state->password());
    if (m_passwordConfirm->text() != m_state->passwordConfirm())
        m_passwordConfirm->setText(m_state->passwordConfirm());
    m_meter->setStrength(m_state->passwordStrength());
    m_meter->setErrorText(m_state->passwordsMismatch()
                              ? std::optional(vqLocalized(QStringLiteral("s.passwordMismatch")))
                              : std::nullopt);
    // Switching encryption on hands the keyboard to the password field.
    if (encrypted && !m_encryptionWasOn && isVisible())
        m_password->setFocus(Qt::OtherFocusReason);
    // Stays false while the form is hidden, as no focus has been given then; showEvent() takes
    // care of that case.
    m_encryptionWasOn = encrypted && isVisible();
}

// Covers encryption that was on before the form appeared, when refresh() could not give the focus.
// Recording it here keeps the next refresh() from pulling the keyboard back to the password field.
void VqLibraryCreateView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_state->useEncryption())
        m_password->setFocus(Qt::OtherFocusReason);
    m_encryptionWasOn = m_state->useEncryption();
}
