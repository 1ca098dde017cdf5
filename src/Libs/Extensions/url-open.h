#pragma once

#include <QString>

// Asks the desktop to open the URL given as text; false when the text is not a valid URL or
// the desktop did not open it.
bool vqOpenURLString(const QString &text);
