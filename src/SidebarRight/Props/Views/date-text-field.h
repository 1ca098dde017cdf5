#pragma once

#include "Libs/UI/Views/qk-text-field.h"
#include "Platform/AppKit/popover.h"
#include "Platform/Store/managed-object.h"

#include <QPointer>
#include <QString>

// A text field bound to a date of a record, in the short date style: Up and Down step a day,
// with Option (Alt) a month, with Command (Ctrl) a year; the step changes only the text being
// edited, the record takes the date when editing ends. The first click into the field opens
// its date popover beside it. Nothing of this works on a locked document: no step, no today,
// no popover. Main thread only.
class DateTextField : public QKTextField
{
    Q_OBJECT
public:
    explicit DateTextField(QWidget *parent = nullptr);

    // The popover is the owning field's (weak here).
    void setPopover(platform::Popover *popover) { m_popover = popover; }
    platform::Popover *popover() const { return m_popover; }

    // Binds the text to `key` of `record`; none unbinds.
    void bindValue(const platform::ManagedObjectPtr &record, const QString &key);
    const platform::ManagedObjectPtr &boundRecord() const { return m_record; }
    const QString &boundKey() const { return m_key; }

    // Whether the document behind the binding is locked; false without binding.
    bool isValueLocked() const;
    // Moves the date being edited: from the typed text, else the bound date, else now.
    void step(int days, int months, int years);
    // Writes the current moment into the bound value and closes the popover.
    void setToday();
    virtual void showPopover();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    // A click gave the field the focus: the date popover opens beside it.
    virtual void clickedIntoField();

private:
    QPointer<platform::Popover> m_popover;
    platform::ManagedObjectPtr m_record;
    QString m_key;
};
