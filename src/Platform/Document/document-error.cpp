/*
 * Turns a held exception into a plain code or text by rethrowing it and catching by type, so
 * callers need no try block of their own.
 */
#include "Platform/Document/document-error.h"

namespace platform {

int documentErrorCode(const std::exception_ptr &error)
{
    if (!error)
        return 0;
    try {
        std::rethrow_exception(error);
    } catch (const DocumentError &e) {
        return e.code();
    } catch (...) {
        return 0;
    }
}

QString documentErrorMessage(const std::exception_ptr &error)
{
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const Error &e) {
        return e.message();
    } catch (const std::exception &e) {
        // The what() bytes are decoded as UTF-8.
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace platform
