#pragma once

#include <QString>
#include <QVariantMap>
#include <functional>

// Runs code that may throw and turns an exception into an error value, for callers that
// report failures as values rather than let them travel (the record routines of the
// declarative code).
class QKExceptionCatcher
{
public:
    struct Error
    {
        // The exception's type name ("StoreError", "std::runtime_error").
        QString domain;
        int code = 0;
        // "message": what the exception says.
        QVariantMap userInfo;
    };

    // True when `block` finished normally; false when it threw, with the error in `error`
    // when given.
    static bool vqCatchException(const std::function<void()> &block, Error *error = nullptr);
};
