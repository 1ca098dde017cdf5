/*
 * Runs the payment date row. A click into the text field travels through its delegate pointer to
 * showCalendarPopover, which sets the calendar to today and opens it. From there a clicked day
 * goes through m_tempDateValue into doCalendarAction, while the two buttons go to doSetDate and
 * doSetToday. All three check the document and its lock again, then close the popover before
 * writing.
 */
#include "SidebarRight/Props/Views/info-payment.h"

#include "Database/Schema/document-schema.h"
#include "Libs/Extensions/localization.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/AppKit/popover.h"
#include "SidebarRight/Props/info-date-rules.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

void InfoPaymentDateTextField::clickedIntoField()
{
    if (m_delegatePopover)
        m_delegatePopover->showCalendarPopover();
}

InfoPayment::~InfoPayment()
{
    // Cuts the link while this object is still whole; the field's QPointer would clear itself only
    // in the QObject destructor, after the members here are gone. m_textField is null if the field
    // went first.
    if (m_textField)
        m_textField->setDelegatePopover(nullptr);
}

void InfoPayment::buildView(QWidget *view, QVBoxLayout *column)
{
    column->addWidget(
        caption(vqLocalized(QStringLiteral("info.paymentDate"), QStringLiteral("Paid on"))));
    m_textField = new InfoPaymentDateTextField(view);
    m_textField->setObjectName(QStringLiteral("paymentTextField"));
    m_textField->setDelegatePopover(this);
    column->addWidget(m_textField);

    m_popover = new platform::Popover(view);
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    m_datePicker = new QCalendarWidget(content);
    m_datePicker->setObjectName(QStringLiteral("paymentDatePicker"));
    layout->addWidget(m_datePicker);
    auto *buttons = new QHBoxLayout;
    m_documentDateButton = new QPushButton(vqLocalized(QStringLiteral("Document Date")), content);
    m_documentDateButton->setObjectName(QStringLiteral("documentDateButton"));
    auto *today = new QPushButton(vqLocalized(QStringLiteral("Today")), content);
    today->setObjectName(QStringLiteral("todayButton"));
    buttons->addWidget(m_documentDateButton);
    buttons->addStretch();
    buttons->addWidget(today);
    layout->addLayout(buttons);
    m_popover->setContentWidget(content);
    connect(m_datePicker, &QCalendarWidget::clicked, this, [this](QDate picked) {
        // Must be set before the call below, which reads it. A click on 5 March gives 5 March
        // 00:00 local time.
        m_tempDateValue = picked.startOfDay();
        doCalendarAction();
    });
    connect(m_documentDateButton, &QPushButton::clicked, this, &InfoPayment::doSetDate);
    connect(today, &QPushButton::clicked, this, &InfoPayment::doSetToday);
}

void InfoPayment::addRepresentedObjectObservers()
{
    view();
    const auto shown = document();
    m_textField->bindValue(shown, QStringLiteral("paymentDate"));
    m_textField->setReadOnly(shown && shown->vqIsLocked());
}

void InfoPayment::removeRepresentedObjectObservers()
{
    // Both pointers are null while the view has not been built.
    if (m_textField)
        m_textField->bindValue(nullptr, QString());
    if (m_popover)
        m_popover->close();
}

void InfoPayment::showAnchored()
{
    // The rectangle is in the field's own coordinates, matching the widget passed with it.
    m_popover->showRelativeTo(m_textField->rect(), m_textField, Qt::RightEdge);
}

void InfoPayment::showCalendarPopover()
{
    const auto shown = document();
    if (!m_popover || !shown || shown->vqIsLocked())
        return;
    m_tempDateValue = vqStartOfToday();
    {
        // The inner scope ends the signal block before the popover opens, so the user's clicks get
        // through.
        const QSignalBlocker quiet(m_datePicker);
        m_datePicker->setSelectedDate(m_tempDateValue->date());
    }
    // The same condition is tested again in doSetDate, as the date may be cleared while the
    // popover is open.
    m_documentDateButton->setEnabled(shown->date().has_value());
    showAnchored();
}

void InfoPayment::showPopover()
{
    // Unlike showCalendarPopover, this keeps the calendar's current day and does not ask for the
    // lock; the actions still do.
    if (m_popover)
        showAnchored();
}

void InfoPayment::doCalendarAction()
{
    vqLog().info(QStringLiteral("Action"));
    const auto shown = document();
    if (!shown || shown->vqIsLocked())
        return;
    m_popover->close();
    // The value is passed on even when empty, so whoever calls this sets m_tempDateValue
    // beforehand.
    shown->setPaymentDate(m_tempDateValue);
}

void InfoPayment::doSetDate()
{
    const auto shown = document();
    if (!shown || !shown->date() || shown->vqIsLocked())
        return;
    m_popover->close();
    shown->setPaymentDate(shown->date());
}

void InfoPayment::doSetToday()
{
    const auto shown = document();
    if (!shown || shown->vqIsLocked())
        return;
    m_popover->close();
    // Computed at the click rather than taken from m_tempDateValue, so a popover left open past
    // midnight still writes the new day.
    shown->setPaymentDate(vqStartOfToday());
}
