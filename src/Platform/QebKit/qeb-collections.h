#pragma once

#include <QList>
#include <QSet>
#include <optional>
#include <type_traits>
#include <utility>

namespace platform {

// The elements of `list` mapped by `transform`, in order.
template<class T, class Transform>
auto qkMap(const QList<T> &list, Transform &&transform)
{
    QList<std::decay_t<std::invoke_result_t<Transform &, const T &>>> result;
    result.reserve(list.size());
    for (const T &element : list)
        result.append(transform(element));
    return result;
}

// The elements of `set` mapped by `transform`; equal results collapse into one.
template<class T, class Transform>
auto qkMap(const QSet<T> &set, Transform &&transform)
{
    QSet<std::decay_t<std::invoke_result_t<Transform &, const T &>>> result;
    result.reserve(set.size());
    for (const T &element : set)
        result.insert(transform(element));
    return result;
}

// The first element of `list` that `matches`, or nothing.
template<class T, class Predicate>
std::optional<T> qkFirst(const QList<T> &list, Predicate &&matches)
{
    for (const T &element : list) {
        if (matches(element))
            return element;
    }
    return std::nullopt;
}

// The set of the elements of `list`.
template<class T>
QSet<T> qkSetFromList(const QList<T> &list)
{
    return QSet<T>(list.begin(), list.end());
}

} // namespace platform
