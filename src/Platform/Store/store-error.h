#pragma once

#include "Platform/Foundation/error.h"

#include <QString>
#include <QStringList>

namespace platform {

// Failures of the object store: the model, records, contexts, fetches, saves and the SQLite
// file. `problemsWithStore` is kept apart from every other case on purpose: it alone means that
// the file itself is damaged, which is what the library's one-time rebuild waits for.
class StoreError : public Error
{
public:
    enum class Code {
        invalidModel, // a model description that does not read or does not hold together
        unknownEntity, // an entity name that the model does not have
        unknownAttribute, // a key that the entity does not have
        invalidPredicate, // a predicate or sort that the store cannot run (unknown key path…)
        validation, // a value of the wrong type or out of range for its attribute
        mergeConflict, // a save met changes made elsewhere since the snapshot (see conflicts())
        invalidObject, // an object that is deleted, detached or not of this context
        saveInProgress, // save() called again while the same context is saving
        objectNotFound, // an object id whose record no longer exists
        noPersistentStore, // no store is attached (or it was removed)
        storeOpenFailed, // the store file cannot be opened or created
        migrationFailed, // the file was written by a model or format this program cannot adopt
        problemsWithStore, // the file is damaged (not a database, or corrupt)
        unsupportedStoreType,
        io, // any other failure of the database engine or the file system
    };

    StoreError(Code code, const QString &message, QStringList conflicts = {})
        : Error(message), m_code(code), m_conflicts(std::move(conflicts))
    { }

    Code code() const { return m_code; }
    // For mergeConflict: one line per conflicting object (its URI and what changed).
    const QStringList &conflicts() const { return m_conflicts; }

    static const char *codeName(Code code);

private:
    Code m_code;
    QStringList m_conflicts;
};

inline const char *StoreError::codeName(Code code)
{
    switch (code) {
    case Code::invalidModel:
        return "invalidModel";
    case Code::unknownEntity:
        return "unknownEntity";
    case Code::unknownAttribute:
        return "unknownAttribute";
    case Code::invalidPredicate:
        return "invalidPredicate";
    case Code::validation:
        return "validation";
    case Code::mergeConflict:
        return "mergeConflict";
    case Code::invalidObject:
        return "invalidObject";
    case Code::saveInProgress:
        return "saveInProgress";
    case Code::objectNotFound:
        return "objectNotFound";
    case Code::noPersistentStore:
        return "noPersistentStore";
    case Code::storeOpenFailed:
        return "storeOpenFailed";
    case Code::migrationFailed:
        return "migrationFailed";
    case Code::problemsWithStore:
        return "problemsWithStore";
    case Code::unsupportedStoreType:
        return "unsupportedStoreType";
    case Code::io:
        return "io";
    }
    return "unknown";
}

} // namespace platform
