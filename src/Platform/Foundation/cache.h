#pragma once

#include <QHash>
#include <QtGlobal>
#include <list>
#include <mutex>
#include <optional>
#include <tuple>

namespace platform {

// A memory cache that drops its least recently used entries when it holds more than
// countLimit entries or their costs add up to more than totalCostLimit (0: no limit). Entries
// may vanish at any time, so callers always keep a way to make the value again. Safe on any
// thread.
template<class Key, class Value>
class Cache
{
public:
    Cache(qsizetype countLimit, qint64 totalCostLimit)
        : m_countLimit(countLimit), m_totalCostLimit(totalCostLimit)
    { }

    std::optional<Value> object(const Key &key)
    {
        std::lock_guard guard(m_lock);
        const auto found = m_index.find(key);
        if (found == m_index.end())
            return std::nullopt;
        m_entries.splice(m_entries.begin(), m_entries, found.value());
        return std::get<1>(*found.value());
    }

    void setObject(const Key &key, Value value, qint64 cost = 0)
    {
        std::lock_guard guard(m_lock);
        removeLocked(key);
        m_entries.emplace_front(key, std::move(value), cost);
        m_index.insert(key, m_entries.begin());
        m_totalCost += cost;
        while (!m_entries.empty()
               && ((m_countLimit > 0 && qsizetype(m_entries.size()) > m_countLimit)
                   || (m_totalCostLimit > 0 && m_totalCost > m_totalCostLimit)))
            removeLocked(std::get<0>(m_entries.back()));
    }

    void removeObject(const Key &key)
    {
        std::lock_guard guard(m_lock);
        removeLocked(key);
    }

    qsizetype count() const
    {
        std::lock_guard guard(m_lock);
        return qsizetype(m_entries.size());
    }

    qsizetype countLimit() const { return m_countLimit; }
    qint64 totalCostLimit() const { return m_totalCostLimit; }

private:
    using Entries = std::list<std::tuple<Key, Value, qint64>>;

    void removeLocked(const Key &key)
    {
        const auto found = m_index.find(key);
        if (found == m_index.end())
            return;
        m_totalCost -= std::get<2>(*found.value());
        m_entries.erase(found.value());
        m_index.erase(found);
    }

    const qsizetype m_countLimit;
    const qint64 m_totalCostLimit;
    mutable std::mutex m_lock;
    Entries m_entries;
    QHash<Key, typename Entries::iterator> m_index;
    qint64 m_totalCost = 0;
};

} // namespace platform
