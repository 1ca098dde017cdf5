#pragma once

#include <QByteArray>

// Receives each scanned page as PNG bytes, on the main thread.
class QebScanDelegate
{
public:
    virtual ~QebScanDelegate() = default;
    virtual void handleScanData(const QByteArray &png) = 0;
};
