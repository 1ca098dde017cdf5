/*
 * Shows a button and an amount for each tax rate, with a read-only total below, and writes edited
 * amounts back to the document. buildRows() makes the rows from m_rates, and the lists of buttons,
 * fields and currency labels then share its indexes, on which the handlers rely. The end of an
 * edit stores all amounts and a button click gives the tax to one rate; handleUpdateTaxes()
 * reloads the fields afterwards. If the rates themselves have changed, it queues a rebuild of the
 * rows instead.
 */
#include "SidebarRight/Props/Views/qk-info-tax-values.h"

#include "Cocoa/qk-transformers.h"
#include "Database/Schema/document-schema.h"
#include "Database/Schema/settings-schema.h"
#include "Database/Schema/vq-rate-formatter.h"
#include "Platform/QebKit/qeb-localize.h"
#include "Platform/Store/managed-object-context.h"
#include "SidebarRight/Props/tax-values-rules.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

QKTaxButton::QKTaxButton(const QString &title, QWidget *parent) : QPushButton(title, parent)
{
    setCursor(Qt::ArrowCursor);
    setFlat(true);
    // A click must not take the focus from an amount being edited, because doQuickSet() looks for
    // the field that has it.
    setFocusPolicy(Qt::NoFocus);
}

QList<platform::Decimal> QKInfoTaxValues::taxRates() const
{
    // The rates of the library that holds the document.
    const auto doc = document();
    platform::ManagedObjectContext *moc = doc ? doc->managedObjectContext() : nullptr;
    // Without a document or a context there are no settings to ask, and the list is empty.
    const std::shared_ptr<SettingsSchema> settings
        = moc ? SettingsSchema::vqSingleton(*moc) : nullptr;
    return settings ? settings->vqTaxRatesList() : QList<platform::Decimal>();
}

void QKInfoTaxValues::buildView(QWidget *view, QVBoxLayout *column)
{
    view->setFixedHeight(taxfield::baseHeight);
    column->setSpacing(2);
    column->addWidget(caption(platform::lc(QStringLiteral("Tax"))));
    m_container = new QWidget(view);
    m_container->setObjectName(QStringLiteral("valueContainer"));
    auto *rows = new QVBoxLayout(m_container);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    column->addWidget(m_container);
    auto *sumLine = new QHBoxLayout;
    sumLine->setSpacing(6);
    m_sum = new QLabel(platform::lc(QStringLiteral("Total")), view);
    m_sum->setObjectName(QStringLiteral("sumLabel"));
    // The total's field lines up with the rates' amounts.
    m_sum->setFixedWidth(titleColumnWidth);
    m_sum->setAlignment(Qt::AlignCenter);
    m_total = new QKInfoValuesTextField(view);
    m_total->setObjectName(QStringLiteral("taxTextField"));
    m_total->setReadOnly(true);
    m_total->setFocusPolicy(Qt::NoFocus);
    sumLine->addWidget(m_sum);
    sumLine->addWidget(m_total, 1);
    column->addLayout(sumLine);
    column->addStretch();
}

// Appends to the row lists without clearing them, so tearDownRows() has to run between two builds.
// Without a document it falls back to the plain rates and leaves the rows read-only.
void QKInfoTaxValues::buildRows()
{
    const auto doc = document();
    m_rates = doc ? taxfield::shownRates(taxRates(), *doc) : taxRates();
    m_sum->setVisible(!m_rates.isEmpty());
    m_total->setVisible(!m_rates.isEmpty());
    setRowHeight(taxfield::fieldHeight(rowHeight, m_rates.size()));
    const bool editable = doc && doc->vqIsNotLocked();
    // There may be fewer rows than rates, so m_fields can be shorter than m_rates;
    // doRefreshTaxes() handles the remainder.
    const qsizetype count = taxfield::rowCount(m_rates.size());
    for (qsizetype i = 0; i < count; ++i) {
        auto *row = new QWidget(m_container);
        row->setFixedHeight(rowHeight);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        auto *button = new QKTaxButton(taxfield::rateTitle(m_rates[i]), row);
        button->setFixedWidth(titleColumnWidth);
        button->setEnabled(editable);
        // The captured index stays valid for the life of the row, since m_rates is replaced only
        // in buildRows().
        connect(button, &QPushButton::clicked, this, [this, i] { doQuickSet(int(i)); });
        auto *field = new QKInfoValuesTextField(row);
        field->setReadOnly(!editable);
        field->setCurrency(doc ? doc->currencyCode().value_or(QString()) : QString());
        connect(field, &QLineEdit::editingFinished, this, [this] { doRefreshTaxes(); });
        line->addWidget(button);
        line->addWidget(field, 1);
        m_container->layout()->addWidget(row);
        m_buttons.append(button);
        m_fields.append(field);
        m_currencies.append(field->currencyLabel());
    }
    for (int i = 0; i < m_fields.size(); ++i) {
        // Tab goes from amount to amount: three fields are linked 0 to 1 and 1 to 2.
        if (i > 0)
            QWidget::setTabOrder(m_fields[i - 1], m_fields[i]);
    }
    handleUpdateTaxes();
}

// The lists hold plain pointers to widgets inside the rows, so they are emptied before the rows
// are deleted. Only direct children of the container are deleted here; each row takes its button
// and field along.
void QKInfoTaxValues::tearDownRows()
{
    m_buttons.clear();
    m_fields.clear();
    m_currencies.clear();
    if (m_container) {
        for (QWidget *row :
             m_container->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            delete row;
    }
}

void QKInfoTaxValues::addRepresentedObjectObservers()
{
    view();
    const auto doc = document();
    if (!doc)
        return;
    watchDocumentKeys({QStringLiteral("tax"), QStringLiteral("currencyCode")},
                      [this] { handleUpdateTaxes(); });
    observeValueHighlights(m_total, QStringLiteral("tax"), ValueHighlightRule::clearWithoutValue);
    buildRows();
}

void QKInfoTaxValues::removeRepresentedObjectObservers()
{
    stopWatchingDocumentKeys();
    stopObservingValueHighlights();
    tearDownRows();
}

void QKInfoTaxValues::handleUpdateTaxes()
{
    const auto doc = document();
    if (!doc)
        return;
    // m_rates is the list the present rows were built from; if it differs from the current one,
    // filling by index would put amounts beside the wrong rates.
    if (taxfield::shownRates(taxRates(), *doc) != m_rates) {
        // A rate came or went (recognition, another rate's edit): new rows, once the edit that
        // led here has returned from its field.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // By the time this runs the document may be gone, and then the rows are only
                // removed. If several rebuilds are queued, each clears the rows before building.
                tearDownRows();
                if (document())
                    buildRows();
            },
            Qt::QueuedConnection);
        return;
    }
    if (m_rates.isEmpty())
        return;
    const QMap<QString, platform::Decimal> amounts = taxfield::storedAmounts(*doc, m_rates);
    for (int i = 0; i < m_fields.size(); ++i) {
        const auto found = amounts.constFind(taxRateKey(m_rates[i].toDouble()));
        const std::optional<platform::Decimal> amount
            = found == amounts.constEnd() ? std::nullopt : std::optional(*found);
        // The field with the focus keeps its text, which may be half-typed; the other fields are
        // reloaded. A rate without a stored amount passes an empty optional, not zero.
        if (!m_fields[i]->hasFocus())
            m_fields[i]->setText(QKAmountTransformer::stringFromAmount(amount));
    }
    // The gross row's menu may change the currency while the rows are shown.
    const QString currency = doc->currencyCode().value_or(QString());
    for (QLabel *label : std::as_const(m_currencies))
        label->setText(currency);
    m_total->setText(QKAmountTransformer::stringFromAmount(doc->tax()));
    m_total->setCurrency(currency);
}

// Collects one map of amounts by rate key, from the fields first and then from the document for
// rates without a field, and hands it over in a single write.
void QKInfoTaxValues::doRefreshTaxes()
{
    const auto doc = document();
    if (!doc)
        return;
    QMap<QString, platform::Decimal> amounts;
    for (int i = 0; i < m_fields.size(); ++i) {
        // A text that cannot be read as a decimal leaves its rate out of the map instead of
        // entering zero.
        if (const auto amount = QKDecimalTransformer::decimalFromText(m_fields[i]->text()))
            amounts.insert(taxRateKey(m_rates[i].toDouble()), *amount);
    }
    // Rates beyond the rows keep what the document holds.
    for (qsizetype i = m_fields.size(); i < m_rates.size(); ++i) {
        // With 103 rates and 100 rows, the rates at 100 to 102 are read here; left out, they would
        // be missing from the written amounts.
        if (const auto stored = doc->taxForRate(m_rates[i].toDouble()))
            amounts.insert(taxRateKey(m_rates[i].toDouble()), *stored);
    }
    // The fields are reloaded only when writeAmounts() returns true; otherwise they keep the text
    // as typed.
    if (taxfield::writeAmounts(*doc, m_rates, amounts))
        handleUpdateTaxes();
}

void QKInfoTaxValues::doQuickSet(int index)
{
    const auto doc = document();
    if (!doc || doc->vqIsLocked())
        return;
    // A half-typed amount counts first, as when the edit had ended; then no row is being
    // edited, so every row shows the new amounts.
    for (QLineEdit *field : m_fields) {
        if (field->hasFocus()) {
            // Storing the amounts may reveal changed rates, but the rebuild is queued, so m_fields
            // does not change under this loop.
            doRefreshTaxes();
            field->clearFocus();
        }
    }
    if (taxfield::quickSet(*doc, m_rates, index))
        handleUpdateTaxes();
}
