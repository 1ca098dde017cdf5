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
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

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
    const bool overButton = trailingRect().contains(event->position().toPoint());
    setCursor(overButton ? Qt::ArrowCursor : Qt::IBeamCursor);
    QKInfoValuesTextField::mouseMoveEvent(event);
}

QKInfoGrossCurrencyButton::QKInfoGrossCurrencyButton(QWidget *parent) : QPushButton(parent)
{
    setCursor(Qt::ArrowCursor);
    setFlat(true);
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
    m_currencyButton = new QKInfoGrossCurrencyButton(m_gross);
    m_currencyButton->setObjectName(QStringLiteral("currencyButton"));
    m_menu = new QMenu(m_currencyButton);
    for (const QString &code : currencyCodes()) {
        QAction *action = m_menu->addAction(code);
        connect(action, &QAction::triggered, this, [this, code] {
            if (const auto doc = document(); doc && !doc->vqIsLocked())
                doc->setVqCurrencyCode(code);
        });
    }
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
    m_amountRow->hide();
    connect(m_amount, &QLineEdit::editingFinished, this, [this] { doSetAmount(); });

    // The button follows the field's trailing edge.
    m_gross->installEventFilter(this);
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
    m_net->setText(QKAmountTransformer::stringFromAmount(doc->vqNet()));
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
    if (const auto doc = document())
        grossfield::setRateFromTypedAmount(*doc);
}

void QKInfoGross::updateViewHeight()
{
    const auto doc = document();
    if (!doc || !isViewLoaded())
        return;
    const int target = grossfield::rowHeight(*doc);
    m_amountRow->setVisible(target == grossfield::foreignCurrencyHeight);
    setRowHeight(target);
}
