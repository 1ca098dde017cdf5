/*
 * Keeps the application classes of keyed archives in two hashes behind one mutex: full entries by
 * class name, and class names by type id, which classForType follows to the entry.
 */
#include "Platform/Archive/keyed-archive-registry.h"

namespace platform {

KeyedArchiveRegistry &KeyedArchiveRegistry::shared()
{
    static KeyedArchiveRegistry registry;
    return registry;
}

void KeyedArchiveRegistry::registerClass(KeyedArchiveClass entry)
{
    const QMutexLocker lock(&m_mutex);
    // An entry replaced under another type must give up its old type id, or classForType would
    // still lead from that type to this class name.
    if (const auto old = m_byName.constFind(entry.className);
        old != m_byName.cend() && old->metaType.isValid())
        m_nameByType.remove(old->metaType.id());
    if (entry.metaType.isValid())
        m_nameByType.insert(entry.metaType.id(), entry.className);
    m_byName.insert(entry.className, std::move(entry));
}

std::optional<KeyedArchiveClass> KeyedArchiveRegistry::classNamed(const QString &className) const
{
    const QMutexLocker lock(&m_mutex);
    const auto it = m_byName.constFind(className);
    if (it == m_byName.cend())
        return std::nullopt;
    return *it;
}

std::optional<KeyedArchiveClass> KeyedArchiveRegistry::classForType(QMetaType metaType) const
{
    const QMutexLocker lock(&m_mutex);
    const auto name = m_nameByType.constFind(metaType.id());
    if (name == m_nameByType.cend())
        return std::nullopt;
    return m_byName.value(*name);
}

} // namespace platform
