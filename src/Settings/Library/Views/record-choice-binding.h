#pragma once

#include "Platform/Store/managed-object.h"

#include <QVariantList>

class QComboBox;
class QKSegmentedControl;

// Choices bound to one key of a record: the control shows the stored value and writes the
// chosen one at once; a change of the key from elsewhere (a sync, another view) shows at once.
// A stored value that no choice has leaves the menu without selection, or the segmented
// control on `fallbackIndex`, and stays stored until the user chooses. Main thread, like the
// record's main context; the observation ends with the control.

// The menu's items carry the values as their data.
void bindRecordChoice(QComboBox *menu, platform::ManagedObjectPtr record, const QString &key);
// One value per segment, in segment order.
void bindRecordChoice(QKSegmentedControl *control, platform::ManagedObjectPtr record,
                      const QString &key, QVariantList values, int fallbackIndex = 0);
// Whether two values name the same choice: numbers by value whatever their type.
bool vqSameChoice(const QVariant &stored, const QVariant &choice);
