/*
 * Converts between stored template text, its decoded value and a readable preview. Decoding and
 * archiving are left to the archive functions; the preview transformer reuses the first
 * transformer's decoding and then joins the elements in applyFormat. No state is kept between
 * calls.
 */
#include "Settings/Library/Token/template-transformers.h"

#include "Libs/Extensions/value-description.h"
#include "Settings/Library/Token/qk-token.h"
#include "Settings/Library/Token/template-archive.h"

QVariant VqTemplateTokenTransformer::transformedValue(const QVariant &value)
{
    if (value.typeId() != QMetaType::QString)
        return {};
    return vqFolvaraDataUnserialize(value.toString());
}

QString VqTemplateTokenTransformer::reverseTransformedValue(const QVariant &value)
{
    return vqFolvaraDataSerialize(value);
}

QVariant QKTokenTransformer::transformedValue(const QVariant &value)
{
    const QVariant decoded = VqTemplateTokenTransformer::transformedValue(value);
    if (!decoded.isValid())
        return {};
    return applyFormat(decoded);
}

QString QKTokenTransformer::reverseTransformedValue(const QVariant &value)
{
    // Does not archive the value: a preview holds only sample texts, from which the tokens could
    // not be rebuilt.
    return vqValueDescription(value);
}

QString QKTokenTransformer::applyFormat(const QVariant &templateValue, const QVariant &)
{
    // A template whose root is a single value, such as one token, is wrapped in a list of one so
    // that the loop serves both shapes.
    const QVariantList elements = templateValue.typeId() == QMetaType::QVariantList
        ? templateValue.toList()
        : QVariantList {templateValue};
    QString preview;
    for (const QVariant &element : elements) {
        if (element.metaType() == QMetaType::fromType<QKTokenPtr>()) {
            if (const QKTokenPtr token = element.value<QKTokenPtr>())
                preview += token->sampleString();
        } else if (element.typeId() == QMetaType::QString) {
            preview += element.toString();
        }
    }
    return preview;
}
