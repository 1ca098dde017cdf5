#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>

// The one loading status of the process: the text under the loading overlay's spinner, which
// the opening of a library sets at its steps, and the number of transactions read by the
// first sync, which the chain reading counts. Publishing the count is throttled to one
// main-thread update per updateInterval(), so counting costs one clock reading and one
// comparison per transaction.
//
// Threads: the counter and its time are atomics, written by the thread that reads
// transactions and reset by the opening on the main thread; message() and messageChanged
// belong to the main thread. The instance is made on first use, from any thread, and lives
// until the process ends.
class VqLoadingStatus : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString message READ message WRITE setMessage NOTIFY messageChanged)
public:
    // Seconds on a steady clock; tests install their own.
    using Clock = std::function<double()>;

    static VqLoadingStatus &shared();

    QString message() const { return m_message; }
    void setMessage(const QString &message);

    // Counts one transaction read; publishes the total when updateInterval() has passed since
    // the last publication (or reset). Any thread.
    void incrementTransactionCount();
    // Starts counting from zero, now: the first publication comes updateInterval() later.
    void resetTransactionCount();

    qint64 transactionCount() const { return m_transactionCount.load(std::memory_order_relaxed); }
    double lastUpdateTime() const { return m_lastUpdateTime.load(std::memory_order_relaxed); }
    static constexpr double updateInterval() { return 0.5; }

    // Sets the message to the transactions text with the current count. Main thread.
    void updateMessage();

    // For tests: the clock behind the throttle (an empty one restores the steady clock). Set
    // it while nothing counts.
    void setClock(Clock clock);

Q_SIGNALS:
    void messageChanged(const QString &message);

private:
    VqLoadingStatus();
    double now() const;

    QString m_message;
    std::atomic<qint64> m_transactionCount {0};
    std::atomic<double> m_lastUpdateTime {0};
    Clock m_clock;
};
