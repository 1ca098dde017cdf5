#pragma once

#include <source_location>

namespace platform {

// Logs a failed assertion through QebLog with the program's standard message, "An important
// assertion did fail. Please send this error.", the failed expression as given, the caller's
// position and the call stack. Execution goes on.
void logImportantAssertion(const char *expression,
                           std::source_location at = std::source_location::current());

} // namespace platform
