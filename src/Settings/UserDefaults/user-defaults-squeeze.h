#pragma once

#include <QByteArray>
#include <optional>

// The user's compression presets from the user default "SqueezeModeDefinitions". Only the
// outer shape is checked here (a JSON array of objects) and the text is kept as it is; the
// presets' own decoding belongs to the PDF compression code, which reads it from here.

// The JSON text of the user's presets; none while the built-in presets are in force.
std::optional<QByteArray> vqUserSqueezeModeDefinitions();

// Replaces the process-wide presets as a whole; none restores the built-in ones.
void vqSetUserSqueezeModeDefinitions(std::optional<QByteArray> definitions);

// Checks the bytes and, when they hold a JSON array of objects, makes them the presets. On
// failure logs the warning "Squeeze mode read error: " with the reason, leaves the presets as
// they are and answers false.
bool vqLoadSqueezeModeDefinitions(const QByteArray &bytes);
