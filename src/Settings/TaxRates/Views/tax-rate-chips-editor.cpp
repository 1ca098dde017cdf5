/*
 * Shows tax rates as removable chips above a one-line entry and turns clicks and typing into
 * signals. Data makes a round trip: an added or removed rate leaves by a signal, and the chips
 * stay as they are until setRates brings the new map. The list of keys in shown order, m_keys,
 * decides whether to rebuild, gives the chip texts and hides the chip row when empty.
 */
#include "Settings/TaxRates/Views/tax-rate-chips-editor.h"

#include "Database/Create/tax-rate-input.h"
#include "Libs/Extensions/localization.h"
#include "Libs/UI/Views/flow-layout.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The shared grey of the settings on a rounded shape: a rate chip or the rate entry.
void setChipBackground(QWidget *widget)
{
    widget->setAttribute(Qt::WA_StyledBackground);
    // The rule names #chip because child widgets inherit a style sheet: a bare background rule
    // would also paint the labels and buttons inside.
    widget->setStyleSheet(
        QStringLiteral("#chip { background-color: rgba(128, 128, 128, 51); border-radius: 6px; }"));
    widget->setObjectName(QStringLiteral("chip"));
}

QToolButton *makeSymbolButton(const QString &symbol, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setText(symbol);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

TaxRateChipsEditor::TaxRateChipsEditor(QWidget *parent) : QWidget(parent)
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);
    m_chips = new QWidget(this);
    m_chipLayout = new FlowLayout(m_chips, 4);
    // Must start hidden here: setRates with an empty map finds its keys equal to the empty m_keys
    // and returns before it sets the visibility.
    m_chips->setVisible(false);
    stack->addWidget(m_chips);

    auto *input = new QWidget(this);
    setChipBackground(input);
    auto *inputLayout = new QHBoxLayout(input);
    inputLayout->setContentsMargins(8, 2, 8, 2);
    inputLayout->setSpacing(2);
    m_newRate = new QLineEdit(input);
    m_newRate->setFrame(false);
    m_newRate->setPlaceholderText(vqLocalized(QStringLiteral("s.taxRatesPlaceholder")));
    m_newRate->setMinimumWidth(70);
    m_newRate->setAttribute(Qt::WA_TranslucentBackground);
    m_newRate->setStyleSheet(QStringLiteral("background: transparent;"));
    m_newRate->installEventFilter(this);
    m_add = makeSymbolButton(QStringLiteral("+"), input);
    m_add->setToolTip(vqLocalized(QStringLiteral("s.taxRatesPlaceholder")));
    connect(m_add, &QToolButton::clicked, this, &TaxRateChipsEditor::addTypedRate);
    inputLayout->addWidget(m_newRate, 1);
    inputLayout->addWidget(m_add);
    stack->addWidget(input);
}

void TaxRateChipsEditor::addTypedRate()
{
    const auto parsed = vqParseTaxRateInput(m_newRate->text());
    if (!parsed)
        return;
    // Emptied before the signal, so a directly connected slot already finds the entry clear.
    m_newRate->clear();
    Q_EMIT rateAdded(parsed->first, parsed->second);
}

QStringList TaxRateChipsEditor::chipTexts() const
{
    QStringList texts;
    for (const QString &key : m_keys)
        texts.append(vqTaxRateChipText(key));
    return texts;
}

QToolButton *TaxRateChipsEditor::removeButton(const QString &key) const
{
    return m_chips->findChild<QToolButton *>(QStringLiteral("remove:") + key);
}

void TaxRateChipsEditor::setRates(const std::map<QString, VqTaxRate> &rates)
{
    std::vector<std::pair<QString, VqTaxRate>> sorted(rates.begin(), rates.end());
    // Sorts by number, as the map is in text order: keys "10", "20", "5.5" become 5.5, 10, 20.
    // Equal rates keep their key order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto &a, const auto &b) { return a.second.rate < b.second.rate; });
    QStringList keys;
    for (const auto &entry : sorted)
        keys.append(entry.first);
    // Chip texts come from the keys alone, so a new value under an old key matters only when it
    // changes the order, which this comparison notices.
    if (keys == m_keys)
        return;
    m_keys = keys;
    // A chip's own remove button may be the caller: chips go once its click is handled.
    while (QLayoutItem *item = m_chipLayout->takeAt(0)) {
        // takeAt gives up the layout item only; the chip is still a visible child of m_chips and
        // needs hiding and deleting itself.
        if (QWidget *chip = item->widget()) {
            chip->hide();
            // The old chips outlive this call, so their buttons lose their names; otherwise
            // removeButton could find an old one instead of its replacement.
            for (QToolButton *button : chip->findChildren<QToolButton *>())
                button->setObjectName(QString());
            chip->deleteLater();
        }
        delete item;
    }
    for (const QString &key : std::as_const(m_keys)) {
        auto *chip = new QWidget(m_chips);
        setChipBackground(chip);
        auto *layout = new QHBoxLayout(chip);
        layout->setContentsMargins(8, 3, 8, 3);
        layout->setSpacing(2);
        layout->addWidget(new QLabel(vqTaxRateChipText(key), chip));
        QToolButton *remove = makeSymbolButton(QStringLiteral("\u2715"), chip);
        remove->setObjectName(QStringLiteral("remove:") + key);
        // The key is captured by value, since m_keys may be replaced while the click is handled.
        connect(remove, &QToolButton::clicked, this, [this, key] { Q_EMIT rateRemoved(key); });
        layout->addWidget(remove);
        m_chipLayout->addWidget(chip);
    }
    m_chips->setVisible(!m_keys.isEmpty());
    m_chipLayout->invalidate();
}

bool TaxRateChipsEditor::eventFilter(QObject *watched, QEvent *event)
{
    // Return is consumed even when the text is no rate and nothing was added.
    if (watched == m_newRate && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            addTypedRate();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
