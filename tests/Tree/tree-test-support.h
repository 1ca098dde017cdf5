/*
 * Builds a small library for tree tests: helpers write settings, local values and records into one
 * database, and build() turns that database into tree nodes. The helpers that write save the main
 * context before they return, so a later build() runs against saved data. The two free functions
 * read a built tree, one flattening a single level to uids, the other searching at any depth.
 */
#pragma once

#include "Database/Schema/local-schema.h"
#include "Database/Schema/settings-schema.h"
#include "Libs/Extensions/uid.h"
#include "Tree/qk-tree-factory.h"
#include "support/library-database.h"

#include <QStringList>
#include <QVariantMap>

namespace treetest {

// A library database with its settings records and the factory that builds its tree.
class TreeLibrary
{
public:
    // The four flags are on before a test starts; a test that needs one off calls settings()
    // again, which overwrites only the keys it passes.
    TreeLibrary()
    {
        settings({{QStringLiteral("sShowPayment"), true},
                  {QStringLiteral("sShowContact"), true},
                  {QStringLiteral("sShowCategory"), true},
                  {QStringLiteral("sShowTag"), true}});
    }

    void settings(const QVariantMap &values)
    {
        const auto record = SettingsSchema::vqSingleton(*db.main());
        for (auto it = values.begin(); it != values.end(); ++it)
            record->setValue(it.key(), it.value());
        db.main()->save();
    }
    void local(const QVariantMap &values)
    {
        const auto record = LocalSchema::vqSingleton(*db.main());
        for (auto it = values.begin(); it != values.end(); ++it)
            record->setValue(it.key(), it.value());
        db.main()->save();
    }
    // A saved active, unconfirmed document with the values.
    QString document(const QVariantMap &values = {})
    {
        const QString uid = vqUUID();
        // The defaults go in first and insert() replaces an existing key, so the caller's values
        // win: {"confirmed", true} gives a confirmed document.
        QVariantMap all {{QStringLiteral("deleted_"), false},
                         {QStringLiteral("archived"), false},
                         {QStringLiteral("busy"), false},
                         {QStringLiteral("confirmed"), false}};
        for (auto it = values.begin(); it != values.end(); ++it)
            all.insert(it.key(), it.value());
        db.insert(QStringLiteral("DocumentSchema"), uid, all);
        db.main()->save();
        return uid;
    }
    QString record(const QString &entity, const QString &title, const QVariantMap &values = {},
                   std::optional<QString> uid = std::nullopt)
    {
        QVariantMap all {{QStringLiteral("title"), title},
                         {QStringLiteral("deleted_"), false},
                         {QStringLiteral("archived"), false}};
        for (auto it = values.begin(); it != values.end(); ++it)
            all.insert(it.key(), it.value());
        // The argument of value_or is evaluated either way, so a uid is generated and dropped when
        // the caller passes one.
        const QString id = uid.value_or(vqUUID());
        db.insert(entity, id, all);
        db.main()->save();
        return id;
    }

    QKTreeContent build() const { return factory.generateContent(db.main()); }

    dbtest::LibraryDatabase db;
    QKTreeFactory factory;
};

// Reads the given level only, in its order; children are not visited.
inline QStringList uids(const QKTreeContent &nodes)
{
    QStringList result;
    for (const auto &node : nodes)
        result.append(node->uid());
    return result;
}

inline QKTreeObjectPtr find(const QKTreeContent &roots, const QString &uid)
{
    // childNodeByUID searches below a node and not the node itself, so the roots hang under a
    // temporary parent to be found too.
    QKTreeObject top(QString {});
    top.children = roots;
    return top.childNodeByUID(uid);
}

} // namespace treetest
