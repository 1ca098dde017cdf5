#pragma once

#include <QByteArrayView>
#include <QString>
#include <QUrl>
#include <functional>
#include <string>

// Writes one export file atomically, never creating its folder, so a failure leaves an older
// file at the URL as it was. On failure `logPrefix` and the cause are logged for the user and
// the error is presented; true when the file was written.
bool writeExportFile(const QUrl &url, QByteArrayView bytes, const QString &logPrefix);

// Hands one part of a file's bytes on to be written; parts are written in the order given.
using ExportPartSink = std::function<void(std::string &&part)>;

// The same write for a file that `produce` makes in parts and hands to its sink: each part is
// written on a thread of the writer's own while `produce` makes the next, so that making the
// text and writing it overlap, and the whole file is never held at once. `produce` runs on the
// calling thread to its end; after a failed write the parts it hands on are dropped.
bool writeExportFileInParts(const QUrl &url,
                            const std::function<void(const ExportPartSink &sink)> &produce,
                            const QString &logPrefix);
