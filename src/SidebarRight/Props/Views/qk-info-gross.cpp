/*
 * Lays out the gross, net and converted amounts and keeps them in step with the shown document.
 * The gross and converted edits are bound to their keys, while the net text, currency labels, lock
 * state and row height are written by refreshTexts() and updateViewHeight(), once on attaching and
 * again after a watched key changes. Ending an edit of the converted amount sets the exchange
 * rate. The currency is chosen from a filtered list in the menu of a button laid over the gross
 * field, and comes back to the labels through the watched currency key.
 */
#include "SidebarRight/Props/Views/qk-info-gross.h"

#include "Cocoa/qk-transformers.h"
#include "Database/Create/currency-codes.h"
#include "Database/Schema/document-schema.h"
#include "Platform/AppKit/binding-adaptor.h"
#include "Platform/QebKit/qeb-localize.h"
#include "SidebarRight/Props/gross-field-rules.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace {

platform::BindingOptions amountBinding()
{
    platform::BindingOptions options;
    options.transformer = std::make_shared<QKAmountTransformer>();
    return options;
}

} // namespace

QKInfoGrossTextField::QKInfoGrossTextField(QWidget *parent) : QKInfoValuesTextField(parent)
{
    // The trailing part is the currency button's: the arrow cursor shows it.
    setMouseTracking(true);
}

void QKInfoGrossTextField::mouseMoveEvent(QMouseEvent *event)
{
    // The same rectangle places the currency button, so the cursor changes just where a click
    // opens the menu.
    const bool overButton = trailingRect().contains(event->position().toPoint());
    setCursor(overButton ? Qt::ArrowCursor : Qt::IBeamCursor);
    QKInfoValuesTextField::mouseMoveEvent(event);
}

QKInfoGrossCurrencyButton::QKInfoGrossCurrencyButton(QWidget *parent) : QPushButton(parent)
{
    setCursor(Qt::ArrowCursor);
    setFlat(true);
    // A click on the button leaves the keyboard focus in the amount field.
    setFocusPolicy(Qt::NoFocus);
}

void QKInfoGrossCurrencyButton::paintEvent(QPaintEvent *) { }

void QKInfoGross::buildView(QWidget *view, QVBoxLayout *column)
{
    view->setFixedHeight(grossfield::libraryCurrencyHeight);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(2);
    column->addLayout(grid);
    column->addStretch();

    auto *grossCaption = caption(platform::lc(QStringLiteral("Gross")));
    auto *netCaption = caption(platform::lc(QStringLiteral("Net")));
    grid->addWidget(grossCaption, 0, 0);
    grid->addWidget(netCaption, 0, 1);

    m_gross = new QKInfoGrossTextField(view);
    m_gross->setObjectName(QStringLiteral("grossTextField"));
    grid->addWidget(m_gross, 1, 0);
    // As a child of the gross field the button moves with it and takes trailingRect() directly, in
    // the field's own coordinates.
    m_currencyButton = new QKInfoGrossCurrencyButton(m_gross);
    m_currencyButton->setObjectName(QStringLiteral("currencyButton"));
    m_menu = new QMenu(m_currencyButton);
    buildCurrencyPicker();
    m_currencyButton->setMenu(m_menu);

    m_net = new QLineEdit(view);
    m_net->setObjectName(QStringLiteral("netTextField"));
    m_net->setReadOnly(true);
    m_net->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(m_net, 1, 1);

    m_amountRow = new QWidget(view);
    auto *amountLine = new QHBoxLayout(m_amountRow);
    amountLine->setContentsMargins(0, 0, 0, 0);
    auto *converted = caption(platform::lc(QStringLiteral("Converted")));
    m_amount = new QKInfoValuesTextField(m_amountRow);
    m_amount->setObjectName(QStringLiteral("amountTextField"));
    amountLine->addWidget(converted);
    amountLine->addWidget(m_amount, 1);
    grid->addWidget(m_amountRow, 2, 0, 1, 2);
    // The converted line stays hidden until updateViewHeight() finds a document in a foreign
    // currency.
    m_amountRow->hide();
    connect(m_amount, &QLineEdit::editingFinished, this, [this] { doSetAmount(); });

    // The button follows the field's trailing edge.
    m_gross->installEventFilter(this);
    // The layout has not given the gross field its size yet, so the first placing waits for the
    // event loop. With `this` as context the call is dropped if the field is gone by then.
    QTimer::singleShot(0, this, [this] { placeCurrencyButton(); });
}

void QKInfoGross::placeCurrencyButton()
{
    if (!m_gross)
        return;
    m_currencyButton->setGeometry(m_gross->trailingRect());
    m_currencyButton->raise();
}

bool QKInfoGross::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_gross && event->type() == QEvent::Resize)
        placeCurrencyButton();
    return QKInfoField::eventFilter(watched, event);
}

void QKInfoGross::refreshTexts()
{
    const auto doc = document();
    if (!doc || !m_gross)
        return;
    m_gross->setCurrency(doc->currencyCode().value_or(QString()));
    // The net amount has no binding: this line alone fills it, which is why the gross and tax keys
    // are watched.
    m_net->setText(QKAmountTransformer::stringFromAmount(doc->vqNet()));
    // The converted amount is labelled with the default currency, not with the document's own
    // code.
    m_amount->setCurrency(doc->defaultCurrencyCode());
    const bool locked = doc->vqIsLocked();
    m_gross->setReadOnly(locked);
    // Typing a converted amount sets the rate; a locked document keeps its rate.
    m_amount->setReadOnly(locked);
    m_currencyButton->setEnabled(!locked);
    placeCurrencyButton();
}

void QKInfoGross::addRepresentedObjectObservers()
{
    view();
    const auto doc = document();
    if (!doc)
        return;
    bindTextField(m_gross, QStringLiteral("gross"), amountBinding());
    bindTextField(m_amount, QStringLiteral("amount"), amountBinding());
    // A change of "confirmed" is watched as well, so that refreshTexts() reads the lock again and
    // the edits and the button follow it.
    watchDocumentKeys({QStringLiteral("currencyCode"), QStringLiteral("gross"),
                       QStringLiteral("tax"), QStringLiteral("confirmed")},
                      [this] {
                          refreshTexts();
                          updateViewHeight();
                      });
    observeValueHighlights(m_gross, QStringLiteral("gross"), ValueHighlightRule::clearWithoutValue);
    refreshTexts();
    updateViewHeight();
}

void QKInfoGross::removeRepresentedObjectObservers()
{
    stopWatchingDocumentKeys();
    stopObservingValueHighlights();
    // Deleting the adaptor is what unbinds an edit. The widgets stay and are bound again when the
    // next document comes.
    if (m_gross)
        delete platform::BindingAdaptor::bindingOf(m_gross);
    if (m_amount)
        delete platform::BindingAdaptor::bindingOf(m_amount);
}

void QKInfoGross::doSetAmount()
{
    // The typed amount reaches the document first, whichever of the two reactions to the
    // edit's end runs first.
    if (m_amount) {
        if (auto *binding = platform::BindingAdaptor::bindingOf(m_amount))
            binding->commitWidget();
    }
    // The rate is worked out from the document alone, so it would use the earlier amount without
    // the commit above.
    if (const auto doc = document())
        grossfield::setRateFromTypedAmount(*doc);
}

void QKInfoGross::updateViewHeight()
{
    const auto doc = document();
    // The amount row exists only once the view is built, and this method can be called before
    // that.
    if (!doc || !isViewLoaded())
        return;
    // With a euro library, a dollar document gets foreignCurrencyHeight, so the converted line
    // shows and the row is 83 points high; a euro document hides the line and gets 57.
    const int target = grossfield::rowHeight(*doc);
    m_amountRow->setVisible(target == grossfield::foreignCurrencyHeight);
    setRowHeight(target);
}

namespace {

// The codes most documents carry, at the top of the picker before all others.
const QStringList commonCurrencies {"EUR", "USD", "GBP", "CHF", "JPY", "CAD",
                                    "AUD", "SEK", "NOK", "DKK", "PLN", "CZK"};

} // namespace

// A field to type in and a list of the codes under it, the common ones first: typing narrows
// the list, Return or a click takes the first or the clicked code.
void QKInfoGross::buildCurrencyPicker()
{
    auto *picker = new QWidget;
    auto *column = new QVBoxLayout(picker);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(4);
    m_currencyFilter = new QLineEdit(picker);
    m_currencyFilter->setObjectName(QStringLiteral("currencyFilter"));
    m_currencyFilter->setPlaceholderText(platform::lc(QStringLiteral("Type a currency code")));
    m_currencyList = new QListWidget(picker);
    m_currencyList->setObjectName(QStringLiteral("currencyList"));
    m_currencyList->setUniformItemSizes(true);
    QStringList codes;
    // Common codes come first, but only those that currencyCodes() knows; the rest follow in their
    // own order without repeats. If it held AED, EUR, USD and ZAR, the list would read EUR, USD,
    // AED, ZAR.
    for (const QString &code : commonCurrencies) {
        if (currencyCodes().contains(code))
            codes.append(code);
    }
    for (const QString &code : currencyCodes()) {
        if (!codes.contains(code))
            codes.append(code);
    }
    m_currencyList->addItems(codes);
    const int rows = 12;
    // The height takes the first row's size hint, so the codes have to be in the list by now. A
    // hint of 18 and a frame of 1 give 18 * 12 + 2 = 218, exactly twelve rows.
    m_currencyList->setFixedSize(
        m_currencyList->fontMetrics().horizontalAdvance(QStringLiteral("WWWWWW")) + 40,
        m_currencyList->sizeHintForRow(0) * rows + 2 * m_currencyList->frameWidth());
    column->addWidget(m_currencyFilter);
    column->addWidget(m_currencyList);
    auto *action = new QWidgetAction(m_menu);
    // The action takes ownership of the picker, which has no parent until then.
    action->setDefaultWidget(picker);
    m_menu->addAction(action);

    connect(m_currencyFilter, &QLineEdit::textChanged, this, [this](const QString &typed) {
        const QString text = typed.trimmed();
        QListWidgetItem *first = nullptr;
        for (int row = 0; row < m_currencyList->count(); ++row) {
            QListWidgetItem *item = m_currencyList->item(row);
            // The typed text may stand anywhere in the code: "ud" keeps AUD. Empty text is
            // contained in every code, so clearing the filter shows the whole list again.
            const bool shown = item->text().contains(text, Qt::CaseInsensitive);
            item->setHidden(!shown);
            if (shown && !first)
                first = item;
        }
        // The first match becomes current, ready for Return. With no match this is null, and
        // Return then does nothing.
        m_currencyList->setCurrentItem(first);
    });
    const auto choose = [this](const QString &code) {
        m_menu->close();
        // The document and its lock are asked at the moment of choosing, since either may have
        // changed while the menu was open.
        if (const auto doc = document(); doc && !doc->vqIsLocked() && !code.isEmpty())
            doc->setVqCurrencyCode(code);
    };
    connect(m_currencyFilter, &QLineEdit::returnPressed, this, [this, choose] {
        if (QListWidgetItem *item = m_currencyList->currentItem(); item && !item->isHidden())
            choose(item->text());
    });
    // Activation covers the keyboard in the list and itemClicked a plain click. Where the platform
    // activates on a single click both arrive, and the second sets the same code again.
    connect(m_currencyList, &QListWidget::itemActivated, this,
            [choose](QListWidgetItem *item) { choose(item->text()); });
    connect(m_currencyList, &QListWidget::itemClicked, this,
            [choose](QListWidgetItem *item) { choose(item->text()); });
    connect(m_menu, &QMenu::aboutToShow, this, [this] {
        m_currencyFilter->clear();
        // The menu is not on screen yet when aboutToShow is sent, so the focus is set one turn of
        // the event loop later.
        QTimer::singleShot(0, m_currencyFilter, [field = m_currencyFilter] { field->setFocus(); });
    });
}
