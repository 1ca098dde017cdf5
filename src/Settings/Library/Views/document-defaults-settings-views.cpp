/*
 * Builds three settings rows whose values live in the shared settings record, with no second copy
 * kept in the views. The currency and tax rate views register through observe and reread the
 * record when their attribute changes, while the document type view leaves its binding to
 * bindRecordChoice. Tax rate edits travel from the editor's signals into the record and come back
 * to the editor through the observer. The currency and tax rate constructors read the record at
 * once, so the settings must not be null.
 */
#include "Settings/Library/Views/document-defaults-settings-views.h"

#include "Database/Schema/document-schema.h"
#include "Database/Schema/settings-schema.h"
#include "Libs/UI/Views/qk-segmented-control.h"
#include "Platform/QebKit/qeb-localize.h"
#include "Settings/Library/Views/app-help-label.h"
#include "Settings/Library/Views/record-choice-binding.h"
#include "Settings/TaxRates/Views/tax-rate-chips-editor.h"

#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QVBoxLayout>

using platform::lc;

namespace {

// The view's one row: a help label around the control.
void setRow(QWidget *view, const char *labelKey, const char *anchor, QWidget *content)
{
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(
        new AppHelpLabel(lc(QString::fromLatin1(labelKey)), QString::fromLatin1(anchor), content));
}

// Ties an observer to the life of a view: `show` runs on every reported change of the key until
// the view is destroyed.
void observe(QWidget *view, const std::shared_ptr<SettingsSchema> &settings, QStringView key,
             std::function<void()> show)
{
    const auto id = settings->addObserver(
        key.toString(), [show](const platform::ManagedObject::Change &) { show(); });
    // The handler holds its own shared pointer to the record. QObject emits destroyed after the
    // view's members are gone, so m_settings could no longer be used to unregister.
    QObject::connect(view, &QObject::destroyed, [settings, id] { settings->removeObserver(id); });
}

} // namespace

CurrencySettingsView::CurrencySettingsView(const std::shared_ptr<QKFolvaraLibrary> &library,
                                           std::shared_ptr<SettingsSchema> settings,
                                           QWidget *parent)
    : QWidget(parent), m_library(library), m_settings(std::move(settings))
{
    m_text = new QLabel(currencyText(*m_settings));
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setRow(this, "s.currencyLabel", "setcurrency", m_text);
    observe(this, m_settings, SettingsSchema::Keys::sCurrency,
            [this] { m_text->setText(currencyText(*m_settings)); });
}

QString CurrencySettingsView::currencyText(const SettingsSchema &settings)
{
    // A missing code and an empty one are treated alike, and the fallback is only displayed, not
    // stored: with neither set, a German locale for Germany shows "EUR".
    if (const auto code = settings.sCurrency(); code && !code->isEmpty())
        return *code;
    const QString local = QLocale().currencySymbol(QLocale::CurrencyIsoCode);
    return local.isEmpty() ? QStringLiteral("USD") : local;
}

TaxRatesSettingsView::TaxRatesSettingsView(const std::shared_ptr<QKFolvaraLibrary> &library,
                                           std::shared_ptr<SettingsSchema> settings,
                                           const QString &newTaxRate, QWidget *parent)
    : QWidget(parent), m_library(library), m_settings(std::move(settings))
{
    m_editor = new TaxRateChipsEditor;
    m_editor->setMaximumWidth(300);
    setRow(this, "s.taxRatesLabel", "settaxrates", m_editor);
    // Only prefills the input field; the rate joins the list when the editor reports it as added.
    m_editor->newRateField()->setText(newTaxRate);
    connect(m_editor, &TaxRateChipsEditor::rateAdded, this,
            [this](const QString &key, const VqTaxRate &rate) {
                // Starts from the list now in the record, not from what the editor shows, so rates
                // changed elsewhere in the meantime are kept. An existing entry under the same key
                // is replaced.
                auto rates = m_settings->vqDecodeTaxRates();
                rates[key] = rate;
                m_settings->vqSetTaxRatesList(rates);
            });
    connect(m_editor, &TaxRateChipsEditor::rateRemoved, this, [this](const QString &key) {
        // Rereads the record for the same reason, so that only this key is taken out.
        auto rates = m_settings->vqDecodeTaxRates();
        rates.erase(key);
        m_settings->vqSetTaxRatesList(rates);
    });
    observe(this, m_settings, SettingsSchema::Keys::sTaxRatesJson, [this] { refreshRates(); });
    // Fills the editor at once, without relying on a change being reported.
    refreshRates();
}

void TaxRatesSettingsView::refreshRates()
{
    m_editor->setRates(m_settings->vqDecodeTaxRates());
}

DoctypeViewSettingsView::DoctypeViewSettingsView(const std::shared_ptr<QKFolvaraLibrary> &library,
                                                 std::shared_ptr<SettingsSchema> settings,
                                                 QWidget *parent)
    : QWidget(parent), m_library(library), m_settings(std::move(settings))
{
    // The titles run parallel to the ids passed to the binding below: debit, credit, document.
    // Reordering one list without the other would store the wrong type for a segment.
    m_segments = new QKSegmentedControl({lc(QStringLiteral("Debit")), lc(QStringLiteral("Credit")),
                                         lc(QStringLiteral("Document"))});
    m_segments->setMaximumWidth(300);
    setRow(this, "s.defaultDocType", "setdocument", m_segments);
    // Any id but the credit and document ones shows as debit, and stays stored until chosen.
    bindRecordChoice(m_segments, m_settings, SettingsSchema::Keys::sDefaultDoctype.toString(),
                     {DocumentSchema::debitDoctype.toString(),
                      DocumentSchema::creditDoctype.toString(),
                      DocumentSchema::defaultDoctypeUid.toString()},
                     0);
}
