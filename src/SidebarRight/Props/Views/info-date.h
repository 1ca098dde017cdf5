#pragma once

#include "Platform/AppKit/popover.h"
#include "SidebarRight/Props/Views/date-text-field.h"
#include "SidebarRight/Props/Views/qk-info-field.h"

#include <QCalendarWidget>
#include <QDateTime>
#include <QPointer>
#include <optional>

// The document date row: a date text field and, on the first click, a calendar popover that
// starts at the document's date (today without one) and writes a newly picked day at once,
// closing itself; picking the day already set changes nothing. The text field's background
// follows highlights of found dates. Main thread only.
class InfoDate : public QKInfoField
{
    Q_OBJECT
public:
    using QKInfoField::QKInfoField;

    QString nibName() const override { return QStringLiteral("info-date"); }

    DateTextField *dateTextField() const { return m_dateTextField; }
    platform::Popover *popover() const { return m_popover; }
    QCalendarWidget *datePicker() const { return m_datePicker; }
    const std::optional<QDateTime> &originalDate() const { return m_originalDate; }

    // The picker's action.
    void datePickerChanged(QDate picked);

protected:
    void buildView(QWidget *view, QVBoxLayout *column) override;
    void addRepresentedObjectObservers() override;
    void removeRepresentedObjectObservers() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void popoverWillShow();

    QPointer<DateTextField> m_dateTextField;
    QPointer<platform::Popover> m_popover;
    QPointer<QCalendarWidget> m_datePicker;
    std::optional<QDateTime> m_originalDate;
};
