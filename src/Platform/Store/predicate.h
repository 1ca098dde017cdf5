#pragma once

#include "Platform/Store/expression.h"
#include "Platform/Store/text-folding.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <memory>

namespace platform {

class KeyValueSource;
struct PredicateNode;

// A condition over objects: comparisons of two expressions, AND, OR, NOT and the constant
// predicates. An immutable value; copies share one tree, so predicates may be shared between
// threads.
//
// The NULL rule, the same in memory and in SQL: "x == v" and ordering comparisons do not match
// an absent x, "x != v" (also written "<>") matches it, "x == nil" matches only an absent x.
// Logic is two-valued: NOT(x == v) is exactly "x != v". A NaN constant equals nothing: only
// "!=" holds against it, and an IN list never matches through a NaN element.
class Predicate
{
public:
    enum class Kind {
        truePredicate,
        falsePredicate,
        comparison,
        conjunction,
        disjunction,
        negation
    };

    enum class Operator {
        equalTo,
        notEqualTo,
        lessThan,
        lessThanOrEqualTo,
        greaterThan,
        greaterThanOrEqualTo,
        beginsWith,
        endsWith,
        contains,
        like,
        matches,
        in,
        between,
    };

    // ANY, ALL and NONE apply the comparison to each element when the left side is a list; a
    // left side that is no list counts as that one value.
    enum class Modifier { direct, any, all, none };

    using Options = TextFoldOptions;

    Predicate(); // TRUEPREDICATE

    static Predicate truePredicate();
    static Predicate falsePredicate();
    // Throws PredicateError for a MATCHES pattern that does not compile and for BETWEEN with a
    // constant right side that is not a list of two values.
    static Predicate comparison(const Expression &lhs, Operator op, const Expression &rhs,
                                Options options = {}, Modifier modifier = Modifier::direct);
    // An empty AND is TRUEPREDICATE, an empty OR FALSEPREDICATE, and one subpredicate is that
    // subpredicate itself.
    static Predicate andPredicate(const QList<Predicate> &subpredicates);
    static Predicate orPredicate(const QList<Predicate> &subpredicates);
    static Predicate notPredicate(const Predicate &subpredicate);

    // Reads the platform's predicate format, for example "(deleted_ <> TRUE) AND uid = %@".
    // %@ takes a value, %K a key path text, %d/%i/%ld/%lld/%u/%lu/%llu an integer and
    // %f/%lf/%g/%e a floating-point number from the arguments, in order; every argument must be
    // used. Throws PredicateError with the position in the text; never crashes on any input.
    static Predicate fromFormat(QStringView format, const QVariantList &arguments = {});

    Kind kind() const;
    // Comparison parts; defaults for other kinds.
    Operator comparisonOperator() const;
    Modifier modifier() const;
    Options options() const;
    const Expression &leftExpression() const;
    const Expression &rightExpression() const;
    // Parts of AND and OR, the one part of NOT.
    const QList<Predicate> &subpredicates() const;

    // Evaluates against one object in memory. Never throws.
    bool evaluate(const KeyValueSource &object) const;

    // The predicate with each $variable that the map names replaced by its value. Throws
    // PredicateError when a value does not fit (a type predicates do not hold, BETWEEN bounds
    // that are no list of two, a MATCHES pattern that does not compile).
    Predicate withSubstitutionVariables(const QVariantMap &variables) const;

    // The canonical format text: "==", "!=" and TRUE/FALSE as written by this program, nested
    // AND and OR in parentheses. fromFormat(predicateFormat()) gives an equal predicate.
    QString predicateFormat() const;

    // Structural equality: same kinds, operators, options, modifiers and expressions.
    // Constants compare by value (the number 1 is the same constant as TRUE).
    bool operator==(const Predicate &other) const;

private:
    friend struct PredicateNode;
    explicit Predicate(std::shared_ptr<const PredicateNode> node);
    std::shared_ptr<const PredicateNode> m_node;
};

} // namespace platform
