#pragma once

#include <QByteArray>
#include <QString>

namespace testenv {

// The private home folder that this test process made for itself; HOME, XDG_CONFIG_HOME,
// XDG_DATA_HOME, XDG_CACHE_HOME and XDG_RUNTIME_DIR all point below it.
QString homeFolder();

// A fresh, empty folder below the private home; removed when the process ends.
QString makeTempFolder(const QString &prefix = QStringLiteral("t"));

// The absolute path of a file in tests/fixtures.
QString fixturePath(const QString &relativePath);

// The bytes of a file in tests/fixtures; a file that cannot be read fails the running test and
// gives no bytes.
QByteArray fixtureBytes(const QString &relativePath);

} // namespace testenv
