#pragma once

#include "Platform/AppKit/popover.h"
#include "SidebarRight/Props/Views/date-text-field.h"
#include "SidebarRight/Props/Views/qk-info-field.h"

#include <QCalendarWidget>
#include <QDateTime>
#include <QPointer>
#include <QPushButton>
#include <optional>

class InfoPayment;

// The payment date's text field: the first click opens its row's popover.
class InfoPaymentDateTextField : public DateTextField
{
    Q_OBJECT
public:
    using DateTextField::DateTextField;
    void setDelegatePopover(InfoPayment *owner) { m_delegatePopover = owner; }
    InfoPayment *delegatePopover() const { return m_delegatePopover; }

protected:
    void clickedIntoField() override;

private:
    QPointer<InfoPayment> m_delegatePopover;
};

// The payment date row: a date text field and a popover that always starts at today and sets
// the payment date to the picked day, to the document's date or to the start of today. Each
// popover action closes it, unless the document is locked (or, for the document date, has
// none): then nothing is written and the popover stays. Main thread only.
class InfoPayment : public QKInfoField
{
    Q_OBJECT
public:
    using QKInfoField::QKInfoField;
    ~InfoPayment() override;

    QString nibName() const override { return QStringLiteral("info-payment"); }

    InfoPaymentDateTextField *textField() const { return m_textField; }
    platform::Popover *popover() const { return m_popover; }
    QCalendarWidget *datePicker() const { return m_datePicker; }
    QPushButton *documentDateButton() const { return m_documentDateButton; }
    const std::optional<QDateTime> &tempDateValue() const { return m_tempDateValue; }
    void setTempDateValue(const std::optional<QDateTime> &value) { m_tempDateValue = value; }

    // The popover's actions: the picked day, the document's date, today.
    void doCalendarAction();
    void doSetDate();
    void doSetToday();
    // Opens the popover at today, on a click into the field (not for a locked document).
    void showCalendarPopover();
    void showPopover();

protected:
    void buildView(QWidget *view, QVBoxLayout *column) override;
    void addRepresentedObjectObservers() override;
    void removeRepresentedObjectObservers() override;

private:
    void showAnchored();

    QPointer<InfoPaymentDateTextField> m_textField;
    QPointer<platform::Popover> m_popover;
    QPointer<QCalendarWidget> m_datePicker;
    QPointer<QPushButton> m_documentDateButton;
    std::optional<QDateTime> m_tempDateValue;
};
