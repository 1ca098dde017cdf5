#pragma once

#include "ShareExtension/share-item-provider.h"

#include <QList>
#include <QObject>
#include <functional>

// One share request: its input items and its end. The request ends exactly once, completed or
// cancelled; `ended` then reports the program's exit status: 0 handed over, 1 cancelled, 2 the
// hand-over failed (the user was told). Main thread.
class ShareExtensionContext : public QObject
{
    Q_OBJECT

public:
    enum class Outcome { handedOver = 0, cancelled = 1, failed = 2 };
    // The user-cancelled code of the platform's error domain.
    static constexpr int userCancelledErrorCode = 3072;

    explicit ShareExtensionContext(QList<ShareExtensionItem> inputItems, QObject *parent = nullptr);

    const QList<ShareExtensionItem> &inputItems() const { return m_inputItems; }
    bool hasEnded() const { return m_ended; }

    // Completes the request with no items; the handler hears whether it came too late.
    void completeRequest(Outcome outcome, const std::function<void(bool expired)> &handler);
    void cancelRequest(int errorCode);

Q_SIGNALS:
    void ended(int exitStatus);

private:
    QList<ShareExtensionItem> m_inputItems;
    bool m_ended = false;
};
