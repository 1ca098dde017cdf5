/*
 * Puts the print kit's interface on the screen as widgets and draws PDF pages onto a printer. A
 * print job first gets a QPrinter laid out for its paper, then a confirmation from either the
 * installed hook or the print panel, and then goes through printPDFOnPrinter(), with the outcome
 * reported to the job's callback. The panels open without blocking and delete themselves on close,
 * so what their callbacks need is captured by value.
 */
#include "Export/Views/print-kit-widgets-interface.h"

#include "Export/print-kit-user-interface.h"
#include "Libs/Extensions/localization.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/PDF/pdf-document.h"

#include <QDialog>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPageSize>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Returning a reference to the local static lets setPrintPanelHook() assign to the same object
// that printPDF() reads. It is empty until a hook is set.
std::function<bool(QPrinter &)> &printPanelHook()
{
    static std::function<bool(QPrinter &)> hook;
    return hook;
}

class BusyWindow final : public PrintKitBusyWindow
{
public:
    explicit BusyWindow(std::function<void()> cancel) : m_window(new QDialog)
    {
        m_window->setWindowTitle(vqLocalized(QStringLiteral("printkit.busy.title")));
        m_window->setWindowFlag(Qt::WindowContextHelpButtonHint, false);
        auto *layout = new QVBoxLayout(m_window);
        layout->addWidget(new QLabel(vqLocalized(QStringLiteral("printkit.busy.message"))));
        m_indicator = new QProgressBar;
        m_indicator->setRange(0, 0); // indeterminate until pages are counted
        m_indicator->setTextVisible(false);
        layout->addWidget(m_indicator);
        auto *buttons = new QHBoxLayout;
        buttons->addStretch();
        auto *cancelButton = new QPushButton(vqLocalized(QStringLiteral("Cancel")));
        buttons->addWidget(cancelButton);
        layout->addLayout(buttons);
        m_window->setMinimumWidth(320);
        // A click just reports the wish to cancel; hiding or deleting the window is left to the
        // owner of this object.
        QObject::connect(cancelButton, &QPushButton::clicked, m_window,
                         [cancel = std::move(cancel)] { cancel(); });
    }
    ~BusyWindow() override { delete m_window; }

    void show() override
    {
        m_window->show();
        m_window->raise();
        m_window->activateWindow();
    }
    void orderOut() override
    {
        // The QPointer turns null if the dialog is destroyed elsewhere, and then there is nothing
        // to hide.
        if (m_window)
            m_window->hide();
    }
    void setProgress(int maximum, int value) override
    {
        // A maximum of 0 makes the bar indeterminate again. With maximum 8 and value 2 it stands
        // at a quarter.
        m_indicator->setRange(0, maximum);
        m_indicator->setValue(value);
    }

private:
    QPointer<QDialog> m_window;
    QProgressBar *m_indicator = nullptr;
};

// QPageSize is given the upright size and the orientation goes separately into the layout. A job
// of 842 × 595 points therefore becomes 595 × 842, and `landscape` alone decides whether the sheet
// lies on its side.
QPageLayout printerLayout(const PDFPrintJob &job)
{
    const QSizeF portrait = job.paperSize.width() > job.paperSize.height()
        ? job.paperSize.transposed()
        : job.paperSize;
    // Fuzzy matching lets a size that is off by a rounding error still count as the standard
    // paper. A job without a paper size gets A4.
    const QPageSize size = portrait.isEmpty()
        ? QPageSize(QPageSize::A4)
        : QPageSize(portrait, QPageSize::Point, QString(), QPageSize::FuzzyMatch);
    return QPageLayout(size, job.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0));
}

class PrintKitWidgetsInterface final : public PrintKitUserInterface
{
public:
    std::unique_ptr<PrintKitBusyWindow> makeBusyWindow(std::function<void()> cancel) override
    {
        return std::make_unique<BusyWindow>(std::move(cancel));
    }

    void printPDF(PDFPrintJob job) override
    {
        auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
        printer->setPageLayout(printerLayout(job));
        printer->setDocName(job.jobTitle);
        // Puts the painter's origin at the corner of the paper instead of the printable area,
        // which the drawing relies on when it measures with paperRect().
        printer->setFullPage(true);
        // The captured shared pointer keeps the printer alive while the panel, which holds a bare
        // pointer to it, is open. `done` gets false both when the user declines and when the
        // drawing fails.
        const auto print = [printer, job](bool confirmed) {
            bool printed = false;
            if (confirmed)
                printed = printPDFOnPrinter(*printer, job.pdf, job.scaleToFit);
            if (job.done)
                job.done(printed);
        };
        // With a hook the whole job runs synchronously and `done` is called before printPDF()
        // returns; with the panel it comes later.
        if (const auto &hook = printPanelHook()) {
            print(hook(*printer));
            return;
        }
        auto *panel = new QPrintDialog(printer.get(), qobject_cast<QWidget *>(job.window));
        panel->setAttribute(Qt::WA_DeleteOnClose);
        // Without a window there is nothing to be modal to, so the panel blocks the whole
        // application.
        panel->setWindowModality(job.window ? Qt::WindowModal : Qt::ApplicationModal);
        panel->setOption(QAbstractPrintDialog::PrintPageRange, true);
        panel->setOption(QAbstractPrintDialog::PrintShowPageSize, true);
        QObject::connect(panel, &QDialog::finished, panel,
                         [print](int result) { print(result == QDialog::Accepted); });
        panel->open();
    }

    void showSavePDFPanel(QObject *window, const QString &defaultName,
                          std::function<void(const std::optional<QUrl> &)> finished) override
    {
        auto *panel = new QFileDialog(qobject_cast<QWidget *>(window));
        panel->setAttribute(Qt::WA_DeleteOnClose);
        panel->setAcceptMode(QFileDialog::AcceptSave);
        panel->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
        panel->setNameFilter(QStringLiteral("PDF (*.pdf)"));
        panel->setDefaultSuffix(QStringLiteral("pdf"));
        // Saving over a file moves the old one to the trash first, so no extra question.
        panel->setOption(QFileDialog::DontConfirmOverwrite, true);
        panel->selectFile(defaultName);
        QObject::connect(panel, &QDialog::finished, panel, [panel, finished](int result) {
            const QList<QUrl> chosen = panel->selectedUrls();
            // Cancelling also calls back, with nullopt, so the caller can finish its own work in
            // either case.
            finished(result == QDialog::Accepted && !chosen.isEmpty()
                         ? std::optional<QUrl>(chosen.first())
                         : std::nullopt);
        });
        panel->open();
    }

    std::optional<QStringList> printerNames() const override
    {
        return QPrinterInfo::availablePrinterNames();
    }

    std::optional<QList<PrinterPaperInfo>> printerPapers(const QString &name) const override
    {
        const QPrinterInfo printer = QPrinterInfo::printerInfo(name);
        // An unknown printer gives nullopt, which differs from an empty list for a printer that
        // reports no sizes.
        if (printer.isNull())
            return std::nullopt;
        QList<PrinterPaperInfo> papers;
        for (const QPageSize &size : printer.supportedPageSizes())
            papers.append({size.key(), size.name(), size.size(QPageSize::Point)});
        return papers;
    }
};

} // namespace

void installPrintKitUserInterface()
{
    printKitUserInterface().set(std::make_shared<PrintKitWidgetsInterface>());
}

void setPrintPanelHook(std::function<bool(QPrinter &)> hook)
{
    printPanelHook() = std::move(hook);
}

bool printPDFOnPrinter(QPrinter &printer, const QByteArray &pdf, bool scaleToFit)
{
    const auto document = platform::PDFDocument::fromData(pdf);
    if (!document || document->pageCount() == 0)
        return false;
    QPainter painter;
    if (!painter.begin(&printer)) {
        vqLog().error(QStringLiteral("#printkit The printer cannot be painted on"));
        return false;
    }
    // PDF sizes are in points, 72 to the inch: at 600 dpi one point is 600 / 72 = 8.33 dots.
    const double dotsPerPoint = printer.resolution() / 72.0;
    for (int index = 0; index < document->pageCount(); ++index) {
        // begin() has already opened the first sheet, so a new one is asked for from the second
        // page on.
        if (index > 0)
            printer.newPage();
        const auto page = document->page(index);
        const QRectF box = page->bounds(platform::PDFDisplayBox::mediaBox);
        const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
        // A page of 842 × 595 on paper that is taller than wide gives true != false, so it is
        // turned. A square page counts as upright.
        const bool turn = (box.width() > box.height()) != (paper.width() > paper.height());
        const QSizeF upright = turn ? box.size().transposed() : box.size();
        double scale = dotsPerPoint;
        if (scaleToFit) {
            // The natural scale is among the candidates, so a page can shrink but not grow. At 72
            // dpi an A3 page of 842 × 1191 on A4 paper of 595 × 842 gets min(1, 0.707, 0.707),
            // while an A5 page keeps 1.
            scale = std::min(
                {scale, paper.width() / upright.width(), paper.height() / upright.height()});
        }
        // Rounded up so that a fraction of a pixel doesn't cut off the page's edge. The bitmap has
        // the page's own orientation; turning happens when it is painted.
        QImage bitmap(qCeil(box.width() * scale), qCeil(box.height() * scale),
                      QImage::Format_RGBA8888_Premultiplied);
        // A new QImage has uninitialised pixels, and page content need not cover the background.
        bitmap.fill(Qt::white);
        QTransform toBitmap;
        toBitmap.scale(scale, scale);
        // QTransform applies the later call to a point first: the box's corner moves to the origin
        // in points, then the result is scaled. A box starting at (10, 20) thus lands at (0, 0).
        toBitmap.translate(-box.x(), -box.y());
        try {
            page->drawContent(bitmap, toBitmap);
        } catch (const std::exception &) {
            vqLog().warning(QStringLiteral("#printkit A page could not be drawn for printing"));
            // The sheet has been started already, so the failed page stays blank and the following
            // ones keep their places.
            continue;
        }
        painter.save();
        if (turn) {
            // Turning by 90 degrees sends (x, y) to (-y, x), left of the paper. The shift by the
            // paper's width brings it back to (width - y, x).
            painter.translate(paper.width(), 0);
            painter.rotate(90);
        }
        painter.drawImage(QPointF(0, 0), bitmap);
        painter.restore();
    }
    painter.end();
    return true;
}
