/*
 * Turns identifiers, MIME types, extensions and files into UTType values. The constructor indexes
 * the declared table and computes each type's full set of ancestors; those indexes never change
 * afterwards and are read without a lock. A lookup tries them first, then Qt's MIME database, and
 * finally builds a dynamic type whose identifier encodes the MIME type or extension it came from.
 * Dynamic types are cached under m_lock, which is held only for single cache accesses, so lookups
 * can call each other recursively.
 */
#include "Platform/Foundation/ut-type-registry.h"

#include "Platform/Foundation/qeb-log.h"
#include "Platform/Foundation/ut-type-table.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <functional>

namespace platform {

namespace {

// typeForIdentifier strips these prefixes to rebuild a dynamic type from its identifier alone, so
// an identifier saved earlier can still be resolved in a new process.
const QString dynamicMIMEPrefix = QStringLiteral("dyn.mime.");
const QString dynamicExtensionPrefix = QStringLiteral("dyn.ext.");

// Parents that a dynamic type takes from its media type, beyond public.data.
struct MediaTypeParent
{
    // The prefix is compared with a type's first MIME type only, and the parent must be a declared
    // identifier, because dynamicType passes it to declared().
    const char *prefix;
    const char *parent;
};
constexpr MediaTypeParent mediaTypeParents[] = {
    {"image/", "public.image"},
    {"text/", "public.text"},
};

QStringList words(const char *list)
{
    return QString::fromLatin1(list).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// "Type/Subtype; charset=x" -> "type/subtype"; empty when the text is no MIME type.
QString normalizedMIMEType(const QString &text)
{
    const QString mime = text.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    const qsizetype slash = mime.indexOf(QLatin1Char('/'));
    // The first test covers a missing slash (-1), an empty type and an empty subtype; the last
    // rejects a second slash, as in "a/b/c".
    if (slash <= 0 || slash == mime.size() - 1 || mime.indexOf(QLatin1Char('/'), slash + 1) >= 0)
        return {};
    for (const QChar c : mime) {
        if (c.isSpace())
            return {};
    }
    return mime;
}

// Removes a single leading dot, so " .TXT" becomes "txt". A text with a slash gives an empty
// result, which the caller treats as no extension.
QString normalizedExtension(const QString &text)
{
    QString extension = text.trimmed().toLower();
    if (extension.startsWith(QLatin1Char('.')))
        extension.remove(0, 1);
    if (extension.contains(QLatin1Char('/')))
        return {};
    return extension;
}

void warn(const QString &message)
{
    QebLog::sharedObject().logLevel(3, __FILE__, __func__, __LINE__, std::nullopt, message);
}

} // namespace

UTTypeRegistry &UTTypeRegistry::shared()
{
    // Never deleted, so types can still be looked up while other static objects are being
    // destroyed.
    static UTTypeRegistry *registry = new UTTypeRegistry();
    return *registry;
}

UTTypeRegistry::UTTypeRegistry()
{
    // Holds pointers into the table, which has static storage. Filling it before any closure is
    // computed lets a row name a parent that stands further down.
    QHash<QString, const UTTypeDeclaration *> byIdentifier;
    for (const UTTypeDeclaration &declaration : declaredUTTypes())
        byIdentifier.insert(QString::fromLatin1(declaration.identifier), &declaration);

    // The table is small and acyclic; closures are worked out once, parents first.
    QHash<QString, QSet<QString>> closures;
    // Collects the type and all its ancestors, remembering each result. For public.png this gives
    // itself, public.image, public.data, public.item and public.content.
    std::function<QSet<QString>(const QString &)> closure = [&](const QString &identifier) {
        if (const auto found = closures.constFind(identifier); found != closures.constEnd())
            return *found;
        QSet<QString> result {identifier};
        closures.insert(identifier, result); // a cycle in the table stops here
        for (const QString &parent : words(byIdentifier.value(identifier)->parents)) {
            // Has to come before the recursion, which dereferences the table entry of the
            // identifier it is given.
            if (!byIdentifier.contains(parent)) {
                warn(QStringLiteral("Declared type ") + identifier
                     + QStringLiteral(" names an unknown parent ") + parent);
                continue;
            }
            result.unite(closure(parent));
        }
        closures.insert(identifier, result);
        return result;
    };

    for (const UTTypeDeclaration &declaration : declaredUTTypes()) {
        auto record = std::make_shared<UTTypeRecord>();
        record->identifier = QString::fromLatin1(declaration.identifier);
        record->mimeTypes = words(declaration.mimeTypes);
        record->extensions = words(declaration.extensions);
        record->conformsTo = closure(record->identifier);
        record->declared = true;
        const UTType type(record);
        // Stored in lower case, so declared identifiers are found whatever their case; the record
        // keeps the spelling of the table.
        m_declared.insert(record->identifier.toLower(), type);
        for (const QString &mime : std::as_const(record->mimeTypes)) {
            // Insert would replace an earlier entry, so the check is what lets the first row win:
            // "message/rfc822" stays with com.apple.mail.email. The tags are indexed as written,
            // and since lookups use lower case, the table must too.
            if (!m_byMIME.contains(mime))
                m_byMIME.insert(mime, type);
        }
        for (const QString &extension : std::as_const(record->extensions)) {
            if (!m_byExtension.contains(extension))
                m_byExtension.insert(extension, type);
        }
    }
}

UTType UTTypeRegistry::declared(const QString &identifier) const
{
    const auto found = m_declared.constFind(identifier.toLower());
    // Q_ASSERT does nothing in release builds, so callers must pass only identifiers that are in
    // the table.
    Q_ASSERT(found != m_declared.constEnd());
    return *found;
}

std::optional<UTType> UTTypeRegistry::declaredForMIME(const QString &mimeType) const
{
    if (const auto found = m_byMIME.constFind(mimeType); found != m_byMIME.constEnd())
        return *found;
    return std::nullopt;
}

std::optional<UTType> UTTypeRegistry::declaredForExtension(const QString &extension) const
{
    if (const auto found = m_byExtension.constFind(extension); found != m_byExtension.constEnd())
        return *found;
    return std::nullopt;
}

std::optional<UTType> UTTypeRegistry::typeForIdentifier(const QString &identifier)
{
    if (const auto found = m_declared.constFind(identifier.toLower());
        found != m_declared.constEnd())
        return *found;
    if (const auto made = madeDynamicType(identifier))
        return made;
    std::optional<UTType> type;
    if (identifier.startsWith(dynamicMIMEPrefix))
        type = typeForMIMEType(identifier.mid(dynamicMIMEPrefix.size()));
    else if (identifier.startsWith(dynamicExtensionPrefix))
        type = typeForExtension(identifier.mid(dynamicExtensionPrefix.size()));
    // Accepts only an identifier that the lookup itself would produce. "dyn.ext.png" leads to
    // public.png, whose identifier differs, so the answer is none and no type gets a second name.
    if (type && type->identifier() == identifier)
        return type;
    return std::nullopt;
}

std::optional<UTType> UTTypeRegistry::typeForMIMEType(const QString &text)
{
    const QString mime = normalizedMIMEType(text);
    if (mime.isEmpty())
        return std::nullopt;
    if (const auto type = declaredForMIME(mime))
        return type;

    // The database also resolves aliases, so the name it reports may differ from the one asked
    // for. A MIME type it does not know still gets a dynamic type, carrying just that one MIME
    // type.
    const QMimeType known = QMimeDatabase().mimeTypeForName(mime);
    if (!known.isValid())
        return dynamicType(dynamicMIMEPrefix + mime, {mime}, {}, {});

    // The table may list the type under its canonical name or another alias, so all of them are
    // tried before a dynamic type is made.
    const QString canonical = known.name();
    if (const auto type = declaredForMIME(canonical))
        return type;
    const QStringList aliases = known.aliases();
    for (const QString &alias : aliases) {
        if (const auto type = declaredForMIME(alias))
            return type;
    }
    const QString identifier = dynamicMIMEPrefix + canonical;
    // Saves resolving the parents again for a type that has already been made.
    if (const auto made = madeDynamicType(identifier))
        return made;
    QList<UTType> parents;
    const QStringList parentNames = known.parentMimeTypes();
    for (const QString &parent : parentNames) {
        // Parents are resolved by this same method, which may make dynamic types for them too;
        // m_lock must not be held here.
        if (const auto type = typeForMIMEType(parent))
            parents.append(*type);
    }
    QStringList extensions = known.suffixes();
    if (const QString preferred = known.preferredSuffix(); !preferred.isEmpty()) {
        // The first extension counts as the preferred one, so the database's choice is moved to
        // the front.
        extensions.removeAll(preferred);
        extensions.prepend(preferred);
    }
    return dynamicType(identifier, QStringList {canonical} + aliases, extensions, parents);
}

std::optional<UTType> UTTypeRegistry::typeForExtension(const QString &text)
{
    const QString extension = normalizedExtension(text);
    if (extension.isEmpty())
        return std::nullopt;
    if (const auto type = declaredForExtension(extension))
        return type;
    // The name is made up so that the database's file name patterns can be matched; no such file
    // needs to exist.
    const QList<QMimeType> claims
        = QMimeDatabase().mimeTypesForFileName(QStringLiteral("file.") + extension);
    if (!claims.isEmpty())
        return typeForMIMEType(claims.first().name());
    return dynamicType(dynamicExtensionPrefix + extension, {}, {extension}, {});
}

// Always returns a type. An undeclared identifier is logged and gets a dynamic type that conforms
// to public.data but has no MIME types or extensions.
UTType UTTypeRegistry::exportedType(const QString &identifier)
{
    if (const auto found = m_declared.constFind(identifier.toLower());
        found != m_declared.constEnd())
        return *found;
    warn(QStringLiteral("Type ") + identifier + QStringLiteral(" is not declared"));
    return dynamicType(identifier, {}, {}, {});
}

std::optional<UTType> UTTypeRegistry::madeDynamicType(const QString &identifier)
{
    QMutexLocker locker(&m_lock);
    if (const auto found = m_dynamic.constFind(identifier); found != m_dynamic.constEnd())
        return *found;
    return std::nullopt;
}

UTType UTTypeRegistry::dynamicType(const QString &identifier, QStringList mimeTypes,
                                   QStringList extensions, const QList<UTType> &parents)
{
    auto record = std::make_shared<UTTypeRecord>();
    record->identifier = identifier;
    record->mimeTypes = std::move(mimeTypes);
    record->extensions = std::move(extensions);
    record->conformsTo = {identifier};
    // UTType::data() goes through shared(), so this method must not be reached from the registry's
    // constructor. An "image/webp" type ends up with itself, public.data, public.item,
    // public.image and public.content, plus whatever its parents add.
    record->conformsTo.unite(UTType::data().m_record->conformsTo);
    for (const MediaTypeParent &media : mediaTypeParents) {
        if (!record->mimeTypes.isEmpty()
            && record->mimeTypes.first().startsWith(QLatin1String(media.prefix)))
            record->conformsTo.unite(
                declared(QString::fromLatin1(media.parent)).m_record->conformsTo);
    }
    // Each parent's set already contains all its ancestors, so one union per parent is enough.
    for (const UTType &parent : parents)
        record->conformsTo.unite(parent.m_record->conformsTo);

    // Taken only once the record is complete, so the work above does not hold up other threads.
    QMutexLocker locker(&m_lock);
    // Another thread may have made it meanwhile; the first one stays.
    const auto found = m_dynamic.constFind(identifier);
    if (found != m_dynamic.constEnd())
        return *found;
    const UTType type(record);
    m_dynamic.insert(identifier, type);
    return type;
}

std::optional<UTType> UTTypeRegistry::typeOfFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    const QString extension = info.suffix().toLower();
    // Only the part after the last dot counts: "a.tar.gz" is looked up as "gz".
    const auto claimed = extension.isEmpty() ? std::nullopt : declaredForExtension(extension);
    if (info.isDir()) {
        // A directory takes its type from its extension only when that names a package:
        // "x.folvara-space" does, while a directory called "x.txt" is a plain folder.
        if (claimed && claimed->conforms(UTType::package()))
            return claimed;
        return UTType::folder();
    }
    // A declared extension decides without the file's content being examined, unless it stands for
    // a kind of directory.
    if (claimed && !claimed->conforms(UTType::directory()))
        return claimed;
    const QMimeType found = QMimeDatabase().mimeTypeForFile(info);
    // The database's default type means that it recognized nothing, so the extension gets a chance
    // to name a more specific type first.
    if (found.isValid() && !found.isDefault())
        return typeForMIMEType(found.name());
    if (!extension.isEmpty())
        return typeForExtension(extension);
    return UTType::data();
}

} // namespace platform
