#pragma once

#include <QString>
#include <optional>

namespace platform {
class ScriptCommand;
}

// The program that sent a script command, for log lines: for a call over the session bus the
// process behind the caller's bus name ("name (pid N)", found through the bus daemon's
// GetConnectionUnixProcessID), for the command line its own text; none when the command names
// no sender or the bus does not know it. Any thread; it asks the bus synchronously.
std::optional<QString> vqSendingApplication(const platform::ScriptCommand &command);
