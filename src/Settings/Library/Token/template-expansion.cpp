// The expansions of templates for one object.
#include "Platform/Foundation/qeb-log.h"
#include "Platform/Foundation/qeb-text.h"
#include "Settings/Library/Token/qk-token.h"
#include "Settings/Library/Token/template-archive.h"

namespace {

// Selects between the two results: plain text, or a path whose parts are sanitized on the way.
enum class Expansion { text, filePath };

// Takes a template in either form: a stored text is decoded first, and a value of another type is
// used as it is. Whatever is not a list after that, an undecodable text included, gives nullopt,
// which expand passes on.
std::optional<QVariantList> templateElements(const QVariant &templateValue)
{
    const QVariant elements = templateValue.typeId() == QMetaType::QString
        ? vqFolvaraDataUnserialize(templateValue.toString())
        : templateValue;
    if (elements.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    return elements.toList();
}

QString elementText(const QVariant &element, const QVariant &object, Expansion expansion)
{
    // For a path, a token's text is sanitized on its own before joining, because afterwards it
    // could not be told apart from the literal texts, which get only the whole-path pass in
    // expand.
    if (element.metaType() == QMetaType::fromType<QKTokenPtr>()) {
        const QKTokenPtr token = element.value<QKTokenPtr>();
        // A null token, or one without a text for this object, adds "" so that the rest of the
        // template still expands.
        const QString text
            = token ? token->transformedObject(object).value_or(QString()) : QString();
        return expansion == Expansion::filePath ? platform::sanitizedFileNameComponent(text) : text;
    }
    // Literal texts; an archive may hold other values, which write nothing.
    return element.typeId() == QMetaType::QString ? element.toString() : QString();
}

std::optional<QString> expand(const QVariant &object, const QVariant &templateValue,
                              Expansion expansion)
{
    const std::optional<QVariantList> elements = templateElements(templateValue);
    if (!elements)
        return std::nullopt;
    QString joined;
    for (const QVariant &element : *elements)
        joined += elementText(element, object, expansion);
    // Collapsing comes after joining because a gap can span elements: "A ", an empty token and "
    // B" join to "A  B" with two spaces. The test for emptiness follows, so a template that writes
    // nothing gives nullopt, not "".
    const QString text = platform::collapsedWhitespace(joined);
    if (text.isEmpty())
        return std::nullopt;
    if (expansion == Expansion::filePath)
        return platform::stringBySanitizingFileNameAcceptFolderSlashes(text);
    return text;
}

std::optional<QString> expandCatching(const QVariant &object, const QVariant &templateValue,
                                      Expansion expansion, const char *function, int line)
{
    // Both public functions pass through here, so a std::exception thrown by a token for one
    // object is logged under the caller's function name and turned into nullopt instead of
    // reaching the caller.
    try {
        return expand(object, templateValue, expansion);
    } catch (const std::exception &error) {
        platform::QebLog::sharedObject().logFatal("QKToken", function, line, std::nullopt,
                                                  QString::fromUtf8(error.what()));
        return std::nullopt;
    }
}

} // namespace

std::optional<QString> QKToken::stringForObject(const QVariant &object,
                                                const QVariant &templateValue)
{
    return expandCatching(object, templateValue, Expansion::text,
                          "+[QKToken stringForObject:withTemplate:]", 237);
}

std::optional<QString> QKToken::filePathForObject(const QVariant &object,
                                                  const QVariant &templateValue)
{
    return expandCatching(object, templateValue, Expansion::filePath,
                          "+[QKToken filePathForObject:withTemplate:]", 256);
}
