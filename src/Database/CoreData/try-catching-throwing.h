#pragma once

#include "Libs/LoggingCommon/vq-throw-exception.h"

#include <exception>
#include <type_traits>

// Runs `work` and returns its value. An exception of the class library (a std::exception that is
// not one of the program's errors) becomes a thrown VqThrowException with its text, so that
// callers handle one kind of failure; the program's own errors pass unchanged and anything else
// propagates as it is. Logs nothing.
template<class Work>
auto vqTryCatchingThrowing(Work &&work) -> std::invoke_result_t<Work &>
{
    try {
        return work();
    } catch (const platform::Error &) {
        throw;
    } catch (const std::exception &e) {
        throw VqThrowException(QString::fromUtf8(e.what()));
    }
}
