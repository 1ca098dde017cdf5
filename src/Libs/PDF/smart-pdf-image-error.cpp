/*
 * Builds the two decoding errors that carry details, putting each detail both into the log message
 * and into a field that callers can query.
 */
#include "Libs/PDF/smart-pdf-image-error.h"

RawDecodingError RawDecodingError::noColorSpace(std::optional<QStringList> filters)
{
    RawDecodingError error(Code::noColorSpace,
                           QStringLiteral("noColorSpace(filters: %1)")
                               .arg(filters
                                        ? QStringLiteral("[") + filters->join(QStringLiteral(", "))
                                            + QStringLiteral("]")
                                        : QStringLiteral("none")));
    // Moved only after the message has been built from it. Filters A and B read "[A, B]", an empty
    // list "[]", an absent one "none".
    error.m_filters = std::move(filters);
    return error;
}

RawDecodingError RawDecodingError::unknownColorSpace(const QString &name)
{
    RawDecodingError error(Code::unknownColorSpace,
                           QStringLiteral("unknownColorSpace(%1)").arg(name));
    error.m_colorSpaceName = name;
    return error;
}
