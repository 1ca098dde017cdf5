#pragma once

#include <QString>
#include <QVariant>

// The value transformers that bind template fields to stored template text. The application
// registers them by these class names at start-up.

// Stored text ↔ the list of elements.
class VqTemplateTokenTransformer
{
public:
    // A text gives its decoded value (template-archive.h); anything else nothing.
    static QVariant transformedValue(const QVariant &value);
    // Any value gives its archived text.
    static QString reverseTransformedValue(const QVariant &value);
};

// Stored text → a preview: each literal text as it is, each token its sample text, anything
// else nothing, joined without separator; nothing when the text does not decode.
class QKTokenTransformer
{
public:
    static QVariant transformedValue(const QVariant &value);
    static QString reverseTransformedValue(const QVariant &value);
    // The preview of a decoded template; `object` is not used.
    static QString applyFormat(const QVariant &templateValue, const QVariant &object = {});
};
