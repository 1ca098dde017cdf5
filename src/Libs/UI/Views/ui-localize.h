#pragma once

#include "Platform/Foundation/localized-strings.h"

class QObject;

// Translates what a loaded layout shows, with each text as its own key: tool tips, titles,
// labels, placeholders, item and column titles, tab labels, actions and menus, and the
// placeholders of bindings (which are then bound again, once, with the changed options).
// Views recurse into their children; texts without a translation stay as they are, so a
// second walk does no harm. Main thread only.
void vqLocalizeObject(QObject *object,
                      const platform::LocalizedStrings &strings
                      = platform::LocalizedStrings::main());
