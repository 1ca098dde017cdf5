#pragma once

#include <QByteArrayView>
#include <QString>
#include <QUrl>

// Writes one export file atomically, never creating its folder, so a failure leaves an older
// file at the URL as it was. On failure `logPrefix` and the cause are logged for the user and
// the error is presented; true when the file was written.
bool writeExportFile(const QUrl &url, QByteArrayView bytes, const QString &logPrefix);
