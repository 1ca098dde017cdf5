#include "support/test-environment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>

namespace testenv {

QString homeFolder()
{
    // A static object, so that it is removed when the process exits. A test's child process
    // (test-main.cpp points TMPDIR into this folder) makes its own inside it, so even a child
    // killed with SIGKILL leaves nothing behind once the parent ends.
    static const QTemporaryDir home(QDir::tempPath() + QStringLiteral("/folvara-test-XXXXXX"));
    return home.path();
}

QString makeTempFolder(const QString &prefix)
{
    static std::atomic<int> counter{0};
    const QString path = homeFolder() + QStringLiteral("/tmp/") + prefix + QLatin1Char('-')
        + QString::number(counter.fetch_add(1));
    QDir().mkpath(path);
    return path;
}

QString fixturePath(const QString &relativePath)
{
    return QStringLiteral(FOLVARA_FIXTURES_DIR "/") + relativePath;
}

QByteArray fixtureBytes(const QString &relativePath)
{
    QFile file(fixturePath(relativePath));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read fixture " << relativePath.toStdString();
        return {};
    }
    return file.readAll();
}

} // namespace testenv
