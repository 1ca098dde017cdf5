#pragma once

#include "Platform/Scripting/scripting-definition.h"

#include <QString>

// The application's scripting: its definition (the commands "export" and "import" with their
// argument types) and the service that offers it on the session bus while the program runs.
// The command line carries the same commands (scripting-command-line.h).

const platform::ScriptingDefinition &folvaraScriptingDefinition();

// Offers the commands on the session bus for as long as the program runs; false when the bus
// is not reachable or another instance holds the name. Main thread, once at start-up.
bool startFolvaraScriptingService();
