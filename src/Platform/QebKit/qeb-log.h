#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace platform {

// The in-house logger: the end of the application's log hub. Accepts calls from any thread.
class QebLog
{
public:
    static QebLog &sharedObject();

    void logLevel(std::uint8_t level, const char *file, const char *function, int line,
                  const std::optional<QString> &context, const QString &message);
    void flush();

    // Levels up to this one are written to standard error (default 3, warnings; the
    // environment variable FOLVARA_LOG_LEVEL overrides it).
    std::uint8_t consoleLevel() const { return m_consoleLevel; }
    void setConsoleLevel(std::uint8_t level) { m_consoleLevel = level; }

private:
    QebLog();
    std::uint8_t m_consoleLevel;
};

} // namespace platform
