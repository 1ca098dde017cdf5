#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace platform {

// One scanner as the scanning library sees it.
struct ScannerDeviceInfo
{
    QString name; // the backend's device name, "test:0"
    QString vendor;
    QString model;
    QString type; // "flatbed scanner", "virtual device", ...
};

// The choices a device offers, read when it opens.
struct ScannerOptions
{
    QStringList modes; // "Color", "Gray", "Lineart", as the device names them
    QStringList sources; // "Flatbed", "Automatic Document Feeder", ...
    QList<int> depths; // bits per sample
    int minResolution = 0;
    int maxResolution = 0;
};

// What one scan asks for. A feeder batch reads pages until the feeder is empty; otherwise one
// page. With a folder, each page is written there as a file of `fileFormat` ("png", "jpg",
// "tiff") instead of being handed over as bytes.
struct ScanSettings
{
    int resolution = 300;
    int depth = 8;
    QString mode = QStringLiteral("Color");
    QString source;
    bool batch = false;
    std::optional<QString> fileFolder;
    QString fileFormat = QStringLiteral("tiff");
    // Further options by the device's option name (booleans, numbers, texts).
    QVariantMap extraOptions;
};

// The scanning library, started while any device or listing needs it. Blocking: call off the
// main thread (the network backends may take seconds).
QList<ScannerDeviceInfo> scannerDevices();

// The SANE backends' "scanner": a device opened on a worker thread of its own, which runs
// every call on the device in order, reads pages and encodes them as PNG. Results come as
// signals, delivered on the thread of this object (the main thread). cancel() may be called
// from any thread and ends a running read at once.
class ScannerDevice : public QObject
{
    Q_OBJECT
public:
    explicit ScannerDevice(ScannerDeviceInfo info, QObject *parent = nullptr);
    // Cancels, waits for the worker, closes the device.
    ~ScannerDevice() override;
    ScannerDevice(const ScannerDevice &) = delete;
    ScannerDevice &operator=(const ScannerDevice &) = delete;

    const ScannerDeviceInfo &info() const { return m_info; }

    // Opens the device: opened() with its options, or failed().
    void open();
    // Scans with the settings: pageScanned() or pageFailed() per page, then scanFinished().
    void scan(const ScanSettings &settings);
    void cancel();
    // A scan is queued or running.
    bool isBusy() const { return m_busy.load(); }

Q_SIGNALS:
    void opened(const platform::ScannerOptions &options);
    void failed(const QString &error);
    // A page as PNG bytes, or (file mode) the path of the file written for it.
    void pageScanned(const QByteArray &png, const QString &filePath);
    // A page that gave no image: cancelled, or the device's error.
    void pageFailed(const QString &error, bool cancelled);
    void scanFinished();
    void busyChanged(bool busy);

private:
    void post(std::function<void()> job);
    void workerLoop();
    void openOnWorker();
    void scanOnWorker(const ScanSettings &settings);
    void applySettings(const ScanSettings &settings);

    const ScannerDeviceInfo m_info;
    void *m_handle = nullptr; // SANE_Handle, touched on the worker only (cancel excepted)
    std::atomic<void *> m_cancelHandle {nullptr};
    std::atomic<bool> m_busy {false};
    std::atomic<bool> m_cancelled {false};

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs; // guarded by m_lock
    bool m_stopping = false; // guarded by m_lock
    std::thread m_worker;
};

} // namespace platform

Q_DECLARE_METATYPE(platform::ScannerOptions)
