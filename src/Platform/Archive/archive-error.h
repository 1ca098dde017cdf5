#pragma once

#include "Platform/Foundation/error.h"

namespace platform {

// A failure to read or write a property list or a keyed archive. Messages are phrased to follow
// a prefix such as "Error unserializing folvara data: ".
class ArchiveError : public Error
{
public:
    enum class Code {
        malformed, // the bytes are not a property list
        tooLarge, // the input or a count in it exceeds its bound
        tooDeep, // values nest deeper than allowed
        unsupportedValue, // a value that has no property-list form
        notKeyedArchive, // a property list without the keyed-archive layout
        referenceOutOfRange, // an object reference beyond the archive's objects
        referenceCycle, // an object that contains itself
        unknownClass, // a class name that no decoder is registered for
        classNotAllowed, // a registered class the caller did not allow
        wrongType, // a value of another type than the layout requires
        zipFailed, // a ZIP archive could not be written
    };

    ArchiveError(Code code, QString message) : Error(std::move(message)), m_code(code) { }

    Code code() const noexcept { return m_code; }

private:
    Code m_code;
};

} // namespace platform
