/*
 * Converts templates and single tokens to archived base64 text and back. Writing goes from
 * vqFolvaraDataSerialize() through the keyed archiver to encodeToken(); reading decodes the text,
 * unarchives it with a list of allowed classes and size limits, and rebuilds each token in
 * decodeToken() through QKToken::make(). One table of token classes drives registration, the
 * allowed names and the class written for a token. Both entry points register the classes before
 * using the archiver, and turn exceptions into a logged warning and an empty result.
 */
#include "Settings/Library/Token/template-archive.h"

#include "Libs/Extensions/base64-text.h"
#include "Libs/LoggingCommon/log-hub.h"
#include "Platform/Archive/archive-error.h"
#include "Platform/Archive/keyed-archive-registry.h"
#include "Platform/Archive/keyed-archiver.h"
#include "Platform/Archive/keyed-unarchiver.h"
#include "Settings/Library/Token/qk-token.h"

#include <mutex>

using platform::ArchiveError;
using platform::KeyedArchiveClass;
using platform::KeyedArchiverObject;
using platform::KeyedUnarchiverObject;

namespace {

// One row per token kind: the class name used in archives and its ancestors, nearest first.
struct TokenClass
{
    QKToken::Kind kind;
    const char *name;
    QStringList superclasses;
};

// A new kind needs a row here, or its tokens are written without a class of their own and cannot
// be registered for reading. The ancestors of QKTokenNet come out as QKTokenAmount, QKToken,
// NSObject. The base list must be declared first, because the rows use it.
const QList<TokenClass> &tokenClasses()
{
    static const QStringList base {QStringLiteral("QKToken"), QStringLiteral("NSObject")};
    static const QList<TokenClass> classes {
        {QKToken::Kind::plain, "QKToken", {QStringLiteral("NSObject")}},
        {QKToken::Kind::date, "QKTokenDate", base},
        {QKToken::Kind::currency, "QKTokenCurrency", base},
        {QKToken::Kind::amount, "QKTokenAmount", base},
        {QKToken::Kind::net, "QKTokenNet", QStringList {QStringLiteral("QKTokenAmount")} + base},
        {QKToken::Kind::tax, "QKTokenTax", QStringList {QStringLiteral("QKTokenAmount")} + base},
        {QKToken::Kind::uid, "QKTokenUID", base},
        {QKToken::Kind::counter, "QKTokenCounter", base},
        {QKToken::Kind::tags, "QKTokenTags", base},
    };
    return classes;
}

// Built from the same table as the registration, so the two cannot drift apart.
const QStringList &allowedClasses()
{
    static const QStringList names = [] {
        QStringList result;
        for (const TokenClass &entry : tokenClasses())
            result.append(QString::fromLatin1(entry.name));
        return result;
    }();
    return names;
}

// A text entry, or nothing for a missing one or nil; any other class fails the archive, as
// a decoder that asks for a text does.
std::optional<QString> decodedText(KeyedUnarchiverObject &object, const QString &key)
{
    const QVariant value = object.decodeObject(key);
    if (!value.isValid())
        return std::nullopt;
    // No conversion is tried: a number stored under "title" throws instead of becoming its digits.
    if (value.typeId() != QMetaType::QString)
        throw ArchiveError(
            ArchiveError::Code::wrongType,
            QStringLiteral("the \"%1\" of a %2 is not a text").arg(key, object.className()));
    return value.toString();
}

QVariant decodeToken(QKToken::Kind kind, KeyedUnarchiverObject &object)
{
    // The default applies only to a missing or nil title; a stored empty title stays empty.
    const QString title
        = decodedText(object, QStringLiteral("title")).value_or(QStringLiteral("Test"));
    QString key = decodedText(object, QStringLiteral("key")).value_or(QString());
    // Templates of older versions named the contact the sender.
    if (key == u"sender.title")
        key = QStringLiteral("contact.title");
    // Kept as absent rather than turned into an empty text, since displayString() and the
    // renderings treat no option as the default presentation.
    const std::optional<QString> option = decodedText(object, QStringLiteral("option"));
    return QVariant::fromValue(QKToken::make(kind, title, key, option));
}

// Serves all kinds, because each token reaches the archiver as the same pointer type. The virtual
// kind() tells which class name to write.
void encodeToken(KeyedArchiverObject &object, const QVariant &value)
{
    const QKTokenPtr token = value.value<QKTokenPtr>();
    if (!token)
        throw ArchiveError(ArchiveError::Code::unsupportedValue,
                           QStringLiteral("a template holds an empty token"));
    for (const TokenClass &entry : tokenClasses()) {
        if (entry.kind == token->kind())
            object.setClass(QString::fromLatin1(entry.name), entry.superclasses);
    }
    object.encodeObject(QStringLiteral("title"), token->title());
    object.encodeObject(QStringLiteral("key"), token->key());
    const std::optional<QString> option = token->option();
    // The entry is written even without an option, as an invalid value, which decodedText() reads
    // back as no option.
    object.encodeObject(QStringLiteral("option"), option ? QVariant(*option) : QVariant());
}

void registerTokenClasses()
{
    // Registration happens once per process. A second thread arriving during it waits until the
    // whole table is registered, so neither entry point works with half of it.
    static std::once_flag once;
    std::call_once(once, [] {
        for (const TokenClass &entry : tokenClasses()) {
            KeyedArchiveClass archiveClass;
            archiveClass.className = QString::fromLatin1(entry.name);
            archiveClass.superclasses = entry.superclasses;
            // Every token travels as a QKTokenPtr; its encoder names the actual class.
            if (entry.kind == QKToken::Kind::plain) {
                archiveClass.metaType = QMetaType::fromType<QKTokenPtr>();
                archiveClass.encode = encodeToken;
            }
            // The kind is captured by value, giving each archive class its own decoder; that is
            // how decodeToken() learns which class to make, as the archived entries themselves do
            // not hold the kind.
            archiveClass.decode = [kind = entry.kind](KeyedUnarchiverObject &object) {
                return decodeToken(kind, object);
            };
            platform::KeyedArchiveRegistry::shared().registerClass(std::move(archiveClass));
        }
    });
}

// Templates are a few hundred bytes; these bounds leave room for any real one.
platform::KeyedArchiveLimits templateLimits()
{
    // Passed only when reading. The byte bound is 1024 * 1024 = 1,048,576 and the object bound 64
    // * 1024 = 65,536.
    platform::KeyedArchiveLimits limits;
    limits.propertyList.maxBytes = 1024 * 1024;
    limits.propertyList.maxObjects = 64 * 1024;
    limits.propertyList.maxDepth = 64;
    limits.maxDepth = 32;
    return limits;
}

// The function name and line come from the caller as fixed values, so the log entry does not point
// at this helper.
void logWarning(const char *function, int line, const QString &message)
{
    VqLogHub::shared().log(VqLogLevel_warning, "token", function, line, std::nullopt, message,
                           QVariant());
}

} // namespace

QString vqFolvaraDataSerialize(const QVariant &value)
{
    // An invalid value becomes an empty text without a warning, and vqFolvaraDataUnserialize()
    // turns an empty text back into an invalid value.
    if (!value.isValid())
        return QString();
    registerTokenClasses();
    try {
        return vqBase64TextWithoutPadding(platform::archivedData(value));
    } catch (const std::exception &error) {
        logWarning("vqFolvaraDataSerialize(_:)", 8,
                   QStringLiteral("Error serializing folvara data: ")
                       + QString::fromUtf8(error.what()));
        // The same result as for an invalid value; only the log tells the two apart.
        return QString();
    }
}

// Gives an invalid value for a missing or empty text, for text that is not base64 and for an
// archive that fails to load. Only the last case is logged, so callers need to check the result
// before using it.
QVariant vqFolvaraDataUnserialize(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return {};
    const std::optional<QByteArray> data = vqBase64DecodeTolerant(*text);
    if (!data)
        return {};
    registerTokenClasses();
    try {
        return platform::unarchivedObject(*data, allowedClasses(), templateLimits());
    } catch (const std::exception &error) {
        logWarning("vqFolvaraDataUnserialize(_:)", 36,
                   QStringLiteral("Error unserializing folvara data: ")
                       + QString::fromUtf8(error.what()));
        return {};
    }
}
