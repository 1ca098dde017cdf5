/*
 * Builds, rewrites, prints and compares immutable predicate trees. The factories fill a fresh node
 * and hand it over as a pointer to const; copies and parent nodes then share it, and only the node
 * destructor takes it apart. Comparisons with a constant right side are checked before their node
 * exists, and substitution builds its comparisons through the same factory, so replaced variables
 * meet the same check. Destruction, substitution, formatting and equality each walk the tree with
 * their own stack on the heap instead of recursion, so the nesting depth of a predicate does not
 * use up the call stack.
 */
#include "Platform/Store/predicate.h"

#include "Platform/Store/predicate-error.h"
#include "Platform/Store/predicate-node.h"
#include "Platform/Store/regex-match.h"
#include "Platform/Store/value-comparison.h"

#include <vector>

namespace platform {

namespace {

// Any kind but truePredicate yields the false node. Both nodes are created once, on first use,
// which C++ makes safe between threads. Sharing them lets operator== settle two equal constants by
// pointer.
const std::shared_ptr<const PredicateNode> &constantNode(Predicate::Kind kind)
{
    static const auto trueNode = [] {
        auto node = std::make_shared<PredicateNode>();
        node->kind = Predicate::Kind::truePredicate;
        return std::shared_ptr<const PredicateNode>(node);
    }();
    static const auto falseNode = [] {
        auto node = std::make_shared<PredicateNode>();
        node->kind = Predicate::Kind::falsePredicate;
        return std::shared_ptr<const PredicateNode>(node);
    }();
    return kind == Predicate::Kind::truePredicate ? trueNode : falseNode;
}

QString operatorText(Predicate::Operator op)
{
    switch (op) {
    case Predicate::Operator::equalTo:
        return QStringLiteral("==");
    case Predicate::Operator::notEqualTo:
        return QStringLiteral("!=");
    case Predicate::Operator::lessThan:
        return QStringLiteral("<");
    case Predicate::Operator::lessThanOrEqualTo:
        return QStringLiteral("<=");
    case Predicate::Operator::greaterThan:
        return QStringLiteral(">");
    case Predicate::Operator::greaterThanOrEqualTo:
        return QStringLiteral(">=");
    case Predicate::Operator::beginsWith:
        return QStringLiteral("BEGINSWITH");
    case Predicate::Operator::endsWith:
        return QStringLiteral("ENDSWITH");
    case Predicate::Operator::contains:
        return QStringLiteral("CONTAINS");
    case Predicate::Operator::like:
        return QStringLiteral("LIKE");
    case Predicate::Operator::matches:
        return QStringLiteral("MATCHES");
    case Predicate::Operator::in:
        return QStringLiteral("IN");
    case Predicate::Operator::between:
        return QStringLiteral("BETWEEN");
    }
    return {};
}

QString optionsText(Predicate::Options options)
{
    QString text;
    if (options.testFlag(TextFoldOption::caseInsensitive))
        text += u'c';
    if (options.testFlag(TextFoldOption::diacriticInsensitive))
        text += u'd';
    // Both options give "[cd]"; without options there are no brackets, so the operator stands
    // alone.
    return text.isEmpty() ? text : u'[' + text + u']';
}

QString modifierText(Predicate::Modifier modifier)
{
    switch (modifier) {
    case Predicate::Modifier::direct:
        return {};
    case Predicate::Modifier::any:
        return QStringLiteral("ANY ");
    case Predicate::Modifier::all:
        return QStringLiteral("ALL ");
    case Predicate::Modifier::none:
        return QStringLiteral("NONE ");
    }
    return {};
}

// Names the kinds that need a closing parenthesis when nested. It must agree with the cases in
// predicateFormat() that write the opening one; a negation writes only a prefix and is in neither.
bool isCompound(const Predicate &predicate)
{
    return predicate.kind() == Predicate::Kind::conjunction
        || predicate.kind() == Predicate::Kind::disjunction;
}

// Judges only what is already known: a key path or variable on the right passes. A variable is
// checked once substitution has turned it into a constant, because that calls comparison() again.
void checkComparison(Predicate::Operator op, const Expression &rhs, Predicate::Options options)
{
    if (rhs.kind() != Expression::Kind::constant)
        return;
    const QVariant &value = rhs.constantValue();
    if (op == Predicate::Operator::between && listElements(value).size() != 2) {
        throw PredicateError(
            PredicateError::Code::invalidBetweenBounds,
            QStringLiteral("BETWEEN needs a list of two bounds, not %1").arg(rhs.format()));
    }
    // The pattern is compiled in its diacritic-folded form. The case option is masked out, since
    // changing the case of a pattern can change its meaning: \D and \d are opposites.
    if (op == Predicate::Operator::matches && valueClass(value) == ValueClass::text) {
        const QString pattern
            = foldText(value.toString(), options & TextFoldOption::diacriticInsensitive);
        if (!isValidRegularExpression(pattern)) {
            throw PredicateError(PredicateError::Code::invalidRegularExpression,
                                 QStringLiteral("Not a regular expression: %1").arg(rhs.format()));
        }
    }
}

// A variable that the map does not name stays a variable, so a predicate can be filled in several
// rounds. The lookup tells a missing name from one mapped to a null value; the latter is replaced.
Expression substituted(const Expression &expression, const QVariantMap &variables)
{
    if (expression.kind() != Expression::Kind::variable)
        return expression;
    const auto found = variables.constFind(expression.name());
    return found == variables.constEnd() ? expression : Expression::constant(*found);
}

QString comparisonFormat(const PredicateNode &node)
{
    return modifierText(node.modifier) + node.lhs.format() + u' ' + operatorText(node.op)
        + optionsText(node.options) + u' ' + node.rhs.format();
}

} // namespace

PredicateNode::~PredicateNode()
{
    // Each node this one alone holds gives up its parts before it goes, so that no node frees
    // a deeper one from inside its own destructor.
    std::vector<Predicate> pending(subpredicates.begin(), subpredicates.end());
    // The copies in pending now hold the parts. Keeping the list as well would leave every part
    // with at least two holders, and the test for a sole holder below would never succeed.
    subpredicates.clear();
    while (!pending.empty()) {
        std::shared_ptr<const PredicateNode> node = std::move(pending.back().m_node);
        pending.pop_back();
        // The pointer was moved out of pending, so a count of one means that no other predicate
        // uses this node. With a higher count the parts must stay, and dropping the pointer merely
        // lowers the count.
        if (node.use_count() == 1) {
            // Made non-const by make_shared; no other holder can see the parts go.
            QList<Predicate> &parts = const_cast<PredicateNode &>(*node).subpredicates;
            pending.insert(pending.end(), parts.begin(), parts.end());
            // The node is now empty, so its own destructor, run at the end of this pass, finds
            // nothing to do. A chain of 100000 negations is thus freed one by one at a constant
            // call depth.
            parts.clear();
        }
    }
}

Predicate::Predicate() : m_node(constantNode(Kind::truePredicate)) { }

Predicate::Predicate(std::shared_ptr<const PredicateNode> node) : m_node(std::move(node)) { }

Predicate Predicate::truePredicate()
{
    return Predicate(constantNode(Kind::truePredicate));
}

Predicate Predicate::falsePredicate()
{
    return Predicate(constantNode(Kind::falsePredicate));
}

Predicate Predicate::comparison(const Expression &lhs, Operator op, const Expression &rhs,
                                Options options, Modifier modifier)
{
    // Throws before anything is allocated or shared, so no node with refused constant bounds or a
    // refused constant pattern comes out of here.
    checkComparison(op, rhs, options);
    auto node = std::make_shared<PredicateNode>();
    node->kind = Kind::comparison;
    node->op = op;
    node->modifier = modifier;
    node->options = options;
    node->lhs = lhs;
    node->rhs = rhs;
    return Predicate(std::move(node));
}

Predicate Predicate::andPredicate(const QList<Predicate> &subpredicates)
{
    if (subpredicates.isEmpty())
        return truePredicate();
    if (subpredicates.size() == 1)
        return subpredicates.front();
    // Only lists of two or more parts get this far. Nested conjunctions are not merged: AND(AND(a,
    // b), c) keeps its shape, prints as "(a AND b) AND c" and is unequal to AND(a, b, c).
    auto node = std::make_shared<PredicateNode>();
    node->kind = Kind::conjunction;
    node->subpredicates = subpredicates;
    return Predicate(std::move(node));
}

Predicate Predicate::orPredicate(const QList<Predicate> &subpredicates)
{
    if (subpredicates.isEmpty())
        return falsePredicate();
    if (subpredicates.size() == 1)
        return subpredicates.front();
    auto node = std::make_shared<PredicateNode>();
    node->kind = Kind::disjunction;
    node->subpredicates = subpredicates;
    return Predicate(std::move(node));
}

// Wraps without simplifying, so a double negation stays two nodes.
Predicate Predicate::notPredicate(const Predicate &subpredicate)
{
    auto node = std::make_shared<PredicateNode>();
    node->kind = Kind::negation;
    node->subpredicates = {subpredicate};
    return Predicate(std::move(node));
}

Predicate::Kind Predicate::kind() const
{
    return m_node->kind;
}

Predicate::Operator Predicate::comparisonOperator() const
{
    return m_node->op;
}

Predicate::Modifier Predicate::modifier() const
{
    return m_node->modifier;
}

Predicate::Options Predicate::options() const
{
    return m_node->options;
}

const Expression &Predicate::leftExpression() const
{
    return m_node->lhs;
}

const Expression &Predicate::rightExpression() const
{
    return m_node->rhs;
}

// The reference points into the shared node and is valid only while some predicate holds that
// node; keep a Predicate alive while using it.
const QList<Predicate> &Predicate::subpredicates() const
{
    return m_node->subpredicates;
}

Predicate Predicate::withSubstitutionVariables(const QVariantMap &variables) const
{
    // Constant predicates are returned as the same shared node, comparisons are rebuilt and
    // checked. If that throws, this predicate is unchanged, since only copies are written to.
    const auto leaf = [&](const Predicate &predicate) {
        const PredicateNode &node = *predicate.m_node;
        if (node.kind != Kind::comparison)
            return predicate;
        return comparison(substituted(node.lhs, variables), node.op,
                          substituted(node.rhs, variables), node.options, node.modifier);
    };
    // An empty list marks a leaf: the factories never build AND or OR without parts, and NOT has
    // exactly one.
    if (m_node->subpredicates.isEmpty())
        return leaf(*this);
    // Copies of the compound nodes on the way down, each filled part by part.
    struct Open
    {
        const PredicateNode *original;
        std::shared_ptr<PredicateNode> copy;
        qsizetype next;
    };
    std::vector<Open> open;
    // The copy starts with all original parts in place, so its list already has the right size and
    // each slot can be overwritten by index.
    open.push_back({m_node.get(), std::make_shared<PredicateNode>(*m_node), 0});
    while (true) {
        Open &top = open.back();
        if (top.next < top.original->subpredicates.size()) {
            const qsizetype index = top.next++;
            const Predicate &sub = top.original->subpredicates[index];
            if (sub.m_node->subpredicates.isEmpty())
                top.copy->subpredicates[index] = leaf(sub);
            else
                open.push_back({sub.m_node.get(), std::make_shared<PredicateNode>(*sub.m_node), 0});
            // The push may have moved the stack's elements, which leaves top dangling; the next
            // pass fetches it anew.
            continue;
        }
        Predicate done(std::move(top.copy));
        open.pop_back();
        if (open.empty())
            return done;
        // The parent advanced next before descending, so the finished part belongs one slot back.
        // In a AND (b OR c), next is 2 when the OR is done, and the result goes to index 1.
        open.back().copy->subpredicates[open.back().next - 1] = std::move(done);
    }
}

QString Predicate::predicateFormat() const
{
    QString text;
    // The compound nodes being written, each with its next part and whether it closes a
    // parenthesis.
    struct Open
    {
        const PredicateNode *node;
        qsizetype next;
        bool parenthesised;
    };
    std::vector<Open> open;
    // Writes a leaf completely, but only the opening of a compound node, which it pushes for the
    // loop below to finish. For NOT over a AND b, the negation writes "NOT ", then the nested
    // conjunction opens a parenthesis, giving "NOT (a AND b)".
    const auto enter = [&](const Predicate &predicate, bool nested) {
        const PredicateNode &node = *predicate.m_node;
        switch (node.kind) {
        case Kind::truePredicate:
            text += QStringLiteral("TRUEPREDICATE");
            return;
        case Kind::falsePredicate:
            text += QStringLiteral("FALSEPREDICATE");
            return;
        case Kind::comparison:
            text += comparisonFormat(node);
            return;
        case Kind::negation:
            text += QStringLiteral("NOT ");
            break;
        case Kind::conjunction:
        case Kind::disjunction:
            if (nested)
                text += u'(';
            break;
        }
        open.push_back({&node, 0, nested && isCompound(predicate)});
    };
    enter(*this, false);
    while (!open.empty()) {
        Open &top = open.back();
        if (top.next == top.node->subpredicates.size()) {
            if (top.parenthesised)
                text += u')';
            open.pop_back();
            continue;
        }
        // A negation never gets here with next above 0, as its single part is followed by the pop
        // above; choosing between AND and OR is therefore enough.
        if (top.next > 0) {
            text += top.node->kind == Kind::conjunction ? QStringLiteral(" AND ")
                                                        : QStringLiteral(" OR ");
        }
        // next is advanced before enter() runs, because enter() may push and so invalidate top.
        enter(top.node->subpredicates[top.next++], true);
    }
    return text;
}

bool Predicate::operator==(const Predicate &other) const
{
    std::vector<std::pair<const PredicateNode *, const PredicateNode *>> pending {
        {m_node.get(), other.m_node.get()}};
    while (!pending.empty()) {
        const auto [a, b] = pending.back();
        pending.pop_back();
        // A shared subtree is equal without a look inside, which makes comparing copies cheap.
        if (a == b)
            continue;
        if (a->kind != b->kind)
            return false;
        if (a->kind == Kind::comparison
            && !(a->op == b->op && a->modifier == b->modifier && a->options == b->options
                 && a->lhs == b->lhs && a->rhs == b->rhs))
            return false;
        // Must precede the loop, which uses the indexes of a on b as well.
        if (a->subpredicates.size() != b->subpredicates.size())
            return false;
        // Pushed from last to first, so that the first parts are popped and compared first. Parts
        // are paired by position: a AND b is not equal to b AND a.
        for (qsizetype i = a->subpredicates.size(); i-- > 0;)
            pending.emplace_back(a->subpredicates[i].m_node.get(),
                                 b->subpredicates[i].m_node.get());
    }
    return true;
}

} // namespace platform
