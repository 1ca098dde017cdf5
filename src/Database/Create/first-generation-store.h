#pragma once

#include "Platform/Foundation/error.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

class FirstGenerationStore;

class FirstGenerationError : public platform::Error
{
public:
    enum class Code {
        cannotOpen, // the file is missing or cannot be read or copied
        notFirstGeneration, // an SQLite file without the tables of a first-generation library
        damaged, // the file breaks off or its contents contradict each other
    };
    FirstGenerationError(Code code, QString message) : Error(std::move(message)), m_code(code) { }
    Code code() const { return m_code; }

private:
    Code m_code;
};

// One record of a first-generation database, of any of its classes; read through generic
// attribute access. Two pointers denote the same record exactly when they are equal. A record
// lives as long as its store.
class BaseEntity
{
public:
    const QString &entityName() const { return m_entity; }
    qint64 primaryKey() const { return m_primaryKey; }
    // Whether the record's class is `entity` or derives from it.
    bool isKindOf(const QString &entity) const;

    // The value of an attribute: QString (text), QDateTime in UTC (date), platform::Decimal
    // (decimal), qint64 or double (number), QByteArray (data), qint64 (64-bit integer); an
    // invalid QVariant when unset or when the class has no such attribute.
    QVariant value(const QString &attribute) const;
    QString text(const QString &attribute) const { return value(attribute).toString(); }
    // A number attribute read as a flag: true exactly for the number 1, as the store kept them.
    bool flag(const QString &attribute) const;

    // The record a to-one relation names, or null.
    const BaseEntity *toOne(const QString &relation) const;
    // The records of a to-many relation; those of an ordered one in their order, the others
    // in the order of their primary keys.
    std::vector<const BaseEntity *> toMany(const QString &relation) const;

private:
    friend class FirstGenerationStore;
    const FirstGenerationStore *m_store = nullptr;
    QString m_entity;
    qint64 m_primaryKey = 0;
    QHash<QString, QVariant> m_values;
    QHash<QString, qint64> m_toOne; // relation → primary key
    QHash<QString, double> m_order; // to-one relation → place in the target's ordered list
};

// The records of a first-generation library's "Database.sqlite", read once and kept in
// memory. The file is never written: it is copied, with its write-ahead log, into a private
// folder and read there, so that changes still in the log are seen and the source stays as it
// was byte for byte.
class FirstGenerationStore
{
public:
    // Reads the database; throws FirstGenerationError.
    explicit FirstGenerationStore(const QString &databasePath);
    ~FirstGenerationStore();
    FirstGenerationStore(const FirstGenerationStore &) = delete;
    FirstGenerationStore &operator=(const FirstGenerationStore &) = delete;

    // The records of the class and of the classes derived from it, by primary key; the fetch
    // of the class's name ("DocumentEntity", "BaseEntity", ...).
    std::vector<const BaseEntity *> fetch(const QString &entity) const;
    const BaseEntity *record(qint64 primaryKey) const;

private:
    friend class BaseEntity;
    struct Graph;
    std::unique_ptr<Graph> m_graph;
};
