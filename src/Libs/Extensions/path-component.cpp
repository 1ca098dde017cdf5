/*
 * Judges a name exactly as given, without decoding or normalising it.
 */
#include "Libs/Extensions/path-component.h"

bool vqIsSafePathComponent(QStringView name)
{
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/')
        && !name.contains(QChar(0));
}
