#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <utility>

// A two-way map between internal and external names (the sync layer's entity and attribute
// names). For pairs that share a key, the later pair wins in that direction.
class VQStringMapper
{
public:
    using Pair = std::pair<QString, QString>; // (internal, external)

    explicit VQStringMapper(const QList<Pair> &pairs);

    const QHash<QString, QString> &intToExtDict() const { return m_intToExt; }
    const QHash<QString, QString> &extToIntDict() const { return m_extToInt; }

private:
    QHash<QString, QString> m_intToExt;
    QHash<QString, QString> m_extToInt;
};
