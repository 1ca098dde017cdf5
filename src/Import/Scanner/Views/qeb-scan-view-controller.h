#pragma once

#include "Platform/Scan/scanner-device.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QebScanDelegate;

// The scanner pane: the list of scanners the scanning library finds, and the chosen one's
// settings (resolution, bit depth, mode, source, in file mode the folder for the files), its
// Scan and Cancel buttons, the number of pages delivered and the last error. Every page, in
// memory or through a file, reaches the delegate as PNG. Main thread; the device reads on a
// worker of its own.
class QebScanViewController : public QWidget
{
    Q_OBJECT
public:
    // `fileMode`: pages are written to files in the chosen folder, then read and removed.
    explicit QebScanViewController(bool fileMode, QWidget *parent = nullptr);
    ~QebScanViewController() override;

    void setDelegate(QebScanDelegate *delegate) { m_delegate = delegate; }
    QebScanDelegate *delegate() const { return m_delegate; }
    bool isFileMode() const { return m_fileMode; }

    // Pages delivered since the pane was made, a page without data included.
    int pageCount() const { return m_pageCount; }
    bool busy() const;
    void cancel();

    // Looks for scanners again (off the main thread); the list updates when done.
    void refreshDevices();
    QList<platform::ScannerDeviceInfo> devices() const { return m_devices; }
    void selectDevice(int row);
    platform::ScannerDevice *selectedDevice() const { return m_device.get(); }
    // Starts a scan of the chosen scanner with the pane's settings.
    void scan();
    platform::ScanSettings settings() const;
    // Options passed to the device as they are, besides the pane's own.
    void setExtraScanOptions(const QVariantMap &options) { m_extraOptions = options; }
    void setFileFolder(const QString &folder);
    QString lastError() const;

    // One delivered page: counts, then hands PNG to the delegate (other image kinds are
    // converted); nothing without bytes.
    void handleScanData(const std::optional<QByteArray> &data);

    // The scanners as the last look found them: new ones are listed, and one that is gone is
    // let go of when it is the chosen one and idle.
    void showDevices(const QList<platform::ScannerDeviceInfo> &devices);

Q_SIGNALS:
    void devicesChanged();
    void pageCountChanged(int count);
    void busyChanged(bool busy);

private:
    void deviceOpened(const platform::ScannerOptions &options);
    void deviceFailed(const QString &error);
    void pageScanned(const QByteArray &png, const QString &filePath);
    void pageFailed(const QString &error, bool cancelled);
    void showError(const QString &error);
    void updateButtons();

    const bool m_fileMode;
    QebScanDelegate *m_delegate = nullptr;
    int m_pageCount = 0;
    QList<platform::ScannerDeviceInfo> m_devices;
    std::unique_ptr<platform::ScannerDevice> m_device;
    QVariantMap m_extraOptions;
    bool m_refreshing = false;

    QListWidget *m_list = nullptr;
    QStackedWidget *m_views = nullptr;
    QWidget *m_defaultView = nullptr;
    QWidget *m_scannerView = nullptr;
    QLabel *m_deviceTitle = nullptr;
    QSpinBox *m_resolution = nullptr;
    QComboBox *m_depth = nullptr;
    QComboBox *m_mode = nullptr;
    QComboBox *m_source = nullptr;
    QWidget *m_folderRow = nullptr;
    QLineEdit *m_folder = nullptr;
    QPushButton *m_scanButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QLabel *m_pageLabel = nullptr;
    QLabel *m_errorLabel = nullptr;
};
