#pragma once

#include <QString>
#include <QVariant>
#include <optional>

namespace platform {

class KeyValueSource;

// One side of a comparison: a constant (lists included, for IN and BETWEEN), a key path of the
// evaluated object, the object itself (SELF) or a variable ($name) to be substituted.
class Expression
{
public:
    enum class Kind { constant, keyPath, evaluatedObject, variable };

    Expression(); // the constant nil

    // Throws PredicateError::unsupportedValue for a value of a type predicates do not hold.
    static Expression constant(const QVariant &value);
    // Throws PredicateError::invalidKeyArgument for text that is no key path.
    static Expression keyPath(const QString &path);
    static Expression evaluatedObject();
    static Expression variable(const QString &name);

    // A value of the program's value tree in the form predicates keep it: integers as qint64,
    // floating point as double, Booleans, Decimals, texts, dates, bytes, lists of these, and
    // an invalid QVariant for nil (an invalid date is nil; a NaN stays a double). No value for
    // any other type.
    static std::optional<QVariant> normalizedValue(const QVariant &value);
    // Segments of ASCII letters, digits and "_" (not starting with a digit), joined by ".".
    static bool isValidKeyPath(QStringView path);

    Kind kind() const { return m_kind; }
    const QVariant &constantValue() const { return m_value; }
    // The key path of a key path expression, the name of a variable.
    const QString &name() const { return m_name; }

    // A variable without substitution evaluates to nil.
    QVariant evaluate(const KeyValueSource &object) const;

    // The expression in the predicate format; reads back as an equal expression (a Decimal with
    // more digits than a double holds reads back as that double).
    QString format() const;

    bool operator==(const Expression &other) const;

private:
    static Expression named(Kind kind, const QString &name);

    Kind m_kind = Kind::constant;
    QVariant m_value;
    QString m_name;
};

} // namespace platform
