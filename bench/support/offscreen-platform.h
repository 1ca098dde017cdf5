#pragma once

#include <QtGlobal>

namespace bench {

// A benchmark that draws widgets draws them offscreen, unless QT_QPA_PLATFORM asks for a
// display; called before the application object is made.
inline void useOffscreenPlatformByDefault()
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

} // namespace bench
