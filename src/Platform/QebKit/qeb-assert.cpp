/*
 * Unpacks the caller's source position into file, line and function name, which the shared log
 * takes as separate arguments.
 */
#include "Platform/QebKit/qeb-assert.h"

#include "Platform/Foundation/qeb-log.h"

namespace platform {

void logImportantAssertion(const char *expression, std::source_location at)
{
    QebLog::sharedObject().logAssertion(
        QStringLiteral("An important assertion did fail. Please send this error."), expression,
        at.file_name(), int(at.line()), at.function_name());
}

} // namespace platform
