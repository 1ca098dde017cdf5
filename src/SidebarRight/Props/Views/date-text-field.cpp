/*
 * Lets the user step a date with the arrow keys and opens a popover on a mouse click. bindValue
 * keeps the record and key besides making the binding, because isValueLocked, step and setToday
 * reach the record directly. keyPressEvent finds the key in a table and calls step, which rewrites
 * the text alone, whereas setToday writes to the record and leaves the text to the binding.
 */
#include "SidebarRight/Props/Views/date-text-field.h"

#include "Cocoa/qk-transformers.h"
#include "Database/Schema/document-schema.h"
#include "Platform/AppKit/binding-adaptor.h"
#include "Platform/AppKit/popover.h"
#include "SidebarRight/Props/info-date-rules.h"

#include <QFocusEvent>
#include <QKeyEvent>

namespace {

struct ArrowStep
{
    int key;
    Qt::KeyboardModifiers modifiers;
    int days, months, years;
};

// Option is Alt, Command is Ctrl.
const ArrowStep arrowSteps[] = {
    {Qt::Key_Up, Qt::NoModifier, 1, 0, 0},      {Qt::Key_Down, Qt::NoModifier, -1, 0, 0},
    {Qt::Key_Up, Qt::AltModifier, 0, 1, 0},     {Qt::Key_Down, Qt::AltModifier, 0, -1, 0},
    {Qt::Key_Up, Qt::ControlModifier, 0, 0, 1}, {Qt::Key_Down, Qt::ControlModifier, 0, 0, -1},
};

} // namespace

DateTextField::DateTextField(QWidget *parent) : QKTextField(parent) { }

void DateTextField::bindValue(const platform::ManagedObjectPtr &record, const QString &key)
{
    m_record = record;
    m_key = key;
    if (record) {
        platform::BindingOptions options;
        options.transformer = std::make_shared<QKShortDateTransformer>();
        platform::BindingAdaptor::bind(this, record, key, options);
    } else {
        // The adaptor is deleted before clear(), so the field is emptied with the binding already
        // gone.
        delete platform::BindingAdaptor::bindingOf(this);
        clear();
    }
}

bool DateTextField::isValueLocked() const
{
    // A record that is not a DocumentSchema fails the cast and counts as unlocked.
    const auto document = std::dynamic_pointer_cast<DocumentSchema>(m_record);
    return document && document->vqIsLocked();
}

void DateTextField::step(int days, int months, int years)
{
    if (isValueLocked())
        return;
    QDateTime from = QKShortDateTransformer().reverseTransformedValue(text()).toDateTime();
    // Reached when the text cannot be read as a date. If the record has no valid date either,
    // stepping starts from now, so Up gives tomorrow.
    if (!from.isValid() && m_record)
        from = m_record->value(m_key).toDateTime();
    if (!from.isValid())
        from = QDateTime::currentDateTime();
    const QDateTime stepped = vqDateStepped(from, days, months, years);
    setText(QKShortDateTransformer::stringFromDate(stepped));
    selectAll();
}

void DateTextField::setToday()
{
    if (!isValueLocked() && m_record && !m_key.isEmpty())
        m_record->setValue(m_key, QDateTime::currentDateTime());
    // Outside the lock test: on a locked document nothing is written, but the popover still
    // closes.
    if (m_popover)
        m_popover->close();
}

void DateTextField::showPopover()
{
    if (m_popover && !isValueLocked())
        m_popover->showRelativeTo(rect(), this, Qt::RightEdge);
}

void DateTextField::keyPressEvent(QKeyEvent *event)
{
    // Shift is kept in the mask so that Shift+Up matches no row and reaches the base class. Other
    // flags, such as the keypad one that macOS sets for arrow keys, are masked out, or the exact
    // comparison below would fail.
    const Qt::KeyboardModifiers held
        = event->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::ShiftModifier);
    for (const ArrowStep &arrow : arrowSteps) {
        if (event->key() == arrow.key && held == arrow.modifiers) {
            step(arrow.days, arrow.months, arrow.years);
            event->accept();
            return;
        }
    }
    QKTextField::keyPressEvent(event);
}

void DateTextField::focusInEvent(QFocusEvent *event)
{
    QKTextField::focusInEvent(event);
    // The click that focuses the field (Qt moves the focus before the press arrives), so the
    // first click both opens the popover and starts editing.
    if (event->reason() == Qt::MouseFocusReason)
        clickedIntoField();
}

void DateTextField::clickedIntoField()
{
    showPopover();
}
