#pragma once

#include <QString>
#include <QVariant>
#include <optional>

// The stored text form of templates: a keyed archive of the list of elements (literal texts and
// tokens, stored under their class names with the keys "title", "key" and "option") in base64
// with the standard alphabet, without line breaks and without "=" padding. Archives may also
// hold dictionaries, texts, numbers, data and dates, and a token as the root.
//
// The text travels with the library to other devices, so reading takes hostile input: the
// archive reader bounds references, nesting and sizes, refuses cycles and every class beyond
// those above, and nothing it reads can make it fail other than by answering nothing.
// Stateless; any thread.

// The text of a value; "" for no value, and "" with a warning when it cannot be archived.
QString vqFolvaraDataSerialize(const QVariant &value);

// The value of a text; nothing for no or an empty text, for text that is not base64 (in either
// alphabet, padded or not; silently) and, with the warning "Error unserializing folvara data: "
// and the reason, for an archive that cannot be read.
QVariant vqFolvaraDataUnserialize(const std::optional<QString> &text);
