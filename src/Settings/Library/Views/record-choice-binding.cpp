/*
 * Ties a combo box or a segmented control to one key of a record, in both directions. Each
 * bindRecordChoice shows the stored value first, then connects the control's user signal to the
 * write and the record's observer to the same `show` function. vqSameChoice decides both which
 * entry is shown and whether a choice differs from the stored value, so choosing the current entry
 * again writes nothing.
 */
#include "Settings/Library/Views/record-choice-binding.h"

#include "Libs/UI/Views/qk-segmented-control.h"

#include <QComboBox>

namespace {

// Observes the key for as long as `widget` lives.
void observe(QWidget *widget, const platform::ManagedObjectPtr &record, const QString &key,
             std::function<void()> show)
{
    const auto id
        = record->addObserver(key, [show](const platform::ManagedObject::Change &) { show(); });
    // `show` holds a plain pointer to the control, so the observation must not outlast it.
    QObject::connect(widget, &QObject::destroyed, [record, id] { record->removeObserver(id); });
}

} // namespace

bool vqSameChoice(const QVariant &stored, const QVariant &choice)
{
    // Two unset values match, but an unset one never equals a real one: a key without a value does
    // not select an item whose data is 0.
    if (!stored.isValid() || !choice.isValid())
        return stored.isValid() == choice.isValid();
    // The type of the choice decides here, so a stored number 1 matches the choice true.
    if (choice.typeId() == QMetaType::Bool)
        return stored.toBool() == choice.toBool();
    bool storedIsNumber = false;
    bool choiceIsNumber = false;
    const qlonglong a = stored.toLongLong(&storedIsNumber);
    const qlonglong b = choice.toLongLong(&choiceIsNumber);
    // An int 7 and a long long 7 are the same choice. A stored string "7" is left to the plain
    // comparison below, even though it converts to a number.
    if (storedIsNumber && choiceIsNumber && stored.typeId() != QMetaType::QString)
        return a == b;
    return stored == choice;
}

void bindRecordChoice(QComboBox *menu, platform::ManagedObjectPtr record, const QString &key)
{
    auto show = [menu, record, key] {
        const QVariant stored = record->value(key);
        int index = -1;
        for (int i = 0; i < menu->count() && index < 0; ++i)
            if (vqSameChoice(stored, menu->itemData(i)))
                index = i;
        menu->setCurrentIndex(index);
    };
    show();
    // activated comes from the user only, not from setCurrentIndex, so showing a value never
    // writes it back.
    QObject::connect(menu, &QComboBox::activated, menu, [menu, record, key](int index) {
        const QVariant chosen = menu->itemData(index);
        if (chosen.isValid() && !vqSameChoice(record->value(key), chosen))
            record->setValue(key, chosen);
    });
    observe(menu, record, key, show);
}

void bindRecordChoice(QKSegmentedControl *control, platform::ManagedObjectPtr record,
                      const QString &key, QVariantList values, int fallbackIndex)
{
    auto show = [control, record, key, values, fallbackIndex] {
        const QVariant stored = record->value(key);
        int index = fallbackIndex;
        // With the values 10, 20 and 30, a stored 20 gives index 1, while a stored 25 keeps
        // fallbackIndex and the record is left as it is.
        for (int i = 0; i < values.size(); ++i)
            if (vqSameChoice(stored, values.at(i))) {
                index = i;
                break;
            }
        // Keeps the control silent while it is set from the record, so that showing a value cannot
        // be taken for a choice.
        const QSignalBlocker quiet(control);
        control->setSelectedIndex(index);
    };
    show();
    QObject::connect(control, &QKSegmentedControl::segmentActivated, control,
                     [record, key, values](int index) {
                         // A segment beyond the end of `values` has nothing to store and is
                         // ignored.
                         if (index >= 0 && index < values.size()
                             && !vqSameChoice(record->value(key), values.at(index)))
                             record->setValue(key, values.at(index));
                     });
    observe(control, record, key, show);
}
