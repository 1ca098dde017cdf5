#pragma once

#include "Platform/Files/file-io.h"
#include "support/test-environment.h"

#include <QByteArray>
#include <QString>

namespace archivetest {

// The bytes of a fixture that tests/fixtures/archive/make-fixtures.py wrote.
inline QByteArray fixture(const QString &name)
{
    return platform::readFile(testenv::fixturePath(QStringLiteral("archive/") + name));
}

} // namespace archivetest
