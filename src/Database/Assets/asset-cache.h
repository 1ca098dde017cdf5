#pragma once

#include "Platform/Foundation/cache.h"

#include <QByteArray>
#include <QString>
#include <optional>

// The bytes of assets stored while the library has been open, by asset URL text, unsealed; so
// the views of a just-imported document need not read back what was just written. Each entry
// costs its size: nothing here evicts under memory pressure, so the total limit is what keeps a
// batch of large scans from staying in memory until the library closes. Safe on any thread.
class VqAssetCache
{
public:
    static constexpr qsizetype countLimit = 100;
    static constexpr qint64 totalCostLimit = 209'715'200; // 200 MiB

    std::optional<QByteArray> data(const QString &assetUrl) { return m_cache.object(assetUrl); }
    void setData(const QString &assetUrl, const QByteArray &data)
    {
        m_cache.setObject(assetUrl, data, data.size());
    }

private:
    platform::Cache<QString, QByteArray> m_cache {countLimit, totalCostLimit};
};
