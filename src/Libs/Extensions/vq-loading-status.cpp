#include "Libs/Extensions/vq-loading-status.h"

#include "Libs/Extensions/localization.h"
#include "Platform/QebKit/qeb-queue.h"

#include <QCoreApplication>
#include <QThread>
#include <chrono>

VqLoadingStatus &VqLoadingStatus::shared()
{
    // Never destroyed: counting may still run on a reading thread while the process ends.
    static VqLoadingStatus *const instance = new VqLoadingStatus;
    return *instance;
}

VqLoadingStatus::VqLoadingStatus() : m_message(vqLocalized(QStringLiteral("overlay.loading")))
{
    // Its signals are for the views, whichever thread counted first.
    if (QCoreApplication *app = QCoreApplication::instance(); app && thread() != app->thread())
        moveToThread(app->thread());
    m_lastUpdateTime.store(now());
}

double VqLoadingStatus::now() const
{
    if (m_clock)
        return m_clock();
    // Steady, not the wall clock: a clock set back would stop publishing until it caught up.
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void VqLoadingStatus::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

void VqLoadingStatus::setMessage(const QString &message)
{
    if (message == m_message)
        return;
    m_message = message;
    Q_EMIT messageChanged(m_message);
}

void VqLoadingStatus::incrementTransactionCount()
{
    m_transactionCount.fetch_add(1, std::memory_order_relaxed);
    const double time = now();
    double last = m_lastUpdateTime.load(std::memory_order_relaxed);
    if (time - last < updateInterval())
        return;
    // Only the thread that moves the time on publishes, should two ever count at once.
    if (!m_lastUpdateTime.compare_exchange_strong(last, time, std::memory_order_relaxed))
        return;
    platform::QebQueue::main([this] { updateMessage(); }, true);
}

void VqLoadingStatus::resetTransactionCount()
{
    m_transactionCount.store(0, std::memory_order_relaxed);
    m_lastUpdateTime.store(now(), std::memory_order_relaxed);
}

void VqLoadingStatus::updateMessage()
{
    setMessage(
        vqLocalizedFormat(QStringLiteral("overlay.loading.transactions"), {transactionCount()}));
}
