#pragma once

#include <QString>
#include <QVariant>
#include <cstdint>
#include <optional>

// Levels are 2^n - 1, so a level's bits include those of every less verbose level.
using VqLogLevel = std::uint8_t;
inline constexpr VqLogLevel VqLogLevel_off = 0;
inline constexpr VqLogLevel VqLogLevel_error = 1; // failure; user log "error"
inline constexpr VqLogLevel VqLogLevel_warning = 3; // for the developer only
inline constexpr VqLogLevel VqLogLevel_userWarn = 7; // user log "warn"
inline constexpr VqLogLevel VqLogLevel_user = 15; // user log "info"
inline constexpr VqLogLevel VqLogLevel_info = 31;
inline constexpr VqLogLevel VqLogLevel_timer = 63;
inline constexpr VqLogLevel VqLogLevel_debug = 127;
inline constexpr VqLogLevel VqLogLevel_all = 255;

// Receives every log message of the process. Called from any thread, synchronously on the
// caller's thread, so an implementation guards its own state.
class VqLogHandler
{
public:
    virtual ~VqLogHandler() = default;

    virtual void log(VqLogLevel level, const char *file, const char *function, int line,
                     const std::optional<QString> &context, const QString &message,
                     const QVariant &userInfo)
        = 0;
    virtual void flush() = 0;
};
