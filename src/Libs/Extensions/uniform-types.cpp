/*
 * Supplies the application's uniform types, each built on the first call and then kept in a
 * function-local static, which C++ initialises once even when several threads arrive together. The
 * exported types and the mail types always yield a type, while the two plain lookups may yield
 * nothing.
 */
#include "Libs/Extensions/uniform-types.h"

namespace UniformType {

using platform::UTType;

UTType vqLibrary()
{
    static const UTType type = UTType::exportedAs(QStringLiteral("de.vantrell.folvara.library"));
    return type;
}

std::optional<UTType> vqLibraryAlternative()
{
    // An empty result is kept like a found one, so the lookup is not repeated during the run.
    static const auto type = UTType::fromIdentifier(QStringLiteral("com.parvello.folvara.library"));
    return type;
}

UTType vqLibraryFolder()
{
    static const UTType type = UTType::exportedAs(QStringLiteral("de.vantrell.folvara.folder"));
    return type;
}

UTType vqImportPackage()
{
    static const UTType type
        = UTType::exportedAs(QStringLiteral("de.vantrell.folvara.import-package"));
    return type;
}

UTType vqImportJson()
{
    static const UTType type
        = UTType::exportedAs(QStringLiteral("de.vantrell.folvara.import-json"));
    return type;
}

std::optional<UTType> vqImport()
{
    static const auto type = UTType::fromIdentifier(QStringLiteral("com.parvello.folvara.import"));
    return type;
}

UTType vqMailEmlx()
{
    // The general e-mail type stands in when the identifier is not found, so callers need no empty
    // case.
    static const UTType type = UTType::fromIdentifier(QStringLiteral("com.apple.mail.emlx"))
                                   .value_or(UTType::emailMessage());
    return type;
}

UTType vqMailEmail()
{
    // The lambda lets the static be initialised by several attempts in order; the first identifier
    // found wins.
    static const UTType type = [] {
        if (auto mail = UTType::fromIdentifier(QStringLiteral("com.apple.mail.email")))
            return *mail;
        if (auto message = UTType::fromIdentifier(QStringLiteral("message/rfc822")))
            return *message;
        return UTType::emailMessage();
    }();
    return type;
}

} // namespace UniformType
