// The date tests need a zone with daylight saving time. ctest is meant to set TZ; when the
// process starts without one, pin the zone those tests were written for, before main() and
// thus before anything has read the local time zone.
#include <cstdlib>
#include <ctime>

namespace {
const bool timeZonePinned = [] {
    if (!std::getenv("TZ")) {
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
    }
    return true;
}();
} // namespace
