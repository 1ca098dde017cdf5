#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

namespace bench {

// A PDF as a scanner writes it: each A4 page a 150 dpi JPEG picture of 40 printed lines, whose
// texts `lineText` gives (page and line counted from 0).
QByteArray scannedPdf(int pages, const std::function<QString(int page, int line)> &lineText);

// Writes `bytes` to `path`; says on stderr when it cannot, so that a reference job reading the
// file fails visibly.
bool writeBenchFile(const QString &path, const QByteArray &bytes);

} // namespace bench
