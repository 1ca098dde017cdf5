/*
 * Builds the scanner pane's widgets and drives one scanner at a time from them. A background look
 * fills the list; choosing a row creates and opens a device object, whose option lists then fill
 * the setting boxes. A scan copies the current widget values into a settings object and hands it
 * to the device. Its pages come back as signals, as bytes or as a file path, and meet in one
 * method that counts them, converts them to PNG where needed and passes them to the delegate. The
 * device list and the list widget share row numbers, so both are replaced together.
 */
#include "Import/Scanner/Views/qeb-scan-view-controller.h"

#include "Import/Scanner/Views/qeb-scan-delegate.h"
#include "Libs/Extensions/localization.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Foundation/user-defaults.h"

#include <QBuffer>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// The fallback is read as UTF-8 because some texts, such as "Choose…", hold characters beyond
// ASCII; the keys are plain ASCII.
QString text(const char *key, const char *fallback)
{
    return vqLocalized(QString::fromLatin1(key), QString::fromUtf8(fallback));
}

// The first run writes the pane's starting choices; later runs keep what the user chose.
void setUpDefaults()
{
    // Two guards work together: this flag limits the work to once per process, however many panes
    // are made, and the stored "ScannerSetup3" value limits the writing to once per settings
    // store.
    static bool done = false;
    if (done)
        return;
    done = true;
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    if (!defaults.boolValue(QStringLiteral("ScannerSetup3"))) {
        defaults.set(QStringLiteral("ScannerSetup3"), true);
        defaults.set(QStringLiteral("IK_DocumentKind_0"), 0);
        defaults.set(QStringLiteral("IK_DetectSeparateItemsScanMode"), 0);
        defaults.set(QStringLiteral("IK_ScanBitDepth"), 8);
        defaults.set(QStringLiteral("IK_ScanResolution"), 300);
        defaults.set(QStringLiteral("IK_UseCustomScanSize"), 0);
        defaults.set(QStringLiteral("IK_ScannerDocumentType"), 1);
    }
    defaults.synchronize();
}

// Vendor "V", model "M1" and name "net:1" give "V M1 (net:1)". With vendor and model both empty,
// the joined text trims to nothing and the bare name is shown.
QString deviceTitle(const platform::ScannerDeviceInfo &device)
{
    const QString model = (device.vendor + QLatin1Char(' ') + device.model).trimmed();
    return model.isEmpty() ? device.name : model + QStringLiteral(" (") + device.name + u')';
}

} // namespace

// The widgets are all built before any signal is connected, because the slots touch both pages of
// the stack, the labels and the buttons. Each widget has a Qt parent, which deletes it, so the raw
// member pointers own nothing.
QebScanViewController::QebScanViewController(bool fileMode, QWidget *parent)
    : QWidget(parent), m_fileMode(fileMode)
{
    // Must come before the stored resolution is read below, or a first run would find no value
    // there.
    setUpDefaults();
    setObjectName(QStringLiteral("QebScanViewController"));
    platform::UserDefaults &defaults = platform::UserDefaults::standard();

    auto *layout = new QHBoxLayout(this);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("deviceList"));
    m_list->setMinimumWidth(200);
    m_list->setMaximumWidth(260);
    layout->addWidget(m_list);

    m_views = new QStackedWidget(this);
    layout->addWidget(m_views, 1);

    m_defaultView = new QWidget(m_views);
    auto *defaultLayout = new QVBoxLayout(m_defaultView);
    auto *hint = new QLabel(text("scanner.noDevice",
                                 "Choose a scanner from the list. Scanners that are switched on "
                                 "and connected to this computer or the network appear here."),
                            m_defaultView);
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignCenter);
    defaultLayout->addStretch();
    defaultLayout->addWidget(hint);
    defaultLayout->addStretch();
    m_views->addWidget(m_defaultView);

    m_scannerView = new QWidget(m_views);
    m_scannerView->setObjectName(QStringLiteral("scannerView"));
    auto *scannerLayout = new QVBoxLayout(m_scannerView);
    m_deviceTitle = new QLabel(m_scannerView);
    QFont titleFont = m_deviceTitle->font();
    titleFont.setBold(true);
    m_deviceTitle->setFont(titleFont);
    scannerLayout->addWidget(m_deviceTitle);
    auto *form = new QFormLayout;
    m_resolution = new QSpinBox(m_scannerView);
    m_resolution->setObjectName(QStringLiteral("resolution"));
    // The range has to precede setValue: a new spin box ends at 99 and would cut 300 down to that.
    // These limits hold until a device reports its own in deviceOpened.
    m_resolution->setRange(50, 1200);
    m_resolution->setSuffix(QStringLiteral(" dpi"));
    const qint64 storedResolution = defaults.integer(QStringLiteral("IK_ScanResolution"));
    // A missing or non-positive stored value becomes 300. A stored value outside the range is
    // clamped, so 2400 would show as 1200.
    m_resolution->setValue(storedResolution > 0 ? int(storedResolution) : 300);
    form->addRow(text("scanner.resolution", "Resolution:"), m_resolution);
    m_depth = new QComboBox(m_scannerView);
    m_depth->setObjectName(QStringLiteral("depth"));
    form->addRow(text("scanner.depth", "Bit depth:"), m_depth);
    m_mode = new QComboBox(m_scannerView);
    m_mode->setObjectName(QStringLiteral("mode"));
    form->addRow(text("scanner.mode", "Mode:"), m_mode);
    m_source = new QComboBox(m_scannerView);
    m_source->setObjectName(QStringLiteral("source"));
    form->addRow(text("scanner.source", "Source:"), m_source);
    // The folder row is built in both modes, so m_folder can be used without a null check; outside
    // file mode it is only hidden, and settings() leaves its text out.
    m_folderRow = new QWidget(m_scannerView);
    auto *folderLayout = new QHBoxLayout(m_folderRow);
    folderLayout->setContentsMargins(0, 0, 0, 0);
    m_folder = new QLineEdit(m_folderRow);
    m_folder->setObjectName(QStringLiteral("folder"));
    m_folder->setText(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
    auto *choose = new QPushButton(text("scanner.chooseFolder", "Choose…"), m_folderRow);
    folderLayout->addWidget(m_folder, 1);
    folderLayout->addWidget(choose);
    form->addRow(text("scanner.folder", "Save to:"), m_folderRow);
    m_folderRow->setVisible(m_fileMode);
    // The form layout made a separate label for this row, which would stay visible if only the
    // field were hidden.
    form->labelForField(m_folderRow)->setVisible(m_fileMode);
    scannerLayout->addLayout(form);
    scannerLayout->addStretch();
    m_errorLabel = new QLabel(m_scannerView);
    m_errorLabel->setObjectName(QStringLiteral("errorLabel"));
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setStyleSheet(QStringLiteral("color: #b00020;"));
    m_errorLabel->hide();
    scannerLayout->addWidget(m_errorLabel);
    auto *buttons = new QHBoxLayout;
    m_pageLabel = new QLabel(m_scannerView);
    m_pageLabel->setObjectName(QStringLiteral("pageCount"));
    buttons->addWidget(m_pageLabel, 1);
    m_cancelButton = new QPushButton(text("Cancel", "Cancel"), m_scannerView);
    m_cancelButton->setObjectName(QStringLiteral("cancelScan"));
    m_scanButton = new QPushButton(text("scanner.scan", "Scan"), m_scannerView);
    m_scanButton->setObjectName(QStringLiteral("scan"));
    m_scanButton->setDefault(true);
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_scanButton);
    scannerLayout->addLayout(buttons);
    m_views->addWidget(m_scannerView);

    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) { selectDevice(row); });
    connect(m_scanButton, &QPushButton::clicked, this, [this] { scan(); });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
    connect(choose, &QPushButton::clicked, this, [this] {
        const QString folder = QFileDialog::getExistingDirectory(this, QString(), m_folder->text());
        // A dismissed dialog returns an empty string; the folder entered before then stays.
        if (!folder.isEmpty())
            m_folder->setText(folder);
    });
    m_pageLabel->setText(text("scanner.pages", "Pages scanned: %1").arg(0));
    updateButtons();
}

QebScanViewController::~QebScanViewController() = default;

// False as well when no scanner is chosen, so callers need no check of their own.
bool QebScanViewController::busy() const
{
    return m_device && m_device->isBusy();
}

void QebScanViewController::cancel()
{
    if (m_device)
        m_device->cancel();
}

// Calls made while a look is running are dropped, not queued; its result serves them too. The
// worker's lambda captures nothing of the pane, and the watcher is the pane's child, so if the
// pane goes first the result is simply not delivered.
void QebScanViewController::refreshDevices()
{
    if (m_refreshing)
        return;
    m_refreshing = true;
    auto *watcher = new QFutureWatcher<QList<platform::ScannerDeviceInfo>>(this);
    // Connected before setFuture, so that even a look that ends at once is noticed. The watcher is
    // released with deleteLater because this code runs inside its own signal.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        m_refreshing = false;
        showDevices(watcher->result());
        watcher->deleteLater();
    });
    watcher->setFuture(QtConcurrent::run([] { return platform::scannerDevices(); }));
}

// Scanners are matched by name alone. With A and B known and B and C found, C is logged as added
// and A as removed. Both comparisons need the old list, so m_devices is replaced only after them.
void QebScanViewController::showDevices(const QList<platform::ScannerDeviceInfo> &devices)
{
    for (const auto &device : devices) {
        if (std::none_of(m_devices.begin(), m_devices.end(),
                         [&](const auto &known) { return known.name == device.name; }))
            vqLog().debug(QStringLiteral("deviceBrowser:didAddDevice: \n%1\n").arg(device.name));
    }
    for (const auto &known : std::as_const(m_devices)) {
        if (std::none_of(devices.begin(), devices.end(),
                         [&](const auto &device) { return known.name == device.name; })) {
            vqLog().debug(QStringLiteral("deviceBrowser:didRemoveDevice: \n%1\n").arg(known.name));
            // The scanner shown is gone: the pane lets go of it.
            if (m_device && m_device->info().name == known.name && !m_device->isBusy()) {
                m_device.reset();
                m_views->setCurrentWidget(m_defaultView);
            }
        }
    }
    // Read after the loop above, which may have let go of the device; the name is then empty.
    const QString selected = m_device ? m_device->info().name : QString();
    m_devices = devices;
    // Clearing and refilling the list changes its current row. Unblocked, those signals would
    // reach selectDevice and switch the pane to the default view in the middle of an update. The
    // block lasts to the end of the method, so the list is still silent while devicesChanged is
    // emitted.
    const QSignalBlocker blocker(m_list);
    m_list->clear();
    // Items are added in the order of m_devices, since selectDevice uses the list row as an index
    // into it. The chosen scanner is marked again by name, as its row may have moved.
    for (const auto &device : devices) {
        m_list->addItem(deviceTitle(device));
        if (device.name == selected)
            m_list->setCurrentRow(m_list->count() - 1);
    }
    Q_EMIT devicesChanged();
}

// Reached from the list's signal and from direct calls. A row outside the device list, such as the
// -1 the list sends when nothing is current, shows the hint page and leaves the device object as
// it is.
void QebScanViewController::selectDevice(int row)
{
    if (row < 0 || row >= m_devices.size()) {
        m_views->setCurrentWidget(m_defaultView);
        return;
    }
    // Only a direct call finds the list on another row. The blocker keeps this correction from
    // calling the method a second time.
    if (m_list->currentRow() != row) {
        const QSignalBlocker blocker(m_list);
        m_list->setCurrentRow(row);
    }
    const platform::ScannerDeviceInfo device = m_devices.at(row);
    vqLog().info(QStringLiteral("selected device: %1").arg(device.name));
    // Choosing the current scanner again keeps its device object, its connections and the settings
    // on show.
    if (m_device && m_device->info().name == device.name)
        return;
    if (m_device && m_device->isBusy())
        return; // the running scan keeps its device
    // The assignment destroys the previous device object, and its connections end with it. The new
    // ones are made before open() below, so that no answer to it is missed.
    m_device = std::make_unique<platform::ScannerDevice>(device);
    connect(m_device.get(), &platform::ScannerDevice::opened, this,
            &QebScanViewController::deviceOpened);
    connect(m_device.get(), &platform::ScannerDevice::failed, this,
            &QebScanViewController::deviceFailed);
    connect(m_device.get(), &platform::ScannerDevice::pageScanned, this,
            &QebScanViewController::pageScanned);
    connect(m_device.get(), &platform::ScannerDevice::pageFailed, this,
            &QebScanViewController::pageFailed);
    connect(m_device.get(), &platform::ScannerDevice::busyChanged, this, [this](bool isBusy) {
        updateButtons();
        Q_EMIT busyChanged(isBusy);
    });
    m_deviceTitle->setText(deviceTitle(device));
    m_errorLabel->hide();
    m_views->setCurrentWidget(m_scannerView);
    m_device->open();
    updateButtons();
    vqLog().info(QStringLiteral("selected device: %1").arg(device.name));
}

// Fills the boxes from what the device offers. A choice already shown survives if the new lists
// contain it, so settings carry over from one scanner to the next where they can.
void QebScanViewController::deviceOpened(const platform::ScannerOptions &options)
{
    vqLog().info(QStringLiteral("didOpenSessionWithError %1").arg(QStringLiteral("(null)")));
    const auto fill = [](QComboBox *box, const QStringList &items, const QString &preferred) {
        const QString current = box->currentText();
        box->clear();
        box->addItems(items);
        // With depths 1, 8 and 16 and an empty box, a stored 8 selects the second entry. If the
        // box already showed 16, then 16 is kept. Text that is not found falls back to the first
        // entry, and an empty list leaves the box disabled.
        const int keep = box->findText(current.isEmpty() ? preferred : current);
        box->setCurrentIndex(keep >= 0 ? keep : 0);
        box->setEnabled(!items.isEmpty());
    };
    fill(m_mode, options.modes, QStringLiteral("Color"));
    fill(m_source, options.sources, QString());
    QStringList depths;
    for (const int depth : options.depths)
        depths.append(QString::number(depth));
    const qint64 storedDepth
        = platform::UserDefaults::standard().integer(QStringLiteral("IK_ScanBitDepth"));
    fill(m_depth, depths, QString::number(storedDepth > 0 ? storedDepth : 8));
    // A device that gives no maximum leaves the range as it was. Otherwise the value shown is
    // clamped: 300 becomes 200 on a device that ends at 200.
    if (options.maxResolution > 0)
        m_resolution->setRange(std::max(1, options.minResolution), options.maxResolution);
    updateButtons();
}

void QebScanViewController::deviceFailed(const QString &error)
{
    vqLog().warning(QStringLiteral("Scanner error: %1").arg(error));
    showError(error);
}

void QebScanViewController::showError(const QString &error)
{
    m_errorLabel->setText(text("scanner.error", "The scanner reported: %1").arg(error));
    m_errorLabel->show();
}

// Tests isHidden and not isVisible, because a label inside a pane that is not on screen is
// invisible even after show(); the error can thus be read in either case. The text returned is the
// localized sentence, not the bare device message.
QString QebScanViewController::lastError() const
{
    return m_errorLabel->isHidden() ? QString() : m_errorLabel->text();
}

void QebScanViewController::setFileFolder(const QString &folder)
{
    m_folder->setText(folder);
}

// Reads the widgets at the moment of the call. Boxes are empty until the device has reported its
// options, or when it offers none, hence the fallbacks of 8 and "Color"; an empty source is passed
// on as it is.
platform::ScanSettings QebScanViewController::settings() const
{
    platform::ScanSettings settings;
    settings.resolution = m_resolution->value();
    settings.depth = m_depth->currentText().isEmpty() ? 8 : m_depth->currentText().toInt();
    settings.mode
        = m_mode->currentText().isEmpty() ? QStringLiteral("Color") : m_mode->currentText();
    settings.source = m_source->currentText();
    // Batch scanning follows from the source's name: "Automatic Document Feeder" or "ADF Duplex"
    // turns it on, "Flatbed" does not. "Feeder" matches in any case, "ADF" only in capitals.
    settings.batch = settings.source.contains(QLatin1String("Feeder"), Qt::CaseInsensitive)
        || settings.source.contains(QLatin1String("ADF"));
    if (m_fileMode)
        settings.fileFolder = m_folder->text();
    settings.extraOptions = m_extraOptions;
    return settings;
}

// Does nothing without a device or during a running scan. The old error is hidden first, so
// lastError() is empty until this scan reports one.
void QebScanViewController::scan()
{
    if (!m_device || m_device->isBusy())
        return;
    m_errorLabel->hide();
    m_device->scan(settings());
}

// Bytes in memory take precedence; the file is read only when there are none. Whatever the
// outcome, the page goes on to handleScanData, so it is counted.
void QebScanViewController::pageScanned(const QByteArray &png, const QString &filePath)
{
    std::optional<QByteArray> data;
    if (!png.isEmpty())
        data = png;
    // Logged before the file is read, so a page that comes through a file shows length 0 and no
    // extract. The extract covers at most the first 80 bytes, as 160 hex digits.
    vqLog().info(QStringLiteral("didScanToURL %1 fileData.length %2, extract: %3")
                     .arg(filePath.isEmpty() ? QStringLiteral("(null)") : filePath)
                     .arg(png.size())
                     .arg(QString::fromLatin1(png.left(80).toHex())));
    if (!filePath.isEmpty() && !data) {
        QFile file(filePath);
        if (file.open(QIODevice::ReadOnly))
            data = file.readAll();
        // Closed before the removal, since some platforms refuse to delete a file that is open.
        file.close();
        QFile::remove(filePath);
    }
    if (!data || data->isEmpty()) {
        vqLog().warning(QStringLiteral("Did not receive any data from %1")
                            .arg(m_device ? m_device->info().name : QString()));
        data.reset();
    }
    handleScanData(data);
}

// A cancelled page leaves the error label alone. Passing no data still raises the page count but
// gives the delegate nothing.
void QebScanViewController::pageFailed(const QString &error, bool cancelled)
{
    if (!cancelled && !error.isEmpty()) {
        vqLog().warning(QStringLiteral("Scanner error: %1").arg(error));
        showError(error);
    }
    handleScanData(std::nullopt);
}

void QebScanViewController::handleScanData(const std::optional<QByteArray> &data)
{
    // Counting comes before the checks: three pages of which one failed give a count of 3 and two
    // calls to the delegate.
    ++m_pageCount;
    m_pageLabel->setText(text("scanner.pages", "Pages scanned: %1").arg(m_pageCount));
    Q_EMIT pageCountChanged(m_pageCount);
    if (!data || data->isEmpty())
        return;
    QByteArray png = *data;
    // Data that already starts with the PNG signature is passed on byte for byte. Anything else is
    // decoded from the original bytes, because png is emptied and then refilled through the
    // buffer, which writes straight into it.
    if (!png.startsWith("\x89PNG")) {
        const QImage image = QImage::fromData(*data);
        png.clear();
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // A null image means Qt could not decode the bytes; the page then ends here, counted but
        // not delivered.
        if (image.isNull() || !image.save(&buffer, "PNG")) {
            vqLog().warning(QStringLiteral("Scanner empty result error: unreadable image"));
            return;
        }
    }
    // The delegate is optional and not owned; without one the page is counted and dropped.
    if (m_delegate)
        m_delegate->handleScanData(png);
}

// At most one of the two buttons is enabled: neither without a device, Scan when it is idle,
// Cancel while it runs. It has to be called after each change of the device or its busy state.
void QebScanViewController::updateButtons()
{
    const bool running = busy();
    m_scanButton->setEnabled(m_device && !running);
    m_cancelButton->setEnabled(running);
}
