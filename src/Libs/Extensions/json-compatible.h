#pragma once

#include <QVariant>

// The JSON-ready form of a value tree, for vqJSONStringFromObject: absent values and null
// objects are dropped from containers at every depth (an absent or null top value gives
// nothing, an invalid QVariant); bytes become URL-safe base64 text without "=", a URL its
// absolute text, a VqJSONEncodable its JSON form; Booleans, numbers (0 and 1 included) and texts
// stay as they are; objects become QVariantMap and arrays QVariantList. Values of any other
// type are kept, so that the serialiser refuses the tree.
QVariant vqJSONCompatible(const QVariant &value);
