#include "Platform/Store/predicate.h"

#include "Platform/Store/predicate-error.h"
#include "Platform/Store/predicate-node.h"
#include "Platform/Store/regex-match.h"
#include "Platform/Store/value-comparison.h"

namespace platform {

namespace {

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

bool isCompound(const Predicate &predicate)
{
    return predicate.kind() == Predicate::Kind::conjunction
        || predicate.kind() == Predicate::Kind::disjunction;
}

QString nestedFormat(const Predicate &predicate)
{
    return isCompound(predicate) ? u'(' + predicate.predicateFormat() + u')'
                                 : predicate.predicateFormat();
}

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
    if (op == Predicate::Operator::matches && valueClass(value) == ValueClass::text) {
        const QString pattern
            = foldText(value.toString(), options & TextFoldOption::diacriticInsensitive);
        if (!isValidRegularExpression(pattern)) {
            throw PredicateError(PredicateError::Code::invalidRegularExpression,
                                 QStringLiteral("Not a regular expression: %1").arg(rhs.format()));
        }
    }
}

Expression substituted(const Expression &expression, const QVariantMap &variables)
{
    if (expression.kind() != Expression::Kind::variable)
        return expression;
    const auto found = variables.constFind(expression.name());
    return found == variables.constEnd() ? expression : Expression::constant(*found);
}

} // namespace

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

const QList<Predicate> &Predicate::subpredicates() const
{
    return m_node->subpredicates;
}

Predicate Predicate::withSubstitutionVariables(const QVariantMap &variables) const
{
    switch (kind()) {
    case Kind::truePredicate:
    case Kind::falsePredicate:
        return *this;
    case Kind::comparison:
        return comparison(substituted(m_node->lhs, variables), m_node->op,
                          substituted(m_node->rhs, variables), m_node->options, m_node->modifier);
    case Kind::conjunction:
    case Kind::disjunction:
    case Kind::negation: {
        auto node = std::make_shared<PredicateNode>(*m_node);
        for (Predicate &sub : node->subpredicates)
            sub = sub.withSubstitutionVariables(variables);
        return Predicate(std::move(node));
    }
    }
    return *this;
}

QString Predicate::predicateFormat() const
{
    switch (kind()) {
    case Kind::truePredicate:
        return QStringLiteral("TRUEPREDICATE");
    case Kind::falsePredicate:
        return QStringLiteral("FALSEPREDICATE");
    case Kind::comparison:
        return modifierText(m_node->modifier) + m_node->lhs.format() + u' '
            + operatorText(m_node->op) + optionsText(m_node->options) + u' ' + m_node->rhs.format();
    case Kind::conjunction:
    case Kind::disjunction: {
        QStringList parts;
        for (const Predicate &sub : m_node->subpredicates)
            parts.append(nestedFormat(sub));
        return parts.join(kind() == Kind::conjunction ? QStringLiteral(" AND ")
                                                      : QStringLiteral(" OR "));
    }
    case Kind::negation:
        return QStringLiteral("NOT ") + nestedFormat(m_node->subpredicates.front());
    }
    return {};
}

bool Predicate::operator==(const Predicate &other) const
{
    if (m_node == other.m_node)
        return true;
    const PredicateNode &a = *m_node;
    const PredicateNode &b = *other.m_node;
    if (a.kind != b.kind)
        return false;
    switch (a.kind) {
    case Kind::truePredicate:
    case Kind::falsePredicate:
        return true;
    case Kind::comparison:
        return a.op == b.op && a.modifier == b.modifier && a.options == b.options && a.lhs == b.lhs
            && a.rhs == b.rhs;
    case Kind::conjunction:
    case Kind::disjunction:
    case Kind::negation:
        return a.subpredicates == b.subpredicates;
    }
    return false;
}

} // namespace platform
