#pragma once

#include <QStringView>

// Whether a name that comes from a library, a transaction, a template or a page may name one
// item inside a folder: not empty, not "." or "..", and without "/" or NUL. Anything else
// could reach outside the folder it is meant for, so such names are refused, not repaired.
bool vqIsSafePathComponent(QStringView name);
