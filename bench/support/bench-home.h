#pragma once

#include <QString>
#include <QTemporaryDir>

namespace bench {

// The per-machine databases, settings and caches of a benchmark run go into a folder of this
// run, not the user's; made before the application object, removed at the end of the run.
class BenchHome
{
public:
    BenchHome()
    {
        qputenv("XDG_DATA_HOME", (m_dir.path() + QStringLiteral("/data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", (m_dir.path() + QStringLiteral("/config")).toUtf8());
        qputenv("XDG_CACHE_HOME", (m_dir.path() + QStringLiteral("/cache")).toUtf8());
    }

private:
    QTemporaryDir m_dir;
};

} // namespace bench
