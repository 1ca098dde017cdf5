#pragma once

#include <QVariant>

namespace platform {

// The truth of a stored value. Absent and null values are false; a Boolean is itself; a
// number is true when not zero; a text (or bytes) is true unless it is empty or blank, or
// reads "0", "false", "no" or "off" in any letter case (settings files keep Booleans and
// numbers as such texts); a list or map is true when not empty; any other value is what
// QVariant::toBool() says.
bool isTrue(const QVariant &value);

} // namespace platform
