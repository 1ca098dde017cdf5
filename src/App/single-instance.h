#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;

// One running application per user. The first start listens on a local socket in the user's
// runtime folder; a later start hands its arguments and working folder to it and ends, also
// when the running one is too busy to answer at once. A socket that nobody answers on (left
// behind by a crashed run) is taken over; a live one never is.
//
// The hand-over is one line of JSON: {"args": [...], "cwd": "..."}. Main thread.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    // The socket path for this user; `name` tells test runs apart.
    explicit SingleInstance(const QString &name = QStringLiteral("folvara"),
                            QObject *parent = nullptr);
    ~SingleInstance() override;

    // Hands the arguments to a running instance: true when one listens and has them (it may
    // not have answered yet), false when none listens.
    bool handOver(const QStringList &arguments, const QString &workingFolder, int timeoutMs = 2000);
    // Starts listening; false when the socket cannot be made or another instance listens on it.
    bool listen();
    QString socketPath() const { return m_path; }

Q_SIGNALS:
    void argumentsReceived(const QStringList &arguments, const QString &workingFolder);

private:
    void readConnection();
    // Whether an instance accepts connections on the socket.
    bool isAnswered() const;

    QString m_path;
    QLocalServer *m_server = nullptr;
};
