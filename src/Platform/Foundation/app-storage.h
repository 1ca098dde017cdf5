#pragma once

#include "Platform/Foundation/user-defaults.h"

#include <type_traits>

namespace platform {

// A typed user default with a fallback: the stand-in of the declarative interface framework's
// stored-setting wrapper. Reading gives the key's effective value (stored, else registered),
// or the fallback when the key has no value at all; writing stores at once. Copies refer to
// the same key of the same store; valueChanged of store() reports changes for bindings.
template<class T>
class AppStorage
{
    static_assert(
        std::is_same_v<
            T,
            bool> || std::is_same_v<T, qint64> || std::is_same_v<T, double> || std::is_same_v<T, QString>,
        "a stored setting is a Boolean, an integer, a number or a text");

public:
    AppStorage(QString key, T fallback, UserDefaults &store = UserDefaults::standard())
        : m_key(std::move(key)), m_fallback(std::move(fallback)), m_store(&store)
    { }

    const QString &key() const { return m_key; }
    const T &fallback() const { return m_fallback; }
    UserDefaults &store() const { return *m_store; }

    T value() const
    {
        const QVariant value = m_store->object(m_key);
        if (!value.isValid())
            return m_fallback;
        if constexpr (std::is_same_v<T, bool>)
            return UserDefaults::boolFromValue(value);
        else if constexpr (std::is_same_v<T, qint64>)
            return UserDefaults::integerFromValue(value);
        else if constexpr (std::is_same_v<T, double>)
            return UserDefaults::doubleFromValue(value);
        else
            return UserDefaults::stringFromValue(value).value_or(m_fallback);
    }

    void setValue(const T &value) const { m_store->set(m_key, QVariant::fromValue(value)); }

private:
    QString m_key;
    T m_fallback;
    UserDefaults *m_store;
};

} // namespace platform
