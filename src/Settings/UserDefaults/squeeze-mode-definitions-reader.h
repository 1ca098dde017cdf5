#pragma once

#include "Platform/Foundation/installed-service.h"

#include <QByteArray>

// Reads the user's compression presets (the bytes of the user default "SqueezeModeDefinitions")
// into the PDF engine, which installs the reader at start-up. Without one the presets are not
// read and the engine, if any, keeps its built-in ones.
class SqueezeModeDefinitionsReader
{
public:
    virtual ~SqueezeModeDefinitionsReader() = default;

    // Makes the decoded presets the process-wide ones, replacing them wholesale. Throws
    // VqJSONError when the bytes are not a JSON array of presets, changing nothing.
    virtual void loadDefinitions(const QByteArray &bytes) = 0;
};

// The installed reader; empty until start-up installs one.
platform::InstalledService<SqueezeModeDefinitionsReader> &squeezeModeDefinitionsReader();
