#pragma once

#include "Export/print-kit-user-interface.h"
#include "Export/sf-print-document-section.h"
#include "Export/sf-print-document.h"
#include "Export/sf-print-row-view.h"
#include "Libs/Extensions/main-thread.h"
#include "support/service-override.h"

#include <QCoreApplication>
#include <QStringList>
#include <mutex>

namespace printtest {

// A packaged font, so that measures do not depend on the machine's fonts.
inline QFont pinnedFont(double points = 8)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(points);
    return font;
}

// What the kit asked of the interface, in order: "show", "orderOut", "progress m/v",
// "print", "save panel".
class RecordingPrintInterface final : public PrintKitUserInterface
{
public:
    class Window final : public PrintKitBusyWindow
    {
    public:
        Window(RecordingPrintInterface &owner, std::function<void()> cancel)
            : owner(owner), cancel(std::move(cancel))
        { }
        void show() override { owner.note(QStringLiteral("show")); }
        void orderOut() override { owner.note(QStringLiteral("orderOut")); }
        void setProgress(int maximum, int value) override
        {
            owner.note(QStringLiteral("progress %1/%2").arg(value).arg(maximum));
            if (owner.onProgress)
                owner.onProgress(*this);
        }
        RecordingPrintInterface &owner;
        std::function<void()> cancel;
    };

    std::unique_ptr<PrintKitBusyWindow> makeBusyWindow(std::function<void()> cancel) override
    {
        note(QStringLiteral("make"));
        return std::make_unique<Window>(*this, std::move(cancel));
    }
    void printPDF(PDFPrintJob job) override
    {
        note(QStringLiteral("print"));
        jobs.append(job);
        if (job.done)
            job.done(true);
    }
    void showSavePDFPanel(QObject *, const QString &defaultName,
                          std::function<void(const std::optional<QUrl> &)> finished) override
    {
        note(QStringLiteral("save panel"));
        panelNames.append(defaultName);
        finished(panelAnswer);
    }

    void note(const QString &event)
    {
        std::lock_guard locker(lock);
        events.append(event);
    }
    QStringList recorded()
    {
        std::lock_guard locker(lock);
        return events;
    }

    std::mutex lock;
    QStringList events;
    QList<PDFPrintJob> jobs;
    QStringList panelNames;
    std::optional<QUrl> panelAnswer;
    std::function<void(Window &)> onProgress;
};

// Installs a recorder for one test.
struct RecordingInstall
{
    std::shared_ptr<RecordingPrintInterface> ui = std::make_shared<RecordingPrintInterface>();
    testsupport::ServiceOverride<PrintKitUserInterface> install {printKitUserInterface(), ui};
};

// Waits, serving the main thread, until the document is rendered.
inline bool renderAll(SFPrintDocument &document)
{
    document.documentView();
    return vqWaitWithEventLoop([&] { return document.completed(); }, std::chrono::seconds(20));
}

inline bool waitForOperations(SFPrintDocument &document)
{
    if (!vqWaitWithEventLoop([&] { return document.operationCount() == 0; },
                             std::chrono::seconds(20)))
        return false;
    // An operation hands its print job to the main thread before it ends, without waiting:
    // the hand-over is posted by then and runs here.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return true;
}

} // namespace printtest
