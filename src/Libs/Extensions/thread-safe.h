#pragma once

#include <mutex>
#include <utility>

// A value and the lock that guards it. Every access runs a function while the lock is held,
// so a read and the write that depends on it are one step.
template<class Value>
class VqThreadSafe
{
public:
    VqThreadSafe() = default;
    explicit VqThreadSafe(Value value) : _value(std::move(value)) { }

    template<class Function>
    decltype(auto) withLock(Function &&function)
    {
        std::lock_guard guard(_lock);
        return std::forward<Function>(function)(_value);
    }

    Value value() const
    {
        std::lock_guard guard(_lock);
        return _value;
    }

private:
    mutable std::mutex _lock;
    Value _value {};
};
