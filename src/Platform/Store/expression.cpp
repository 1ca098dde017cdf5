/*
 * Builds, evaluates, prints and compares the operands of predicates. Constants pass through one
 * normalisation step before they are stored, so evaluation, printing and comparison work on a
 * small set of value forms. Key paths and variable names are checked once, at construction, and
 * kept as plain text. Evaluation reads the given object only for key paths and SELF. Printing
 * recurses into lists and uses casts where a plain literal would lose the type or the exact value.
 */
#include "Platform/Store/expression.h"

#include "Platform/Foundation/decimal.h"
#include "Platform/Store/key-value-source.h"
#include "Platform/Store/predicate-error.h"
#include "Platform/Store/predicate-syntax.h"
#include "Platform/Store/value-comparison.h"

#include <QDateTime>
#include <QLocale>
#include <cmath>

namespace platform {

namespace {

QString formatCast(const QString &text, QStringView type)
{
    // Both arguments are filled in by one arg() call: with chained calls, a "%2" inside the quoted
    // text would be taken for a placeholder.
    return QStringLiteral("CAST(%1, \"%2\")").arg(predicate_syntax::quotedString(text), type);
}

QString formatDouble(double value)
{
    // Infinities and NaN have no numeric literal, so they are written as a cast from text.
    if (!std::isfinite(value)) {
        return formatCast(std::isnan(value)
                              ? QStringLiteral("nan")
                              : (value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf")),
                          predicate_syntax::numberCastType);
    }
    // The shortest digits that still read back as the same double: 0.1 gives "0.1", with no
    // rounding tail.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// Seconds since the reference date with the exact milliseconds, so that it reads back equal.
QString formatDate(const QDateTime &date)
{
    const qint64 ms = date.toMSecsSinceEpoch() - predicate_syntax::referenceDateMSecsSinceEpoch;
    // The sign is taken off here and written separately below, because -500 ms has 0 whole seconds
    // and would lose its minus in the division.
    const qint64 magnitude = ms < 0 ? -ms : ms;
    QString seconds = QString::number(magnitude / 1000);
    // The fraction is padded to three digits: 12005 ms gives "12.005", where unpadded text would
    // read as 12.5. Whole seconds get no fraction.
    if (magnitude % 1000)
        seconds += QStringLiteral(".%1").arg(magnitude % 1000, 3, 10, QLatin1Char('0'));
    return QStringLiteral("CAST(%1%2, \"%3\")")
        .arg(ms < 0 ? QStringLiteral("-") : QString(), seconds, predicate_syntax::dateCastType);
}

QString formatValue(const QVariant &value)
{
    // NaN is handled before valueClass() is asked, as in normalizedValue(), so both treat it as a
    // number.
    if (isNaNNumber(value))
        return formatDouble(value.toDouble());
    switch (valueClass(value)) {
    case ValueClass::null:
        return QStringLiteral("nil");
    case ValueClass::number: {
        // Booleans belong to the number class, so they must be picked out before numberValue() to
        // keep TRUE and FALSE apart from 1 and 0.
        if (value.metaType().id() == QMetaType::Bool)
            return value.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        const NumberValue number = *numberValue(value);
        switch (number.kind) {
        case NumberValue::Kind::integer:
            return QString::number(number.integer);
        case NumberValue::Kind::real:
            return formatDouble(number.real);
        case NumberValue::Kind::decimal:
            // Exact: a plain number literal would read back as a double.
            return formatCast(number.decimal.toString(), predicate_syntax::decimalCastType);
        }
        return {};
    }
    case ValueClass::text:
        return predicate_syntax::quotedString(value.toString());
    case ValueClass::date:
        return formatDate(value.toDateTime());
    case ValueClass::bytes:
        // Bytes become hex text, two digits each: 0x01 0xAB is written as 01ab.
        return formatCast(QString::fromLatin1(value.toByteArray().toHex()),
                          predicate_syntax::dataCastType);
    case ValueClass::list: {
        QStringList parts;
        // Elements are written by the same rules, nested lists included: 1, nil and true give {1,
        // nil, TRUE}, and an empty list gives {}.
        for (const QVariant &element : listElements(value))
            parts.append(formatValue(element));
        return u'{' + parts.join(QStringLiteral(", ")) + u'}';
    }
    case ValueClass::other:
        break;
    }
    // Constants do not get here, since constant() refuses values of class other.
    return QStringLiteral("nil");
}

// Each segment is tested by itself, as a reserved word may stand anywhere in the path. The "#"
// exists only in the printed form; evaluate() uses the stored path without it.
QString formatKeyPath(const QString &path)
{
    QStringList segments = path.split(u'.');
    for (QString &segment : segments) {
        if (predicate_syntax::isReservedWord(segment))
            segment.prepend(u'#');
    }
    return segments.join(u'.');
}

bool isSegmentStart(QChar c)
{
    // Explicit ASCII ranges: QChar::isLetter() would also let in letters such as é.
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
}

bool isSegmentChar(QChar c)
{
    return isSegmentStart(c) || (c >= u'0' && c <= u'9');
}

} // namespace

Expression::Expression() = default;

Expression Expression::constant(const QVariant &value)
{
    // The whole list is refused if one element, at any depth, has no normal form; the message then
    // names the type of the list, not of the element.
    std::optional<QVariant> normalized = normalizedValue(value);
    if (!normalized) {
        throw PredicateError(PredicateError::Code::unsupportedValue,
                             QStringLiteral("A predicate cannot hold a value of type %1")
                                 .arg(QString::fromLatin1(value.metaType().name())));
    }
    Expression expression;
    expression.m_value = std::move(*normalized);
    return expression;
}

Expression Expression::keyPath(const QString &path)
{
    if (!isValidKeyPath(path)) {
        throw PredicateError(
            PredicateError::Code::invalidKeyArgument,
            QStringLiteral("Not a key path: %1").arg(predicate_syntax::quotedString(path)));
    }
    return named(Kind::keyPath, path);
}

Expression Expression::evaluatedObject()
{
    // The name stays empty, which makes any two SELF expressions equal in operator==.
    return named(Kind::evaluatedObject, {});
}

// Does no checking of its own: callers validate the name first.
Expression Expression::named(Kind kind, const QString &name)
{
    Expression expression;
    expression.m_kind = kind;
    expression.m_name = name;
    return expression;
}

Expression Expression::variable(const QString &name)
{
    // isValidKeyPath() accepts dots between segments, but a variable is a single segment, so a dot
    // is ruled out separately.
    if (name.isEmpty() || name.contains(u'.') || !isValidKeyPath(name)) {
        throw PredicateError(
            PredicateError::Code::unexpectedToken,
            QStringLiteral("Not a variable name: %1").arg(predicate_syntax::quotedString(name)));
    }
    return named(Kind::variable, name);
}

std::optional<QVariant> Expression::normalizedValue(const QVariant &value)
{
    // A NaN stays a number: as nil it would match every object without a value.
    if (isNaNNumber(value))
        return QVariant(value.toDouble());
    switch (valueClass(value)) {
    case ValueClass::null:
        return QVariant();
    case ValueClass::number: {
        if (value.metaType().id() == QMetaType::Bool)
            return value;
        const NumberValue number = *numberValue(value);
        switch (number.kind) {
        case NumberValue::Kind::integer:
            // Integer types converge here, so an int 5 and a qint64 5 are stored alike.
            return QVariant(number.integer);
        case NumberValue::Kind::real:
            return QVariant(number.real);
        case NumberValue::Kind::decimal:
            return QVariant::fromValue(number.decimal);
        }
        return std::nullopt;
    }
    case ValueClass::text:
        return QVariant(value.toString());
    case ValueClass::date:
    case ValueClass::bytes:
        return value;
    case ValueClass::list: {
        QVariantList elements;
        for (const QVariant &element : listElements(value)) {
            // A nil element is a present optional holding an invalid QVariant, so it stays in the
            // list; only an empty optional, for an unsupported type, gives up the whole list.
            std::optional<QVariant> normalized = normalizedValue(element);
            if (!normalized)
                return std::nullopt;
            elements.append(std::move(*normalized));
        }
        return QVariant(elements);
    }
    case ValueClass::other:
        break;
    }
    return std::nullopt;
}

bool Expression::isValidKeyPath(QStringView path)
{
    // True at the start and after each dot, while a segment still needs its first character. In
    // "a..b" the second dot is tested as a first character and fails; "" and "a." end with the
    // flag set and are refused by the final return.
    bool segmentStart = true;
    for (QChar c : path) {
        if (segmentStart) {
            if (!isSegmentStart(c))
                return false;
            segmentStart = false;
        } else if (c == u'.') {
            segmentStart = true;
        } else if (!isSegmentChar(c)) {
            return false;
        }
    }
    return !segmentStart;
}

QVariant Expression::evaluate(const KeyValueSource &object) const
{
    switch (m_kind) {
    case Kind::constant:
        return m_value;
    case Kind::keyPath:
        return object.valueForKeyPath(m_name);
    // A source that does not override evaluatedObject() makes SELF nil.
    case Kind::evaluatedObject:
        return object.evaluatedObject();
    case Kind::variable:
        break;
    }
    return {};
}

QString Expression::format() const
{
    switch (m_kind) {
    case Kind::constant:
        return formatValue(m_value);
    case Kind::keyPath:
        return formatKeyPath(m_name);
    case Kind::evaluatedObject:
        return QStringLiteral("SELF");
    case Kind::variable:
        // Variable names are written without the "#" escape that key paths get.
        return u'$' + m_name;
    }
    return {};
}

bool Expression::operator==(const Expression &other) const
{
    if (m_kind != other.m_kind)
        return false;
    // Constants have an empty name, so comparing names would make them all equal; the other kinds
    // carry no value and differ only by name.
    if (m_kind == Kind::constant)
        return identicalValues(m_value, other.m_value);
    return m_name == other.m_name;
}

} // namespace platform
