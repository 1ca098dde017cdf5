#pragma once

#include "Platform/Foundation/error.h"

#include <QStringList>

// The one error of the JSON area: reading hostile or damaged text, decoding typed values from
// a value tree and encoding values that have no JSON form.
class VqJSONError : public platform::Error
{
public:
    enum class Code {
        invalidSyntax, // not JSON (position says where)
        tooDeep, // containers nested beyond vqJSONMaxDepth
        numberOutOfRange, // a number beyond the range of a 64-bit floating-point value
        notAnObject, // the text is JSON, but not the object the caller asked for
        typeMismatch, // a value of the wrong type for the typed reader
        keyNotFound, // a required key of a typed record is missing
        dataCorrupted, // VqAnyCodable met a value of a type it cannot hold
        invalidValue, // a value without a JSON form was to be encoded
    };

    VqJSONError(Code code, const QString &message, qint64 position = -1,
                QStringList codingPath = {})
        : platform::Error(message), m_code(code), m_position(position),
          m_codingPath(std::move(codingPath))
    { }

    Code code() const { return m_code; }
    // The byte offset in the text where reading stopped; -1 when the error has no position.
    qint64 position() const { return m_position; }
    // Keys and array indexes from the top of the value tree down to the offending value.
    const QStringList &codingPath() const { return m_codingPath; }

private:
    Code m_code;
    qint64 m_position;
    QStringList m_codingPath;
};
