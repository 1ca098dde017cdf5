#pragma once

#include "Platform/Store/predicate.h"

#include <QVarLengthArray>
#include <utility>

namespace platform {

// The shared, immutable tree behind Predicate.
//
// Predicates built in code nest a long chain one level a term ("p = OR(term, p)"), deeper than
// the stack allows a recursion per level. So every walk over the tree goes down a chain of one
// operator without recursing, and the destructor frees a chain level by level.
struct PredicateNode
{
    PredicateNode() = default;
    PredicateNode(const PredicateNode &) = default;
    ~PredicateNode();

    Predicate::Kind kind = Predicate::Kind::truePredicate;
    Predicate::Operator op = Predicate::Operator::equalTo;
    Predicate::Modifier modifier = Predicate::Modifier::direct;
    Predicate::Options options;
    Expression lhs;
    Expression rhs;
    QList<Predicate> subpredicates;
};

// Calls `visit` on each term of the AND or OR `chain` in order, with nested ANDs of an AND (ORs
// of an OR) spliced in, until it answers true; answers whether it did. Splicing keeps the
// answer: both are associative.
template<typename Visit>
bool findChainTerm(const Predicate &chain, Visit &&visit)
{
    QVarLengthArray<std::pair<const QList<Predicate> *, qsizetype>, 8> open;
    open.append({&chain.subpredicates(), 0});
    while (!open.isEmpty()) {
        auto &[subs, next] = open.back();
        if (next == subs->size()) {
            open.removeLast();
            continue;
        }
        const Predicate &sub = (*subs)[next++];
        if (sub.kind() == chain.kind())
            open.append({&sub.subpredicates(), 0});
        else if (visit(sub))
            return true;
    }
    return false;
}

} // namespace platform
