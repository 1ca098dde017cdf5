#pragma once

#include "Platform/Foundation/ut-type.h"

#include <QHash>
#include <QMutex>
#include <QSet>

namespace platform {

struct UTTypeRecord
{
    QString identifier;
    QStringList mimeTypes;
    QStringList extensions;
    QSet<QString> conformsTo; // the type itself and every ancestor
    bool declared = false;
};

// Resolves identifiers, MIME types and extensions to types: the declared table first, then the
// MIME database. Dynamic types are made once and kept, so that every lookup of the same MIME
// type or extension answers the same type. Thread-safe.
class UTTypeRegistry
{
public:
    static UTTypeRegistry &shared();

    std::optional<UTType> typeForIdentifier(const QString &identifier);
    std::optional<UTType> typeForMIMEType(const QString &mimeType);
    std::optional<UTType> typeForExtension(const QString &extension);
    UTType exportedType(const QString &identifier);
    // A declared type; the table guarantees the system types that UTType names.
    UTType declared(const QString &identifier) const;
    std::optional<UTType> typeOfFile(const QString &path);

    UTTypeRegistry(const UTTypeRegistry &) = delete;
    UTTypeRegistry &operator=(const UTTypeRegistry &) = delete;

private:
    UTTypeRegistry();

    std::optional<UTType> declaredForMIME(const QString &mimeType) const;
    std::optional<UTType> declaredForExtension(const QString &extension) const;
    std::optional<UTType> madeDynamicType(const QString &identifier);
    UTType dynamicType(const QString &identifier, QStringList mimeTypes, QStringList extensions,
                       const QList<UTType> &parents);

    // Immutable after construction.
    QHash<QString, UTType> m_declared;
    QHash<QString, UTType> m_byMIME;
    QHash<QString, UTType> m_byExtension;

    QMutex m_lock;
    QHash<QString, UTType> m_dynamic; // guarded by m_lock
};

} // namespace platform
