/*
 * Turns a predicate tree into a SQLite condition with "?" placeholders and the values to bind to
 * them, in the same order. sqlForPredicate() hands the tree to a Translator, which walks it
 * recursively. For a comparison it first makes an Operand, column or constant, of each side, and
 * simpleComparison() then picks the helper that writes the operator. The column's storage decides
 * both how the column is written and how a constant is converted for binding. Comparisons without
 * a column are evaluated during translation and leave only a 1 or 0, while expressions without a
 * SQL form end in a PredicateError.
 */
#include "Platform/Store/predicate-sql.h"

#include "Platform/Foundation/decimal.h"
#include "Platform/Foundation/local-time.h"
#include "Platform/Store/key-value-source.h"
#include "Platform/Store/like-pattern.h"
#include "Platform/Store/predicate-error.h"
#include "Platform/Store/predicate-node.h"
#include "Platform/Store/store-sql-functions.h"
#include "Platform/Store/value-comparison.h"

#include <QDateTime>
#include <QHash>
#include <cmath>
#include <vector>

namespace platform {

namespace {

using Op = Predicate::Operator;
using Options = Predicate::Options;

// SQL pieces carry their own bindings, so that pieces can be put together in any order and the
// values still follow their "?" in the text.
SqlFragment sql(const QString &text)
{
    return {text, {}};
}

// The value travels only as a binding and never enters the SQL text, so it needs no quoting or
// escaping.
SqlFragment param(const QVariant &value)
{
    return {QStringLiteral("?"), {value}};
}

// Text and bindings must grow together and in the same order, since SQLite matches them by
// position alone.
SqlFragment &operator+=(SqlFragment &a, const SqlFragment &b)
{
    a.sql += b.sql;
    a.bindings += b.bindings;
    return a;
}

SqlFragment operator+(SqlFragment a, const SqlFragment &b)
{
    return a += b;
}

SqlFragment operator+(SqlFragment a, const QString &text)
{
    a.sql += text;
    return a;
}

SqlFragment operator+(const QString &text, const SqlFragment &b)
{
    return sql(text) + b;
}

// parts[begin, end) as a balanced tree of parenthesised pairs, appended to `out`: SQLite
// refuses expressions nested 1000 deep, which a flat chain of 1000 terms already is, and
// appending keeps a chain of any length linear.
void appendBalanced(SqlFragment &out, const QList<SqlFragment> &parts, qsizetype begin,
                    qsizetype end, const QString &separator)
{
    // The range must hold at least one term: an empty one would recurse without end, which is why
    // joined() answers short lists itself.
    if (end - begin == 1) {
        out += parts[begin];
        return;
    }
    // Five parts split at 2 and give ((a OR b) OR (c OR (d OR e))); 1000 parts nest only about 10
    // deep. The terms keep their order, and so do their bindings.
    const qsizetype middle = begin + (end - begin) / 2;
    out.sql += u'(';
    appendBalanced(out, parts, begin, middle, separator);
    out.sql += separator;
    appendBalanced(out, parts, middle, end, separator);
    out.sql += u')';
}

// `empty` is the answer for no terms at all: callers pass "1" for AND, which then holds, and "0"
// for OR, which then fails.
SqlFragment joined(const QList<SqlFragment> &parts, const QString &separator, const QString &empty)
{
    if (parts.isEmpty())
        return sql(empty);
    // A lone term gets brackets too, so the result can stand next to any operator whatever the
    // term looks like.
    if (parts.size() == 1)
        return QStringLiteral("(") + parts.front() + QStringLiteral(")");
    SqlFragment result;
    appendBalanced(result, parts, 0, parts.size(), separator);
    return result;
}

SqlFragment literal(bool value)
{
    return sql(value ? QStringLiteral("1") : QStringLiteral("0"));
}

// NOT over a condition that may be unknown (NULL): unknown counts as false first.
SqlFragment negated(const SqlFragment &condition)
{
    // For a NULL name, "name = ?" is NULL and a plain NOT would leave it NULL, dropping the row;
    // with IFNULL it becomes NOT 0, and the row matches. The result has no brackets of its own:
    // NOT binds tighter than AND and OR but looser than "=", so don't put a comparison directly
    // after it.
    return QStringLiteral("NOT IFNULL(") + condition + QStringLiteral(", 0)");
}

// How a column's values are held and compared in SQL, which is coarser than the attribute type:
// both float widths share `real`, for example.
enum class Storage { text, integer, real, decimal, date, bytes };

Storage storageOf(AttributeType type)
{
    switch (type) {
    case AttributeType::text:
        return Storage::text;
    case AttributeType::date:
        return Storage::date;
    case AttributeType::bytes:
        return Storage::bytes;
    case AttributeType::decimal:
        return Storage::decimal;
    case AttributeType::float32:
    case AttributeType::float64:
        return Storage::real;
    // Types not named above count as integer columns, so a new attribute type stored in another
    // way needs its own case here.
    default:
        return Storage::integer;
    }
}

// Integer, real and decimal columns all fall into the number class, which is what lets them be
// compared with each other; numberForColumn() and compareColumns() then handle the differences.
ValueClass classOf(Storage storage)
{
    switch (storage) {
    case Storage::text:
        return ValueClass::text;
    case Storage::date:
        return ValueClass::date;
    case Storage::bytes:
        return ValueClass::bytes;
    default:
        return ValueClass::number;
    }
}

// One side of a comparison. With isColumn set, the column fields count and `value` stays empty;
// otherwise only `value` counts and the column fields keep their defaults, so test isColumn before
// reading them.
struct Operand
{
    bool isColumn = false;
    QString column; // quoted name
    Storage storage = Storage::text;
    // Only decides whether "!=" needs an extra IS NULL test; operand() clears it for scalar
    // columns.
    bool nullable = true;
    QString folded; // quoted name of the column's stored [cd] fold; empty for none
    QVariant value; // constant

    ValueClass valueClass() const
    {
        // The qualified name is needed because this method hides the free function of the same
        // name.
        return isColumn ? classOf(storage) : platform::valueClass(value);
    }
    // nil; a NaN constant is a number that compares with nothing.
    bool isNullConstant() const
    {
        return !isColumn && valueClass() == ValueClass::null && !isNaNNumber(value);
    }

    static Operand constant(const QVariant &value)
    {
        Operand operand;
        operand.value = value;
        return operand;
    }
};

// A constant as the column compares it: a bound value for the plain comparison, a bound value
// for folvara_decimal_compare() where number kinds meet that SQLite does not compare exactly, or
// nothing when the two never compare (different classes, a NaN).
struct ColumnConstant
{
    // Incomparable is the default, so a plain "return {}" in the functions below means that the
    // two never compare.
    enum class Kind { plain, viaFunction, incomparable } kind = Kind::incomparable;
    QVariant binding;
};

// Picks the form in which a number meets a numeric column. The kinds have to be matched here
// because decimal columns are compared as text under a collation, the others as SQLite numbers.
ColumnConstant numberForColumn(Storage storage, const NumberValue &number)
{
    using Kind = ColumnConstant::Kind;
    const bool isReal = number.kind == NumberValue::Kind::real;
    if (isReal && std::isnan(number.real))
        return {};
    if (storage == Storage::decimal) {
        if (!isReal) {
            // An integer is turned into a decimal first, so that the column's collation sees
            // decimal text on both sides.
            const Decimal decimal = number.kind == NumberValue::Kind::decimal
                ? number.decimal
                : Decimal(std::int64_t(number.integer));
            return {Kind::plain, decimal.toString()};
        }
        // A double beyond the decimal's range (1e300, 1e-300, infinity) has no decimal text to
        // compare with; the function compares it exactly.
        if (const std::optional<Decimal> decimal = Decimal::fromDoubleInRange(number.real))
            return {Kind::plain, decimal->toString()};
        return {Kind::viaFunction, number.real};
    }
    switch (number.kind) {
    case NumberValue::Kind::integer:
        // Integers and doubles can be bound as they are for integer and real columns alike, as
        // SQLite compares the two by their numeric value.
        return {Kind::plain, number.integer};
    case NumberValue::Kind::real:
        return {Kind::plain, number.real};
    case NumberValue::Kind::decimal:
        // A decimal such as 0.1 has no exact double, so binding it as one could change the answer;
        // it goes to the function as text instead.
        return {Kind::viaFunction, number.decimal.toString()};
    }
    return {};
}

ColumnConstant constantForColumn(const Operand &column, const QVariant &value, Options options)
{
    using Kind = ColumnConstant::Kind;
    // Values of another class, nil among them, stop here. The switch relies on this: each
    // conversion below expects a value of the column's class, and numberValue() is dereferenced
    // without a further check.
    if (valueClass(value) != classOf(column.storage))
        return {};
    switch (column.storage) {
    case Storage::text:
        // The constant is folded here and the column in foldedColumn(). Both must use the same
        // options, or equal texts would no longer meet.
        return {Kind::plain, foldText(value.toString(), options)};
    case Storage::date:
        // Dates are compared as integers, milliseconds since the epoch, so the column has to hold
        // the same unit.
        return {Kind::plain, msecsSinceEpoch(value.toDateTime())};
    case Storage::bytes:
        return {Kind::plain, value.toByteArray()};
    default:
        return numberForColumn(column.storage, *numberValue(value));
    }
}

// The SQL for a column's text under the given options. Without options, or for a column that isn't
// text, it is the bare column, which leaves SQLite free to use an index on it.
QString foldedColumn(const Operand &column, Options options)
{
    if (column.storage != Storage::text || !options)
        return column.column;
    // The copy folded when written is the same fold as the function's.
    if (!column.folded.isEmpty()
        && options == (TextFoldOption::caseInsensitive | TextFoldOption::diacriticInsensitive))
        return column.folded;
    return QStringLiteral("%1(%2, %3)")
        .arg(QLatin1String(store_sql::foldFunction), column.column)
        .arg(options.toInt());
}

// The column as the plain comparison sees it: folded text, or decimal text in numeric order.
QString comparedColumn(const Operand &column, Options options)
{
    // An explicit COLLATE on the left operand governs the whole comparison, and an IN list as
    // well, so callers put this on the left and leave the right side bare. Text options have no
    // effect on decimals.
    if (column.storage == Storage::decimal)
        return column.column + QStringLiteral(" COLLATE ")
            + QLatin1String(store_sql::decimalCollation);
    return foldedColumn(column, options);
}

// A call whose result is then compared with 0, so "a < b" becomes "compare(a, b) < 0". Swapping
// the arguments would turn the order round.
SqlFragment decimalCompare(const SqlFragment &a, const SqlFragment &b)
{
    return QLatin1String(store_sql::decimalCompareFunction) + QStringLiteral("(") + a
        + QStringLiteral(", ") + b + QStringLiteral(")");
}

// Meant for the six plain comparisons only; anything else would come out as " >= ".
QString symbol(Op op)
{
    switch (op) {
    case Op::equalTo:
        return QStringLiteral(" = ");
    case Op::notEqualTo:
        return QStringLiteral(" <> ");
    case Op::lessThan:
        return QStringLiteral(" < ");
    case Op::lessThanOrEqualTo:
        return QStringLiteral(" <= ");
    case Op::greaterThan:
        return QStringLiteral(" > ");
    default:
        return QStringLiteral(" >= ");
    }
}

// The operator to use once the sides are swapped: "5 < age" becomes "age > 5". Equality and
// inequality read the same both ways.
Op mirrored(Op op)
{
    switch (op) {
    case Op::lessThan:
        return Op::greaterThan;
    case Op::lessThanOrEqualTo:
        return Op::greaterThanOrEqualTo;
    case Op::greaterThan:
        return Op::lessThan;
    case Op::greaterThanOrEqualTo:
        return Op::lessThanOrEqualTo;
    default:
        return op;
    }
}

// What a comparison of values that never compare answers: only "!=" holds.
SqlFragment incomparable(Op op)
{
    return literal(op == Op::notEqualTo);
}

// column op value with the NULL rule: "!=" also matches an absent value.
SqlFragment compareWithNullRule(Op op, const Operand &column, const SqlFragment &lhs,
                                const SqlFragment &rhs)
{
    // In SQL, NULL <> 'a' is NULL and the row would be lost, so a nullable column gives (name IS
    // NULL OR name <> ?). The other operators need no such help, as an unknown result already
    // fails to match.
    if (op == Op::notEqualTo && column.nullable) {
        return QStringLiteral("(") + column.column + QStringLiteral(" IS NULL OR ") + lhs
            + symbol(op) + rhs + QStringLiteral(")");
    }
    return QStringLiteral("(") + lhs + symbol(op) + rhs + QStringLiteral(")");
}

SqlFragment compareColumnWithConstant(Op op, const Operand &column, const QVariant &value,
                                      Options options)
{
    const ColumnConstant constant = constantForColumn(column, value, options);
    switch (constant.kind) {
    case ColumnConstant::Kind::incomparable:
        return incomparable(op);
    case ColumnConstant::Kind::viaFunction:
        // The function's result stands on the left and 0 on the right, so "price > 1e300" on a
        // decimal column becomes "compare(price, ?) > 0" with 1e300 bound as a double.
        return compareWithNullRule(op, column,
                                   decimalCompare(sql(column.column), param(constant.binding)),
                                   sql(QStringLiteral("0")));
    case ColumnConstant::Kind::plain:
        break;
    }
    return compareWithNullRule(op, column, sql(comparedColumn(column, options)),
                               param(constant.binding));
}

// Compares two columns with two NULLs counting as equal. "!=" is made by negating the equality, so
// a row with just one NULL matches it.
SqlFragment compareColumns(Op op, const Operand &a, const Operand &b, Options options)
{
    const QString bothNull = QStringLiteral("(%1 IS NULL AND %2 IS NULL)").arg(a.column, b.column);
    // Columns of different classes can only be equal by both being NULL, and they have no order.
    if (a.valueClass() != b.valueClass()) {
        if (op == Op::equalTo)
            return sql(bothNull);
        if (op == Op::notEqualTo)
            return negated(sql(bothNull));
        return literal(false);
    }
    const bool decimalA = a.storage == Storage::decimal;
    const bool decimalB = b.storage == Storage::decimal;
    SqlFragment equal;
    SqlFragment ordered;
    // With one decimal column and one of another number kind, neither the collation nor SQLite's
    // own comparison fits both sides, so the function decides.
    if (decimalA != decimalB) {
        const SqlFragment order = decimalCompare(sql(a.column), sql(b.column));
        equal = QStringLiteral("(") + bothNull + QStringLiteral(" OR ") + order
            + QStringLiteral(" = 0)");
        ordered = QStringLiteral("(") + order + symbol(op) + QStringLiteral("0)");
    } else {
        const QString lhs = comparedColumn(a, options);
        const QString rhs = foldedColumn(b, options);
        // IS rather than "=": it is true for two NULLs and false, not NULL, when only one side is
        // NULL. The arguments go in with one arg() call, so a "%" in a column name isn't taken for
        // a placeholder.
        equal = sql(QStringLiteral("(%1 IS %2)").arg(lhs, rhs));
        ordered = sql(QStringLiteral("(%1%2%3)").arg(lhs, symbol(op), rhs));
    }
    if (op == Op::equalTo)
        return equal;
    if (op == Op::notEqualTo)
        return negated(equal);
    return ordered;
}

// At least one operand must be a column, which comparison() ensures by evaluating the rest itself.
// The operands are taken by value because they may be swapped.
SqlFragment compare(Op op, Operand a, Operand b, Options options)
{
    // "column = NULL" is never true in SQL, so nil needs IS NULL and IS NOT NULL. Ordering against
    // nil is false for every row.
    if (a.isNullConstant() || b.isNullConstant()) {
        const Operand &column = a.isColumn ? a : b;
        if (op == Op::equalTo)
            return sql(column.column + QStringLiteral(" IS NULL"));
        if (op == Op::notEqualTo)
            return sql(column.column + QStringLiteral(" IS NOT NULL"));
        return literal(false);
    }
    // From here on `a` is a column, and the operator is turned round to keep the meaning.
    if (!a.isColumn) {
        std::swap(a, b);
        op = mirrored(op);
    }
    if (b.isColumn)
        return compareColumns(op, a, b, options);
    return compareColumnWithConstant(op, a, b.value, options);
}

// The text of an operand for the string operators, folded by the options.
SqlFragment textOf(const Operand &operand, Options options)
{
    if (operand.isColumn)
        return sql(foldedColumn(operand, options));
    return param(foldText(operand.value.toString(), options));
}

SqlFragment stringOperator(Op op, const Operand &text, const Operand &part, Options options)
{
    if (text.valueClass() != ValueClass::text || part.valueClass() != ValueClass::text)
        return literal(false);
    // Every text contains, begins with and ends with the empty one, so only NULL is left out. The
    // test uses the folded part, the same text that would be bound. A constant part means that
    // `text` is a column, so its name is set.
    if (!part.isColumn && foldText(part.value.toString(), options).isEmpty())
        return sql(QStringLiteral("(%1 IS NOT NULL)").arg(text.column));
    const SqlFragment haystack = textOf(text, options);
    const SqlFragment needle = textOf(part, options);
    if (op == Op::contains) { // instr() counts bytes, NUL included
        return QStringLiteral("(instr(") + haystack + QStringLiteral(", ") + needle
            + QStringLiteral(") > 0)");
    }
    const char *function
        = op == Op::beginsWith ? store_sql::beginsWithFunction : store_sql::endsWithFunction;
    return QStringLiteral("(") + QLatin1String(function) + QStringLiteral("(") + haystack
        + QStringLiteral(", ") + needle + QStringLiteral(") = 1)");
}

// Being noreturn, it may close a case or a function that has to return a value, as in operand().
[[noreturn]] void unsupported(const QString &what)
{
    throw PredicateError(PredicateError::Code::unsupportedInSql,
                         what + QStringLiteral(" has no SQL form"));
}

// Either side may be a column: a key path pattern is read from each row, as in memory.
SqlFragment likeOperator(const Operand &text, const Operand &pattern, Options options)
{
    if (text.valueClass() != ValueClass::text || pattern.valueClass() != ValueClass::text)
        return literal(false);
    return QStringLiteral("(") + QLatin1String(store_sql::likeFunction) + QStringLiteral("(")
        + textOf(text, options) + QStringLiteral(", ") + textOf(pattern, options)
        + QStringLiteral(") = 1)");
}

SqlFragment matchesOperator(const Operand &text, const Operand &pattern, Options options)
{
    if (text.valueClass() != ValueClass::text || pattern.valueClass() != ValueClass::text)
        return literal(false);
    // Only diacritics are folded into the texts; case is passed to the function as a flag. Folding
    // the pattern's case would change its meaning, turning \S into \s for instance. The pattern is
    // the first argument here, unlike in likeOperator().
    const Options diacritics = options & TextFoldOption::diacriticInsensitive;
    return QStringLiteral("(") + QLatin1String(store_sql::regexpFunction) + QStringLiteral("(")
        + textOf(pattern, diacritics) + QStringLiteral(", ") + textOf(text, diacritics)
        + QStringLiteral(", %1) = 1)").arg(options.testFlag(TextFoldOption::caseInsensitive));
}

// Column IN constants, where each element goes one of four ways: plain values share one IN list,
// nil becomes IS NULL, values for the function get a term each, and those that never compare are
// dropped. For an integer column c, [1, nil, "x", 2] gives ((c IN (?, ?)) OR c IS NULL) with 1 and
// 2 bound.
SqlFragment inList(const Operand &column, const QVariantList &elements, Options options)
{
    QList<SqlFragment> terms;
    SqlFragment plain;
    for (const QVariant &element : elements) {
        // A NULL inside an IN list matches nothing, so nil has to be a term of its own.
        if (valueClass(element) == ValueClass::null && !isNaNNumber(element)) {
            terms.append(sql(column.column + QStringLiteral(" IS NULL")));
            continue;
        }
        const ColumnConstant constant = constantForColumn(column, element, options);
        if (constant.kind == ColumnConstant::Kind::plain) {
            // Appended in place: uid lists run into thousands.
            plain.sql += plain.sql.isEmpty() ? QStringLiteral("?") : QStringLiteral(", ?");
            plain.bindings.append(constant.binding);
        } else if (constant.kind == ColumnConstant::Kind::viaFunction) {
            terms.append(QStringLiteral("(")
                         + decimalCompare(sql(column.column), param(constant.binding))
                         + QStringLiteral(" = 0)"));
        }
    }
    // An empty IN list is left out. If no term remains at all, joined() answers "0" and no row
    // matches.
    if (!plain.sql.isEmpty()) {
        terms.prepend(QStringLiteral("(") + comparedColumn(column, options)
                      + QStringLiteral(" IN (") + plain + QStringLiteral("))"));
    }
    return joined(terms, QStringLiteral(" OR "), QStringLiteral("0"));
}

SqlFragment inOperator(const Operand &value, const Operand &collection, Options options)
{
    // IN with a text on the right is a substring test with the sides exchanged: "an" IN name asks
    // whether name contains "an".
    if (collection.valueClass() == ValueClass::text)
        return stringOperator(Op::contains, collection, value, options);
    if (collection.isColumn || collection.valueClass() != ValueClass::list || !value.isColumn)
        return literal(false);
    return inList(value, listElements(collection.value), options);
}

// Both ends are included, so age BETWEEN {10, 20} gives ((age >= ?) AND (age <= ?)). Bounds in
// reverse order match nothing, and a nil bound makes its half false and with it the whole.
SqlFragment betweenOperator(const Operand &value, const Operand &bounds, Options options)
{
    if (bounds.isColumn)
        unsupported(QStringLiteral("BETWEEN with key path bounds"));
    const QVariantList limits = listElements(bounds.value);
    if (limits.size() != 2)
        return literal(false);
    return QStringLiteral("(")
        + compare(Op::greaterThanOrEqualTo, value, Operand::constant(limits[0]), options)
        + QStringLiteral(" AND ")
        + compare(Op::lessThanOrEqualTo, value, Operand::constant(limits[1]), options)
        + QStringLiteral(")");
}

SqlFragment simpleComparison(Op op, const Operand &a, const Operand &b, Options options)
{
    switch (op) {
    case Op::equalTo:
    case Op::notEqualTo:
    case Op::lessThan:
    case Op::lessThanOrEqualTo:
    case Op::greaterThan:
    case Op::greaterThanOrEqualTo:
        return compare(op, a, b, options);
    case Op::beginsWith:
    case Op::endsWith:
    case Op::contains:
        return stringOperator(op, a, b, options);
    case Op::like:
        return likeOperator(a, b, options);
    case Op::matches:
        return matchesOperator(a, b, options);
    case Op::in:
        return inOperator(a, b, options);
    case Op::between:
        return betweenOperator(a, b, options);
    }
    return literal(false);
}

// Stands in for the object when a predicate holds only constants: evaluate() asks for a source,
// but there is no key path to look up.
class NoObject : public KeyValueSource
{
public:
    QVariant valueForKeyPath(QStringView) const override { return {}; }
};

class Translator
{
public:
    explicit Translator(const ColumnResolver &resolver) : m_resolver(resolver) { }

    SqlFragment translate(const Predicate &predicate) const
    {
        switch (predicate.kind()) {
        case Predicate::Kind::truePredicate:
            return literal(true);
        case Predicate::Kind::falsePredicate:
            return literal(false);
        case Predicate::Kind::comparison:
            return comparison(predicate);
        case Predicate::Kind::conjunction:
        case Predicate::Kind::disjunction: {
            const bool isAnd = predicate.kind() == Predicate::Kind::conjunction;
            // Flattening comes first so that joined() can balance the whole chain; nested pairs
            // translated one by one would keep their depth in the SQL.
            const QList<Predicate> terms = chainTerms(predicate);
            QList<SqlFragment> parts;
            if (isAnd) {
                for (const Predicate &sub : terms)
                    parts.append(translate(sub));
            } else {
                parts = disjunctionParts(terms);
            }
            return joined(parts, isAnd ? QStringLiteral(" AND ") : QStringLiteral(" OR "),
                          isAnd ? QStringLiteral("1") : QStringLiteral("0"));
        }
        case Predicate::Kind::negation:
            return negated(translate(predicate.subpredicates().front()));
        }
        return literal(false);
    }

private:
    // The terms of an AND or OR with nested ones of the same kind spliced in, in order.
    static QList<Predicate> chainTerms(const Predicate &chain)
    {
        QList<Predicate> terms;
        findChainTerm(chain, [&](const Predicate &term) {
            terms.append(term);
            // False means "not the one searched for", so the search goes on through the whole
            // chain.
            return false;
        });
        return terms;
    }

    // An OR of "key == constant" terms on one key is an IN list: SQLite prepares a long chain
    // of comparisons in time that grows with the square of its length, an IN list linearly.
    QList<SqlFragment> disjunctionParts(const QList<Predicate> &terms) const
    {
        struct Group
        {
            // Index in `parts` of the slot kept for this group, which puts the IN list where the
            // key first appeared.
            qsizetype part;
            QString keyPath;
            Options options;
            QVariantList constants;
            // Points into `terms`, which outlives the groups.
            const Predicate *first;
        };
        QList<SqlFragment> parts;
        std::vector<Group> groups;
        // Key path and options together name a group, as a case-insensitive and an exact test on
        // one key can't share a list. The value is an index into `groups`, which stays right when
        // the vector grows.
        QHash<std::pair<QString, int>, std::size_t> groupOfKey;
        for (const Predicate &term : terms) {
            if (!isKeyEqualsConstant(term)) {
                parts.append(translate(term));
                continue;
            }
            const QString &keyPath = term.leftExpression().name();
            const auto key = std::pair {keyPath, term.options().toInt()};
            auto found = groupOfKey.constFind(key);
            if (found == groupOfKey.cend()) {
                found = groupOfKey.insert(key, groups.size());
                // parts.size() is read before the empty slot is appended, so it is that slot's
                // index; likewise groups.size() above is read before this push.
                groups.push_back({parts.size(), keyPath, term.options(), {}, &term});
                parts.append(SqlFragment());
            }
            groups[*found].constants.append(term.rightExpression().constantValue());
        }
        // Slots are filled once all constants are known: "a == 1 OR b == 5 OR a == 2" ends as "a
        // IN (?, ?)" in slot 0 and "b = ?" in slot 1. A group of one goes through translate() like
        // any other comparison.
        for (const Group &group : groups) {
            parts[group.part] = group.constants.size() == 1
                ? translate(*group.first)
                : inList(operand(Expression::keyPath(group.keyPath)), group.constants,
                         group.options);
        }
        return parts;
    }

    // Accepts only the key on the left and the constant on the right, with no modifier. Nil and
    // list constants are refused as well and take the ordinary path through comparison().
    static bool isKeyEqualsConstant(const Predicate &term)
    {
        if (term.kind() != Predicate::Kind::comparison || term.comparisonOperator() != Op::equalTo
            || term.modifier() != Predicate::Modifier::direct
            || term.leftExpression().kind() != Expression::Kind::keyPath
            || term.rightExpression().kind() != Expression::Kind::constant)
            return false;
        const ValueClass kind = valueClass(term.rightExpression().constantValue());
        return kind != ValueClass::null && kind != ValueClass::list;
    }

    Operand operand(const Expression &expression) const
    {
        switch (expression.kind()) {
        case Expression::Kind::constant:
            return Operand::constant(expression.constantValue());
        case Expression::Kind::keyPath: {
            const SqlColumn column = resolvedColumn(m_resolver, expression.name());
            Operand operand;
            operand.isColumn = true;
            operand.column = quoteSqlIdentifier(column.name);
            operand.storage = storageOf(column.type);
            // A scalar column is taken never to be NULL, so "!=" on it skips the IS NULL test.
            operand.nullable = !column.scalar;
            if (!column.folded.isEmpty())
                operand.folded = quoteSqlIdentifier(column.folded);
            return operand;
        }
        case Expression::Kind::evaluatedObject:
            unsupported(QStringLiteral("SELF"));
        case Expression::Kind::variable:
            unsupported(QStringLiteral("The unsubstituted variable $") + expression.name());
        }
        unsupported(QStringLiteral("This expression"));
    }

    SqlFragment comparison(const Predicate &predicate) const
    {
        const Operand a = operand(predicate.leftExpression());
        const Operand b = operand(predicate.rightExpression());
        // Both sides are constants, so the answer is the same for each row. Both operands have
        // been built by now, so SELF or an unsubstituted variable has already thrown.
        if (!a.isColumn && !b.isColumn)
            return literal(predicate.evaluate(NoObject()));
        const Op op = predicate.comparisonOperator();
        const Options options = predicate.options();
        const Predicate::Modifier modifier = predicate.modifier();
        // A constant list on the left is spread out and each element compared with the column: ANY
        // {1, 2} == age gives ((age = ?) OR (age = ?)). For an empty list ALL and NONE hold, while
        // ANY does not.
        if (modifier != Predicate::Modifier::direct && a.valueClass() == ValueClass::list) {
            QList<SqlFragment> terms;
            for (const QVariant &element : listElements(a.value))
                terms.append(simpleComparison(op, Operand::constant(element), b, options));
            if (modifier == Predicate::Modifier::all)
                return joined(terms, QStringLiteral(" AND "), QStringLiteral("1"));
            const SqlFragment any = joined(terms, QStringLiteral(" OR "), QStringLiteral("0"));
            return modifier == Predicate::Modifier::any ? any : negated(any);
        }
        // A left side that is no list counts as a single value: ANY and ALL then change nothing,
        // and NONE negates.
        const SqlFragment direct = simpleComparison(op, a, b, options);
        return modifier == Predicate::Modifier::none ? negated(direct) : direct;
    }

    // Held by reference, so the resolver must live as long as the translator.
    const ColumnResolver &m_resolver;
};

} // namespace

// The condition can be joined to others with AND or OR as it stands, since an OR inside it always
// comes in brackets. Its bindings must then be placed among the others in the order of the text.
SqlFragment sqlForPredicate(const Predicate &predicate, const ColumnResolver &resolver)
{
    return Translator(resolver).translate(predicate);
}

} // namespace platform
