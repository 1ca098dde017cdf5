#pragma once

#include "Platform/Foundation/cache.h"

#include <QByteArray>
#include <QString>
#include <optional>

// The bytes of assets stored while the library has been open, by asset URL text, unsealed; so
// the views of a just-imported document need not read back what was just written. Entries carry
// no cost: the count limit decides. Safe on any thread.
class VqAssetCache
{
public:
    static constexpr qsizetype countLimit = 100;
    static constexpr qint64 totalCostLimit = 209'715'200; // 200 MiB

    std::optional<QByteArray> data(const QString &assetUrl) { return m_cache.object(assetUrl); }
    void setData(const QString &assetUrl, const QByteArray &data)
    {
        m_cache.setObject(assetUrl, data);
    }

private:
    platform::Cache<QString, QByteArray> m_cache {countLimit, totalCostLimit};
};
