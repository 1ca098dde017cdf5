#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

namespace platform {

// A value that lives in one script context, held by native code so that it can be handed back
// to that context unchanged (the byte-data object of a call, for example). Copies share the
// value; the context lets it go when the last copy is gone or the context ends. Any thread may
// hold, copy and drop one; it means something only to the context that made it.
class JSValue
{
public:
    JSValue() = default;
    bool isValid() const { return m_retained != nullptr; }

    struct Retained; // defined by the context's implementation

private:
    friend struct JSValueAccess; // the context's implementation makes and reads them
    explicit JSValue(std::shared_ptr<const Retained> retained) : m_retained(std::move(retained)) { }

    std::shared_ptr<const Retained> m_retained;
};

// One argument that a script passed to a native function.
struct JSArgument
{
    // The value tree of the argument (see JSContext for the conversion): an invalid QVariant
    // for undefined, the null object (std::nullptr_t) for null.
    QVariant value;
    // The argument as the script's String() gives it; none for undefined and null.
    std::optional<QString> text;
};
using JSArguments = QList<JSArgument>;

// A native function that a script can call. It runs on the context's thread; its answer goes
// back to the script converted like any argument (an invalid QVariant gives undefined). An
// exception it throws ends the script call, which then reports it as a JSError.
using JSNativeFunction = std::function<QVariant(const JSArguments &arguments)>;

// A native function as a node of a value tree, so that it can stand in argument lists and
// dictionaries handed to a script.
struct JSFunction
{
    JSNativeFunction function;
};

} // namespace platform

Q_DECLARE_METATYPE(platform::JSValue)
Q_DECLARE_METATYPE(platform::JSFunction)
