/*
 * Scans a folder for cloud files that are not current, asks the provider to fetch each one, and
 * waits for them without blocking the event loop. startDownload() does the scan and the requests
 * in one go, then hands over to pass(), which drops the files that have arrived and re-arms a
 * single-shot timer until the list is empty or time runs out. The counts travel through
 * m_progress, whose changed() signal makes the view redraw itself. m_running and the cancelled
 * flag decide whether a pass may still act, so both are settled before a callback runs.
 */
#include "Library/Views/vq-icloud-download-view-controller.h"

#include "Library/Views/overlay-style.h"
#include "Library/Views/vq-spinner.h"
#include "Library/cloud-download-scan.h"
#include "Libs/Extensions/localization.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Files/cloud-provider.h"

#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

void VqICloudDownloadProgress::setTotalFiles(int count)
{
    // The signal goes out even when the count is unchanged. It carries no value: the view's
    // listener reads both counts again.
    m_totalFiles = count;
    Q_EMIT changed();
}

void VqICloudDownloadProgress::setDownloadedFiles(int count)
{
    m_downloadedFiles = count;
    Q_EMIT changed();
}

VqICloudDownloadViewController::VqICloudDownloadViewController(QObject *parent)
    : VqViewControllerBase(nullptr, parent)
{
    // One shot per start: pass() re-arms the timer at its end, so a slow round of status queries
    // never has a second one queued behind it.
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &VqICloudDownloadViewController::pass);
    didFinishInit();
}

void VqICloudDownloadViewController::startDownload(const QUrl &folder)
{
    m_running = true;
    vqLog().info(QStringLiteral("#icloud Scanning for files to download at ")
                 + folder.toLocalFile());
    // The whole list is needed here, hence no stop at the first hit. The scan compares lower-cased
    // folder names, so entries of excludedDirectories must be in lower case.
    const QList<QUrl> files = vqCollectFilesNeedingDownload(
        folder, false, [this] { return m_progress.isCancelled(); }, excludedDirectories);
    // No finish() here, as a cancelled run must not reach onComplete.
    if (m_progress.isCancelled())
        return;
    m_progress.setTotalFiles(int(files.size()));
    if (files.isEmpty()) {
        vqLog().info(QStringLiteral("#icloud No files need downloading"));
        // With nothing to fetch, onComplete runs before startDownload() returns, so the callbacks
        // must be set beforehand.
        finish();
        return;
    }
    vqLog().info(QStringLiteral("#icloud Found %1 files to download").arg(files.size()));
    const std::shared_ptr<platform::CloudProvider> cloud = platform::CloudProvider::shared();
    for (const QUrl &file : files) {
        // Caught per file, so that one refused request does not keep the remaining files from
        // being asked for.
        try {
            cloud->startDownloading(file);
        } catch (const std::exception &) {
            // The file stays pending and counts towards the time-out.
        }
    }
    vqLog().info(QStringLiteral("#icloud Started all downloads, waiting for completion"));
    m_pending = files;
    m_total = int(files.size());
    // The clock starts after the scan and the requests, so a long scan does not eat into the
    // time-out.
    m_started.start();
    // The first check is immediate. Files that are already current by now count at once, and the
    // run can even end inside this call.
    pass();
}

void VqICloudDownloadViewController::pass()
{
    if (!m_running || m_progress.isCancelled())
        return;
    // With the default waits, 300000 ms at 250 ms a turn, this allows roughly 1200 passes at most.
    if (m_started.elapsed() >= m_timeout.count()) {
        vqLog().warning(
            QStringLiteral("#icloud Timeout: %1 files still pending").arg(m_pending.size()));
        finish();
        return;
    }
    const std::shared_ptr<platform::CloudProvider> cloud = platform::CloudProvider::shared();
    const qsizetype before = m_pending.size();
    m_pending.removeIf([&](const QUrl &file) {
        const platform::CloudItemStatus item = cloud->downloadStatus(file);
        // An absent status does not equal current, so such a file stays pending until a later pass
        // or the time-out.
        return item.status == platform::CloudDownloadStatus::current;
    });
    if (m_pending.size() != before) {
        // Derived from what is left: with 12 files in total and 9 pending, the view shows 3.
        m_progress.setDownloadedFiles(m_total - int(m_pending.size()));
        vqLog().debug(QStringLiteral("#icloud Progress: %1/%2 files downloaded")
                          .arg(m_progress.downloadedFiles())
                          .arg(m_total));
    }
    if (m_pending.isEmpty()) {
        finish();
        return;
    }
    m_timer.start(m_poll);
}

void VqICloudDownloadViewController::finish()
{
    // Cleared before the callback, so that isRunning() is already false when onComplete asks. The
    // callback comes last, and no member is touched after it.
    m_running = false;
    vqLog().info(QStringLiteral("#icloud All downloads complete"));
    if (!m_progress.isCancelled() && onComplete)
        onComplete();
}

void VqICloudDownloadViewController::cancelDownload()
{
    // A second cancel ends here, so onCancel runs at most once.
    if (m_progress.isCancelled())
        return;
    vqLog().user(QStringLiteral("iCloud download cancelled by user"));
    vqLog().info(QStringLiteral("#icloud Download cancelled by user"));
    // The flag has no reset: once set, pass() and finish() do nothing more for the callbacks. It
    // emits no signal, so the view keeps its last state.
    m_progress.setCancelled();
    m_timer.stop();
    if (m_running) {
        m_running = false;
        vqLog().error(QStringLiteral("#icloud Download failed: cancelled"));
    }
    if (onCancel)
        onCancel();
}

QWidget *VqICloudDownloadViewController::loadView()
{
    auto *view = new QWidget;
    view->setAutoFillBackground(true);
    auto *column = vqOverlayColumn(view, 24, 40);
    column->addWidget(vqOverlaySymbol(OverlaySymbol::cloudDownload, 48,
                                      view->palette().color(QPalette::Highlight), view));
    column->addWidget(
        vqOverlayLabel(vqLocalized(QStringLiteral("icloud.download.title")), OverlayText::title));
    column->addWidget(vqOverlayParagraph(vqLocalized(QStringLiteral("icloud.download.message")),
                                         OverlayText::body, 300, view),
                      0, Qt::AlignHCenter);

    auto *state = new QWidget(view);
    auto *stateColumn = vqOverlayColumn(state, 8, 0);
    auto *spinner = new VqSpinner(38, state);
    auto *bar = new QProgressBar(state);
    bar->setObjectName(QStringLiteral("downloadBar"));
    bar->setFixedWidth(280);
    bar->setTextVisible(false);
    QLabel *caption = vqOverlayLabel(QString(), OverlayText::caption, true, state);
    caption->setObjectName(QStringLiteral("downloadText"));
    stateColumn->addWidget(spinner, 0, Qt::AlignHCenter);
    stateColumn->addWidget(bar, 0, Qt::AlignHCenter);
    stateColumn->addWidget(caption);
    column->addWidget(state);

    auto *cancel = new QPushButton(vqLocalized(QStringLiteral("icloud.download.cancel")), view);
    cancel->setObjectName(QStringLiteral("downloadCancel"));
    cancel->setShortcut(QKeySequence(Qt::Key_Escape));
    column->addWidget(cancel, 0, Qt::AlignHCenter);
    // The guarded pointer turns a click into nothing once the controller is gone.
    const QPointer<VqICloudDownloadViewController> self(this);
    connect(cancel, &QPushButton::clicked, this, [self] {
        if (self)
            self->cancelDownload();
    });

    const auto update = [this, spinner, bar, caption] {
        const int total = m_progress.totalFiles();
        // A total of 0 means the scan has not reported yet, so the spinner stands in for a bar
        // that would have no range. With 3 of 12 files the bar runs from 0 to 12 and stands at 3.
        const bool scanning = total < 1;
        spinner->setVisible(scanning);
        bar->setVisible(!scanning);
        if (scanning) {
            caption->setText(vqLocalized(QStringLiteral("icloud.download.scanning")));
            return;
        }
        bar->setRange(0, total);
        bar->setValue(m_progress.downloadedFiles());
        caption->setText(vqLocalized(QStringLiteral("icloud.download.progress"))
                             .arg(m_progress.downloadedFiles())
                             .arg(total));
    };
    // The view is the receiver, so the connection ends with it and the lambda's plain pointers to
    // its children are not used afterwards.
    connect(&m_progress, &VqICloudDownloadProgress::changed, view, update);
    // No signal has come yet for this view, so the first state is drawn by hand. It also picks up
    // counts set before the view was loaded.
    update();
    return view;
}
