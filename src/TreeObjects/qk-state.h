#pragma once

#include "Platform/Store/predicate.h"
#include "TreeObjects/qk-tree-object.h"

#include <QString>
#include <memory>
#include <optional>

class QKFolvaraLibrary;

// The selection of a library's window, for code that has only the library (document rows,
// the web host): the node the document list shows and the filter-bar predicate in force.
// One per library for its whole life (QKFolvaraLibrary::state()); not persisted. Main thread.
class QKState
{
public:
    QKTreeObjectPtr currentTreeObject;
    std::optional<platform::Predicate> currentFilterPredicate;

    QString description() const;
    // The nodes only (by node equality); the filter predicate is not compared.
    bool isEqual(const QKState &other) const;
};
