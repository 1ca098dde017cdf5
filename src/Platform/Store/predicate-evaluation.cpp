// In-memory evaluation of predicates. The SQL translation (predicate-sql.cpp) must give the same
// answer for every row; the rules for both are in value-comparison.h and predicate.h.
#include "Platform/Store/key-value-source.h"
#include "Platform/Store/like-pattern.h"
#include "Platform/Store/predicate-node.h"
#include "Platform/Store/predicate.h"
#include "Platform/Store/regex-match.h"
#include "Platform/Store/value-comparison.h"

namespace platform {

namespace {

using Operator = Predicate::Operator;

// With no order between the two values the answer is false whatever `accept` says, so both a < b
// and a >= b can be false for the same pair.
bool ordered(const QVariant &a, const QVariant &b, Predicate::Options options, bool (*accept)(int))
{
    const std::optional<int> c = compareValues(a, b, options);
    return c && accept(*c);
}

// The texts of a string operator, folded; no value unless both sides are texts.
std::optional<std::pair<QString, QString>> foldedTexts(const QVariant &a, const QVariant &b,
                                                       Predicate::Options options)
{
    // Numbers and dates are not turned into text here: 15 BEGINSWITH '1' is false.
    if (valueClass(a) != ValueClass::text || valueClass(b) != ValueClass::text)
        return std::nullopt;
    return std::pair {foldText(a.toString(), options), foldText(b.toString(), options)};
}

// Qt answers false for a null text that begins or ends with "", where an empty one answers
// true; a constant '' is a null text, so these look at the characters only.
bool beginsWith(QStringView text, QStringView part)
{
    return part.size() <= text.size() && text.first(part.size()) == part;
}

bool endsWith(QStringView text, QStringView part)
{
    return part.size() <= text.size() && text.last(part.size()) == part;
}

bool containsText(QStringView text, QStringView part)
{
    return part.isEmpty() || text.indexOf(part) >= 0;
}

// Only diacritics are folded in the texts; case goes to the matcher as a flag. Folding the case of
// a pattern would change its meaning, as \D (no digit) would become \d (a digit). No result from
// the matcher counts as no match.
bool regexOperator(const QVariant &text, const QVariant &pattern, Predicate::Options options)
{
    const Predicate::Options diacritics = options & TextFoldOption::diacriticInsensitive;
    const auto texts = foldedTexts(text, pattern, diacritics);
    if (!texts)
        return false;
    return regexMatches(texts->second, texts->first,
                        options.testFlag(TextFoldOption::caseInsensitive))
        .value_or(false);
}

// With a list on the right this is membership. With two texts it is CONTAINS with the sides
// swapped: 'bc' IN 'abcd' is true.
bool inOperator(const QVariant &a, const QVariant &b, Predicate::Options options)
{
    if (valueClass(b) == ValueClass::list) {
        const QVariantList elements = listElements(b);
        // A NaN element matches nothing (see evaluateComparison).
        return std::any_of(elements.begin(), elements.end(), [&](const QVariant &element) {
            return !isNaNNumber(element) && valuesEqual(a, element, options);
        });
    }
    const auto texts = foldedTexts(a, b, options);
    return texts && containsText(texts->second, texts->first);
}

// Both bounds are included and are not put in order: 5 BETWEEN {1, 5} is true, 5 BETWEEN {10, 1}
// is false because 5 >= 10 fails.
bool betweenOperator(const QVariant &a, const QVariant &b, Predicate::Options options)
{
    const QVariantList bounds = listElements(b);
    if (bounds.size() != 2)
        return false;
    return ordered(a, bounds[0], options, [](int c) { return c >= 0; })
        && ordered(a, bounds[1], options, [](int c) { return c <= 0; });
}

bool applyOperator(Operator op, const QVariant &a, const QVariant &b, Predicate::Options options)
{
    switch (op) {
    case Operator::equalTo:
        return valuesEqual(a, b, options);
    case Operator::notEqualTo:
        // The exact complement of equalTo, so one of the two holds for each pair, unlike < and >=,
        // which can both fail.
        return !valuesEqual(a, b, options);
    case Operator::lessThan:
        return ordered(a, b, options, [](int c) { return c < 0; });
    case Operator::lessThanOrEqualTo:
        return ordered(a, b, options, [](int c) { return c <= 0; });
    case Operator::greaterThan:
        return ordered(a, b, options, [](int c) { return c > 0; });
    case Operator::greaterThanOrEqualTo:
        return ordered(a, b, options, [](int c) { return c >= 0; });
    case Operator::beginsWith: {
        const auto texts = foldedTexts(a, b, options);
        return texts && beginsWith(texts->first, texts->second);
    }
    case Operator::endsWith: {
        const auto texts = foldedTexts(a, b, options);
        return texts && endsWith(texts->first, texts->second);
    }
    case Operator::contains: {
        const auto texts = foldedTexts(a, b, options);
        return texts && containsText(texts->first, texts->second);
    }
    case Operator::like: {
        const auto texts = foldedTexts(a, b, options);
        return texts && likeMatches(texts->first, texts->second);
    }
    case Operator::matches:
        return regexOperator(a, b, options);
    case Operator::in:
        return inOperator(a, b, options);
    case Operator::between:
        return betweenOperator(a, b, options);
    }
    return false;
}

bool isNaNConstant(const Expression &expression)
{
    return expression.kind() == Expression::Kind::constant
        && isNaNNumber(expression.constantValue());
}

// Evaluates both sides once, then applies the operator to the left value or, under a modifier, to
// each element of a left list. The right value is the same for each element.
bool evaluateComparison(const PredicateNode &node, const KeyValueSource &object)
{
    const QVariant lhs = node.lhs.evaluate(object);
    const QVariant rhs = node.rhs.evaluate(object);
    // An object's NaN is null, as SQLite stores it; a NaN constant (also an element of a
    // constant left side) is a number that compares with nothing.
    const bool constantLeft = node.lhs.kind() == Expression::Kind::constant;
    const bool nanRight = isNaNConstant(node.rhs);
    const auto test = [&](const QVariant &value) {
        // A NaN that counts as a number makes != true and the other operators false, before
        // valuesEqual or compareValues sees it.
        if (nanRight || (constantLeft && isNaNNumber(value)))
            return node.op == Operator::notEqualTo;
        return applyOperator(node.op, value, rhs, node.options);
    };
    // For the left list {1, 2, 3} and "> 2", ANY is true through 3, ALL is false through 1 and
    // NONE is false. An empty list makes ANY false but ALL and NONE true.
    if (node.modifier != Predicate::Modifier::direct && valueClass(lhs) == ValueClass::list) {
        const QVariantList elements = listElements(lhs);
        switch (node.modifier) {
        case Predicate::Modifier::any:
            return std::any_of(elements.begin(), elements.end(), test);
        case Predicate::Modifier::all:
            return std::all_of(elements.begin(), elements.end(), test);
        case Predicate::Modifier::none:
            return std::none_of(elements.begin(), elements.end(), test);
        case Predicate::Modifier::direct:
            break;
        }
    }
    // A left value that is no list counts as a list of one: ANY and ALL answer like a direct
    // comparison, NONE answers the opposite.
    return node.modifier == Predicate::Modifier::none ? !test(lhs) : test(lhs);
}

} // namespace

bool Predicate::evaluate(const KeyValueSource &object) const
{
    const PredicateNode &node = *m_node;
    switch (node.kind) {
    case Kind::truePredicate:
        return true;
    case Kind::falsePredicate:
        return false;
    case Kind::comparison:
        return evaluateComparison(node, object);
    case Kind::conjunction:
        // An AND is true when no term is false, so the search stops at the first false one; an AND
        // without terms is true, an OR without terms false. findChainTerm splices in nested terms
        // of the same kind, so evaluate() recurses only where the kind changes and a long chain
        // needs no deep stack.
        return !findChainTerm(*this, [&](const Predicate &sub) { return !sub.evaluate(object); });
    case Kind::disjunction:
        return findChainTerm(*this, [&](const Predicate &sub) { return sub.evaluate(object); });
    case Kind::negation:
        // Relies on a negation having a subpredicate; front() of an empty list is undefined.
        return !node.subpredicates.front().evaluate(object);
    }
    return false;
}

} // namespace platform
