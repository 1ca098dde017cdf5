/*
 * Builds the process-wide logger on first use and forwards the hub's messages to the platform log.
 */
#include "Libs/LoggingCommon/logger.h"

#include "Platform/Foundation/qeb-log.h"
#include "Platform/Foundation/user-defaults.h"

const VqLogger &vqLog()
{
    // The lambda runs once, as the initialiser of a static. The logger is never deleted, and the
    // hub shares ownership of the handler, so both outlive the destruction of statics at exit.
    static const VqLogger *logger = [] {
        VqLogHub &hub = VqLogHub::shared();
        hub.addHandler(QebLoggerHandler::shared());
        return new VqLogger(std::nullopt, &hub);
    }();
    return *logger;
}

std::shared_ptr<QebLoggerHandler> QebLoggerHandler::shared()
{
    static const auto handler = std::make_shared<QebLoggerHandler>();
    return handler;
}

void QebLoggerHandler::log(VqLogLevel level, const char *file, const char *function, int line,
                           const std::optional<QString> &context, const QString &message,
                           const QVariant &)
{
    platform::QebLog::sharedObject().logLevel(level & 0xff, file, function, line, context, message);
}

void QebLoggerHandler::flush()
{
    platform::QebLog::sharedObject().flush();
}

bool vqDebugEnabled()
{
    static const bool enabled
        = platform::UserDefaults::standard().boolValue(QStringLiteral("Debug"));
    return enabled;
}
