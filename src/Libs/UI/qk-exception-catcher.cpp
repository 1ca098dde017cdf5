/*
 * Runs the block under two handlers, so that standard exceptions give type and message, and other
 * thrown values the type alone.
 */
#include "Libs/UI/qk-exception-catcher.h"

#include <cstdlib>
#include <cxxabi.h>
#include <exception>
#include <memory>
#include <typeinfo>

namespace {
QString typeName(const std::type_info &type)
{
    int status = 0;
    // The demangler allocates with malloc, hence free as the deleter.
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    return QString::fromUtf8(status == 0 && name ? name.get() : type.name());
}
} // namespace

bool QKExceptionCatcher::vqCatchException(const std::function<void()> &block, Error *error)
{
    try {
        block();
        return true;
    } catch (const std::exception &exception) {
        // Caught by reference, so typeid names the thrown class, not its base.
        if (error)
            *error = {typeName(typeid(exception)),
                      0,
                      {{QStringLiteral("message"), QString::fromUtf8(exception.what())}}};
    } catch (...) {
        if (error) {
            // Null for exceptions foreign to C++.
            const std::type_info *type = abi::__cxa_current_exception_type();
            *error = {type ? typeName(*type) : QStringLiteral("unknown"), 0, {}};
        }
    }
    return false;
}
