// 100,000 user-log messages logged from 8 threads through the log hub, handed to the main
// thread, kept by a library's log store and shown in its log tab with the error filter on,
// against the same texts appended one by one to a plain QStringListModel in a list view.
// Goal: at most three times the plain model's time.
#include "Libs/LoggingCommon/log-hub.h"
#include "Libs/LoggingCommon/user-log-store.h"
#include "Settings/Library/Views/log-settings-view.h"
#include "Settings/Library/user-log-list-model.h"
#include "support/bench-home.h"
#include "support/offscreen-platform.h"
#include "support/ratio.h"

#include <QApplication>
#include <QListView>
#include <QStringListModel>
#include <QThread>

namespace {

constexpr int threadCount = 8;
constexpr int messagesPerThread = 12'500;
constexpr int messageCount = threadCount * messagesPerThread;

// Each text differs from the one before, so none is dropped as a repeat.
QString messageText(int thread, int n)
{
    return QStringLiteral("Import %1.%2: the document \"Invoice %2.pdf\" was read")
        .arg(thread)
        .arg(n);
}

VqLogLevel levelOf(int n)
{
    static const VqLogLevel levels[]
        = {VqLogLevel_user, VqLogLevel_user, VqLogLevel_userWarn, VqLogLevel_error};
    return levels[n % 4];
}

void storeAndTab(benchmark::State &state)
{
    for (auto _ : state) {
        auto store = std::make_shared<UserLogStore>();
        auto handler = std::make_shared<UserLogHandler>(store);
        LogSettingsView tab(nullptr, store);
        tab.setSelectedFilter(UserLogFilter::errorOnly);
        tab.resize(900, 600);
        tab.show();
        QCoreApplication::processEvents();
        VqLogHub::shared().addHandler(handler);

        std::vector<std::unique_ptr<QThread>> threads;
        for (int t = 0; t < threadCount; ++t) {
            threads.emplace_back(QThread::create([t] {
                for (int n = 0; n < messagesPerThread; ++n)
                    VqLogHub::shared().log(levelOf(n), __FILE__, __func__, __LINE__, std::nullopt,
                                           messageText(t, n), {});
            }));
            threads.back()->start();
        }
        while (store->entries().size() < messageCount)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        for (auto &thread : threads)
            thread->wait();
        // Until the list has laid out what it shows.
        QCoreApplication::processEvents();
        VqLogHub::shared().removeHandler(handler.get());
        if (tab.model()->rowCount() != messageCount / 4)
            state.SkipWithError("the tab does not show every error");
    }
}
BENCHMARK(storeAndTab)->Iterations(3)->Unit(benchmark::kMillisecond);

void plainModel(benchmark::State &state)
{
    QStringList texts;
    for (int t = 0; t < threadCount; ++t)
        for (int n = 0; n < messagesPerThread; ++n)
            texts.append(messageText(t, n));
    for (auto _ : state) {
        QStringListModel model;
        QListView view;
        view.setModel(&model);
        view.resize(900, 600);
        view.show();
        QCoreApplication::processEvents();
        for (const QString &text : std::as_const(texts)) {
            const int row = model.rowCount();
            model.insertRows(row, 1);
            model.setData(model.index(row), text);
        }
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(plainModel)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    bench::useOffscreenPlatformByDefault();
    const bench::BenchHome home;
    QApplication application(argc, argv);
    return bench::runWithGoals(
        argc, argv, {{"user-log", "storeAndTab/iterations:3", "plainModel/iterations:3", "<=", 3}});
}
