#pragma once

#include "Platform/Store/predicate.h"

namespace platform {

// The shared, immutable tree behind Predicate.
struct PredicateNode
{
    Predicate::Kind kind = Predicate::Kind::truePredicate;
    Predicate::Operator op = Predicate::Operator::equalTo;
    Predicate::Modifier modifier = Predicate::Modifier::direct;
    Predicate::Options options;
    Expression lhs;
    Expression rhs;
    QList<Predicate> subpredicates;
};

} // namespace platform
