#pragma once

#include "Platform/Store/managed-object-context.h"

#include <QStringView>
#include <QVariant>

// The value at `keyPath` of the library's settings record (vqSettingsValue) or of this
// device's record (vqLocalSettingsValue), made when missing. No value, without touching any
// record, when the context reaches no usable store (a closing library). Any thread.
QVariant vqSettingsValue(platform::ManagedObjectContext &moc, QStringView keyPath);
QVariant vqLocalSettingsValue(platform::ManagedObjectContext &moc, QStringView keyPath);
