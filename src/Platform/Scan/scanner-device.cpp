/*
 * Drives a SANE scanner from a worker thread: open() and scan() queue jobs, workerLoop() runs them
 * one after another, and page results leave as signals emitted there. A scan job opens the device
 * if needed, sets its options, then starts, reads and converts page after page to 8 bits per
 * channel, handing each on as PNG bytes or as a written file. cancel() is not queued; it reaches a
 * running job through atomics. One process-wide lock covers listing, opening and closing, while
 * reading stays outside it, so several devices can scan at once.
 */
#include "Platform/Scan/scanner-device.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QUuid>
#include <cstring>
#include <sane/sane.h>
#include <sane/saneopts.h>

namespace platform {

namespace {

// The library is started once for the process and left running: its exit is not safe while a
// worker of another device could still be inside it. Opening and closing devices and listing
// them are serialised, as the library asks.
std::mutex &libraryLock()
{
    static std::mutex lock;
    return lock;
}

void startLibrary()
{
    // Both callers hold libraryLock(), and the flag makes later calls do nothing. With a null
    // callback the backends have nobody to ask for a password.
    static std::once_flag started;
    std::call_once(started, [] {
        SANE_Int version = 0;
        sane_init(&version, nullptr);
    });
}

QString statusText(SANE_Status status)
{
    return QString::fromUtf8(sane_strstatus(status));
}

// Looks an option up by name, because its number differs between backends. `index` is written only
// on a match; null means no such option or no readable option count.
const SANE_Option_Descriptor *findOption(SANE_Handle handle, const QString &name, SANE_Int &index)
{
    const SANE_Option_Descriptor *count = sane_get_option_descriptor(handle, 0);
    SANE_Int total = 0;
    if (!count
        || sane_control_option(handle, 0, SANE_ACTION_GET_VALUE, &total, nullptr)
            != SANE_STATUS_GOOD)
        return nullptr;
    const QByteArray wanted = name.toUtf8();
    // Option 0 holds the number of options, itself included, so the named ones run from 1 to total
    // - 1.
    for (SANE_Int i = 1; i < total; ++i) {
        const SANE_Option_Descriptor *option = sane_get_option_descriptor(handle, i);
        if (option && option->name && wanted == option->name) {
            index = i;
            return option;
        }
    }
    return nullptr;
}

// Sets an active, settable option from a value of any kind; false when it cannot be set.
bool setOption(SANE_Handle handle, const QString &name, const QVariant &value)
{
    SANE_Int index = 0;
    const SANE_Option_Descriptor *option = findOption(handle, name, index);
    if (!option || !SANE_OPTION_IS_ACTIVE(option->cap) || !SANE_OPTION_IS_SETTABLE(option->cap))
        return false;
    SANE_Status status = SANE_STATUS_INVAL;
    switch (option->type) {
    case SANE_TYPE_BOOL: {
        SANE_Bool flag = value.toBool() ? SANE_TRUE : SANE_FALSE;
        status = sane_control_option(handle, index, SANE_ACTION_SET_VALUE, &flag, nullptr);
        break;
    }
    case SANE_TYPE_INT: {
        SANE_Int number = SANE_Int(value.toLongLong());
        status = sane_control_option(handle, index, SANE_ACTION_SET_VALUE, &number, nullptr);
        break;
    }
    case SANE_TYPE_FIXED: {
        // SANE_Fixed has 16 fraction bits: 300.0 becomes 300 * 65536 = 19660800.
        SANE_Fixed number = SANE_FIX(value.toDouble());
        status = sane_control_option(handle, index, SANE_ACTION_SET_VALUE, &number, nullptr);
        break;
    }
    case SANE_TYPE_STRING: {
        QByteArray text = value.toString().toUtf8();
        // The option's size counts the terminating zero, so a text of exactly that size does not
        // fit. The buffer is then filled up to the full size, since a backend may write the value
        // it really chose back into it: "Color" in an option of 8 bytes gets three zeros.
        if (text.size() >= option->size)
            return false;
        text.resize(option->size, '\0');
        status = sane_control_option(handle, index, SANE_ACTION_SET_VALUE, text.data(), nullptr);
        break;
    }
    // Buttons and groups have no value to set.
    default:
        return false;
    }
    return status == SANE_STATUS_GOOD;
}

// The texts a device allows for an option, from a list that ends with a null pointer. Empty when
// the option is missing or is not limited to a list.
QStringList stringChoices(SANE_Handle handle, const char *name)
{
    SANE_Int index = 0;
    const SANE_Option_Descriptor *option = findOption(handle, QString::fromLatin1(name), index);
    QStringList choices;
    if (option && option->constraint_type == SANE_CONSTRAINT_STRING_LIST)
        for (const SANE_String_Const *at = option->constraint.string_list; at && *at; ++at)
            choices.append(QString::fromUtf8(*at));
    return choices;
}

ScannerOptions readOptions(SANE_Handle handle)
{
    ScannerOptions options;
    options.modes = stringChoices(handle, SANE_NAME_SCAN_MODE);
    options.sources = stringChoices(handle, SANE_NAME_SCAN_SOURCE);
    SANE_Int index = 0;
    // A word list begins with its length: {2, 8, 16} gives the depths 8 and 16. With another kind
    // of constraint `depths` stays empty.
    if (const auto *depth = findOption(handle, QStringLiteral(SANE_NAME_BIT_DEPTH), index);
        depth && depth->constraint_type == SANE_CONSTRAINT_WORD_LIST)
        for (SANE_Int i = 1; i <= depth->constraint.word_list[0]; ++i)
            options.depths.append(depth->constraint.word_list[i]);
    if (const auto *resolution
        = findOption(handle, QStringLiteral(SANE_NAME_SCAN_RESOLUTION), index)) {
        // A resolution may be whole or fixed-point; a fraction is cut off, so the fixed value
        // 19693568 (300.5) gives 300.
        const auto value = [&](SANE_Word word) {
            return resolution->type == SANE_TYPE_FIXED ? int(SANE_UNFIX(word)) : int(word);
        };
        if (resolution->constraint_type == SANE_CONSTRAINT_RANGE) {
            options.minResolution = value(resolution->constraint.range->min);
            options.maxResolution = value(resolution->constraint.range->max);
        } else if (resolution->constraint_type == SANE_CONSTRAINT_WORD_LIST
                   && resolution->constraint.word_list[0] > 0) {
            // Entry 0 is the count and therefore also the index of the last entry: {4, 75, 150,
            // 300, 600} gives 75 and 600.
            options.minResolution = value(resolution->constraint.word_list[1]);
            options.maxResolution
                = value(resolution->constraint.word_list[resolution->constraint.word_list[0]]);
        }
    }
    return options;
}

// The samples of one frame as an image of 8 bits per channel.
QImage frameImage(const SANE_Parameters &parameters, const QByteArray &bytes)
{
    const int width = parameters.pixels_per_line;
    const int stride = parameters.bytes_per_line;
    // Counted from the bytes that arrived, because a device may not know the height beforehand and
    // then reports -1 lines. An incomplete last row is dropped: 1000 bytes at a stride of 300 give
    // 3 lines.
    const int lines = stride > 0 ? int(bytes.size() / stride) : 0;
    if (width <= 0 || lines <= 0)
        return {};
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    const bool gray = parameters.format == SANE_FRAME_GRAY;
    if (parameters.format != SANE_FRAME_GRAY && parameters.format != SANE_FRAME_RGB)
        return {};
    if (parameters.depth == 8) {
        // This constructor only borrows the samples, which belong to the caller, so copy() gives
        // the result memory of its own.
        return QImage(data, width, lines, stride,
                      gray ? QImage::Format_Grayscale8 : QImage::Format_RGB888)
            .copy();
    }
    if (parameters.depth == 1 && gray) {
        // A set bit is black.
        QImage image(data, width, lines, stride, QImage::Format_Mono);
        // Index 0 is white and index 1 black. The conversion below also detaches the image from
        // the borrowed samples.
        image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
        return image.convertToFormat(QImage::Format_Grayscale8);
    }
    if (parameters.depth == 16) {
        // Samples in the machine's byte order: the high byte of each.
        QImage image(width, lines, gray ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
        const int channels = gray ? 1 : 3;
        for (int y = 0; y < lines; ++y) {
            const auto *row = reinterpret_cast<const quint16 *>(data + qsizetype(y) * stride);
            // The two row lengths differ, so each side steps by its own: QImage pads rows to 4
            // bytes, and a 16-bit source row is about twice as long. A sample 0xABCD becomes 0xAB.
            uchar *out = image.scanLine(y);
            for (int x = 0; x < width * channels; ++x)
                out[x] = uchar(row[x] >> 8);
        }
        return image;
    }
    return {};
}

// Gives an empty array when the image cannot be written in the format.
QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format))
        return {};
    return bytes;
}

} // namespace

QList<ScannerDeviceInfo> scannerDevices()
{
    std::lock_guard guard(libraryLock());
    startLibrary();
    const SANE_Device **list = nullptr;
    QList<ScannerDeviceInfo> devices;
    // The list belongs to the library and lasts only until the next listing, so its texts are
    // copied while the lock is still held. SANE_FALSE asks for network devices too.
    if (sane_get_devices(&list, SANE_FALSE) != SANE_STATUS_GOOD || !list)
        return devices;
    for (const SANE_Device **at = list; *at; ++at) {
        devices.append({QString::fromUtf8((*at)->name), QString::fromUtf8((*at)->vendor),
                        QString::fromUtf8((*at)->model), QString::fromUtf8((*at)->type)});
    }
    return devices;
}

ScannerDevice::ScannerDevice(ScannerDeviceInfo info, QObject *parent)
    : QObject(parent), m_info(std::move(info))
{
    // opened() carries this type from the worker to another thread, and a queued signal needs it
    // registered.
    qRegisterMetaType<platform::ScannerOptions>();
    // Started in the body, when the lock, the condition and the queue that workerLoop() uses
    // exist.
    m_worker = std::thread([this] { workerLoop(); });
}

ScannerDevice::~ScannerDevice()
{
    {
        // Set under the lock, so the worker cannot miss it between testing its condition and going
        // to sleep. Queued jobs are dropped; a running one is ended by cancel() below, and join()
        // keeps the members alive until the worker has left.
        std::lock_guard guard(m_lock);
        m_stopping = true;
        m_jobs.clear();
    }
    cancel();
    m_wake.notify_all();
    m_worker.join();
}

void ScannerDevice::post(std::function<void()> job)
{
    {
        std::lock_guard guard(m_lock);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void ScannerDevice::workerLoop()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_lock);
            // Stopping is tested before a job is taken, so nothing new starts once the destructor
            // has begun.
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_stopping)
                break;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        // Runs without the lock, so post() and the destructor are not held up by a long scan.
        job();
    }
    if (m_handle) {
        std::lock_guard guard(libraryLock());
        // Cleared before closing, so a cancel() that loads the handle from here on finds null.
        m_cancelHandle.store(nullptr);
        sane_close(static_cast<SANE_Handle>(m_handle));
        m_handle = nullptr;
    }
}

void ScannerDevice::open()
{
    post([this] { openOnWorker(); });
}

// On an open device this only reads the options again and emits opened() once more. After a
// failure m_handle stays null, so the next open() or scan() tries again.
void ScannerDevice::openOnWorker()
{
    if (!m_handle) {
        SANE_Handle handle = nullptr;
        SANE_Status status;
        {
            std::lock_guard guard(libraryLock());
            startLibrary();
            status = sane_open(m_info.name.toUtf8().constData(), &handle);
        }
        if (status != SANE_STATUS_GOOD || !handle) {
            Q_EMIT failed(statusText(status));
            return;
        }
        m_handle = handle;
        // cancel() reads this atomic copy from other threads; m_handle itself has no lock.
        m_cancelHandle.store(handle);
    }
    Q_EMIT opened(readOptions(static_cast<SANE_Handle>(m_handle)));
}

void ScannerDevice::scan(const ScanSettings &settings)
{
    // Reset here and not in the job, so a cancel() that comes while the scan still waits in the
    // queue is kept, and scanOnWorker() stops before its first page.
    m_cancelled.store(false);
    m_busy.store(true);
    Q_EMIT busyChanged(true);
    post([this, settings] {
        scanOnWorker(settings);
        m_busy.store(false);
        Q_EMIT busyChanged(false);
        Q_EMIT scanFinished();
    });
}

void ScannerDevice::cancel()
{
    // The flag comes first: it also stops a batch between two pages, when no read is there to be
    // ended.
    m_cancelled.store(true);
    // The library allows this call while another thread reads: the read ends as cancelled.
    if (void *handle = m_cancelHandle.load(); handle && m_busy.load())
        sane_cancel(static_cast<SANE_Handle>(handle));
}

void ScannerDevice::applySettings(const ScanSettings &settings)
{
    const auto handle = static_cast<SANE_Handle>(m_handle);
    // Mode and source go first because setting them can switch other options on or off;
    // setOption() looks each one up afresh and so sees the current state. The extra options come
    // last, in key order, and override the fields above when they name the same option.
    setOption(handle, QStringLiteral(SANE_NAME_SCAN_MODE), settings.mode);
    if (!settings.source.isEmpty())
        setOption(handle, QStringLiteral(SANE_NAME_SCAN_SOURCE), settings.source);
    setOption(handle, QStringLiteral(SANE_NAME_BIT_DEPTH), settings.depth);
    setOption(handle, QStringLiteral(SANE_NAME_SCAN_RESOLUTION), settings.resolution);
    for (auto it = settings.extraOptions.cbegin(); it != settings.extraOptions.cend(); ++it)
        setOption(handle, it.key(), it.value());
}

void ScannerDevice::scanOnWorker(const ScanSettings &settings)
{
    if (!m_handle)
        openOnWorker();
    if (!m_handle) {
        Q_EMIT pageFailed(QStringLiteral("No scanner"), false);
        return;
    }
    const auto handle = static_cast<SANE_Handle>(m_handle);
    applySettings(settings);
    int pages = 0;
    do {
        if (m_cancelled.load()) {
            Q_EMIT pageFailed(QString(), true);
            break;
        }
        SANE_Status status = sane_start(handle);
        // An empty feeder ends a batch only after at least one page. On the first page it falls
        // through and is reported as an error.
        if (status == SANE_STATUS_NO_DOCS && pages > 0)
            break; // the feeder is empty: the batch is done
        QByteArray samples;
        SANE_Parameters parameters {};
        // Asked after sane_start(), since before it the values are only an estimate.
        if (status == SANE_STATUS_GOOD)
            status = sane_get_parameters(handle, &parameters);
        if (status == SANE_STATUS_GOOD) {
            if (parameters.bytes_per_line > 0 && parameters.lines > 0)
                samples.reserve(qsizetype(parameters.bytes_per_line) * parameters.lines);
            SANE_Byte buffer[256 * 1024];
            for (;;) {
                SANE_Int length = 0;
                status = sane_read(handle, buffer, sizeof buffer, &length);
                if (status != SANE_STATUS_GOOD)
                    break;
                samples.append(reinterpret_cast<const char *>(buffer), length);
            }
            // End of data is how a complete page ends, not a failure.
            if (status == SANE_STATUS_EOF)
                status = SANE_STATUS_GOOD;
        }
        // The flag counts even when the page was read to its end: that page is dropped.
        if (status == SANE_STATUS_CANCELLED || m_cancelled.load()) {
            sane_cancel(handle);
            Q_EMIT pageFailed(QString(), true);
            break;
        }
        if (status != SANE_STATUS_GOOD) {
            sane_cancel(handle);
            Q_EMIT pageFailed(statusText(status), false);
            break;
        }
        const QImage image = frameImage(parameters, samples);
        if (image.isNull()) {
            Q_EMIT pageFailed(QStringLiteral("Unsupported image format"), false);
            break;
        }
        ++pages;
        if (settings.fileFolder) {
            const QString path = QDir(*settings.fileFolder)
                                     .filePath(QStringLiteral("scan-%1.%2")
                                                   .arg(QUuid::createUuid().toString(QUuid::Id128),
                                                        settings.fileFormat));
            // A page that cannot be written is reported, and a batch goes on with the next one.
            if (!image.save(path, settings.fileFormat.toLatin1().constData()))
                Q_EMIT pageFailed(QStringLiteral("Could not write ") + path, false);
            else
                Q_EMIT pageScanned({}, path);
        } else {
            Q_EMIT pageScanned(encoded(image, "PNG"), QString());
        }
    } while (settings.batch);
    // Reached from every way out of the loop. SANE wants this call after the last page as well, to
    // end the batch and free the device for new settings.
    sane_cancel(handle);
}

} // namespace platform
