#pragma once

#include "Libs/LoggingCommon/log-hub.h"

#include <exception>
#include <optional>
#include <source_location>
#include <type_traits>

// The log call form: level, the caller's file, function and line, the logger's context, the
// message and an optional userInfo. The level functions capture the caller's position.
class VqLogger
{
public:
    VqLogger(std::optional<QString> context, VqLogHandler *handler)
        : m_context(std::move(context)), m_handler(handler)
    { }

    const std::optional<QString> &context() const { return m_context; }
    VqLogHandler *handler() const { return m_handler; }

    void log(VqLogLevel level, const QString &message, const QVariant &userInfo = {},
             std::source_location at = std::source_location::current()) const
    {
        m_handler->log(level, at.file_name(), at.function_name(), int(at.line()), m_context,
                       message, userInfo);
    }

#define VQ_LOGGER_LEVEL(name, level)                                                               \
    void name(const QString &message, const QVariant &userInfo = {},                               \
              std::source_location at = std::source_location::current()) const                     \
    {                                                                                              \
        log(level, message, userInfo, at);                                                         \
    }
    VQ_LOGGER_LEVEL(error, VqLogLevel_error)
    VQ_LOGGER_LEVEL(warning, VqLogLevel_warning)
    VQ_LOGGER_LEVEL(userWarn, VqLogLevel_userWarn)
    VQ_LOGGER_LEVEL(user, VqLogLevel_user)
    VQ_LOGGER_LEVEL(info, VqLogLevel_info)
    VQ_LOGGER_LEVEL(timer, VqLogLevel_timer)
    VQ_LOGGER_LEVEL(debug, VqLogLevel_debug)
#undef VQ_LOGGER_LEVEL

    // Developer aids that do nothing in this program.
    void dev(const QString &, const QVariant & = {}) const { }
    template<class Condition, class Message>
    bool devAssert(Condition &&, Message &&) const
    {
        return true;
    }

private:
    std::optional<QString> m_context;
    VqLogHandler *m_handler;
};

// The application's logger: no context, the hub as handler. The first call registers the
// forwarding handler to the in-house logger, exactly once even when threads race.
const VqLogger &vqLog();

// Forwards to the in-house logger; userInfo is not passed on.
class QebLoggerHandler : public VqLogHandler
{
public:
    static std::shared_ptr<QebLoggerHandler> shared();

    void log(VqLogLevel level, const char *file, const char *function, int line,
             const std::optional<QString> &context, const QString &message,
             const QVariant &userInfo) override;
    void flush() override;
};

// The user default "Debug", read once at first use; a later change takes effect at the next
// start.
bool vqDebugEnabled();

// Runs `work`; an exception of the class library (std::exception) is logged as a warning and
// answered with an empty result. Work without a result answers whether it returned normally.
template<class Work>
auto vqTryCatching(Work &&work, std::source_location at = std::source_location::current())
{
    using Result = std::invoke_result_t<Work>;
    const auto report = [&](const char *what) {
        vqLog().log(VqLogLevel_warning,
                    QStringLiteral("#exception Caught an exception of the class library: ")
                        + QString::fromUtf8(what),
                    {}, at);
    };
    if constexpr (std::is_void_v<Result>) {
        try {
            work();
            return true;
        } catch (const std::exception &e) {
            report(e.what());
            return false;
        }
    } else {
        try {
            return std::optional<Result>(work());
        } catch (const std::exception &e) {
            report(e.what());
            return std::optional<Result>();
        }
    }
}
