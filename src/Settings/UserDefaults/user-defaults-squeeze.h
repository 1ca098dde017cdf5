#pragma once

#include <QByteArray>

// The user's compression presets from the user default "SqueezeModeDefinitions".

// Decodes the bytes as a JSON array of presets and, when that succeeds, makes them the
// process-wide presets, replacing the built-in ones wholesale, through the installed
// squeezeModeDefinitionsReader(). On failure logs the warning "Squeeze mode read error: " with
// the reason, leaves the presets as they are and answers false. Without a reader it reads
// nothing and answers false.
bool vqLoadSqueezeModeDefinitions(const QByteArray &bytes);
