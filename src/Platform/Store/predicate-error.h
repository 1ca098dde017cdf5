#pragma once

#include "Platform/Foundation/error.h"

namespace platform {

// Failures of predicate and sort descriptor work: reading a format text, building a tree from
// unsuitable parts, and translating a tree into SQL. Never raised while evaluating in memory.
class PredicateError : public Error
{
public:
    enum class Code {
        unexpectedCharacter, // a character that starts no token
        unterminatedString, // a quoted text without its closing quote
        invalidEscape, // a backslash sequence that is not known
        invalidNumber, // a number literal that does not read
        unexpectedToken, // a token where the grammar wants another one
        unexpectedEnd, // the text ends inside a predicate
        invalidOptions, // options other than [c], [d], [cd] or options after no operator
        invalidFormatSpecifier, // "%" followed by something that is no argument specifier
        missingArgument, // more specifiers than arguments
        unusedArgument, // more arguments than specifiers
        invalidKeyArgument, // a %K argument that is no key path text
        unsupportedValue, // a value of a type that predicates do not hold
        invalidAggregate, // an aggregate {…} that holds something other than constants
        invalidCast, // a CAST(…) that is not a date or data cast
        invalidBetweenBounds, // BETWEEN with a right side that is not a list of two
        invalidRegularExpression, // MATCHES with a pattern that does not compile
        unknownKeyPath, // translation: a key path that the model does not know
        unsupportedInSql, // translation: a form that has no SQL equivalent
    };

    // position: the offset in the format text (UTF-16 units), or -1 when there is none.
    PredicateError(Code code, const QString &message, qsizetype position = -1)
        : Error(position < 0
                    ? message
                    : message + QStringLiteral(" at position ") + QString::number(position)),
          m_code(code), m_position(position)
    { }

    Code code() const { return m_code; }
    qsizetype position() const { return m_position; }

private:
    Code m_code;
    qsizetype m_position;
};

} // namespace platform
