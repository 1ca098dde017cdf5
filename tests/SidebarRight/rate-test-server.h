#pragma once

#include <QByteArray>
#include <QStringList>
#include <QThread>
#include <QUrl>

// A rate service on 127.0.0.1 for the tests, on a thread of its own so that a test may block
// in a request. Each GET is answered by the answer set for its "date" item (404 without one);
// a held answer waits until release().
class RateTestServer
{
public:
    struct Answer
    {
        int status = 200;
        QByteArray body;
        bool held = false;
    };

    RateTestServer();
    ~RateTestServer();

    // http://127.0.0.1:<port>
    QUrl baseUrl() const;
    void setAnswer(const QString &dayText, const Answer &answer);
    // The request targets (path and query) in the order they came.
    QStringList requests() const;
    // Sends the held answers.
    void release();

private:
    class Worker;

    QThread m_thread;
    Worker *m_worker = nullptr;
    quint16 m_port = 0;
};
