/*
 * Writes a file for a test; a failed open or a short write is recorded as a test failure, but the
 * caller still gets the URL.
 */
#include "platform-test-files.h"

#include <QFile>
#include <gtest/gtest.h>

namespace platformtest {

QUrl writeFile(const QString &folder, const QString &name, const QByteArray &bytes)
{
    QFile file(folder + QLatin1Char('/') + name);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << file.fileName().toStdString();
    EXPECT_EQ(file.write(bytes), bytes.size());
    return QUrl::fromLocalFile(file.fileName());
}

} // namespace platformtest
