#pragma once

#include <QtGlobal>

namespace platform {

// Property lists and archived dates count seconds from 2001-01-01 00:00:00 UTC.
constexpr qint64 plistReferenceDateMSecs = 978307200000LL;

} // namespace platform
