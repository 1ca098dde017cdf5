#include "Platform/Foundation/alert-presenter.h"

#include <QMutex>

namespace platform {

namespace {
QMutex presenterLock;
std::shared_ptr<AlertPresenter> installedPresenter;
} // namespace

std::shared_ptr<AlertPresenter> alertPresenter()
{
    QMutexLocker locker(&presenterLock);
    return installedPresenter;
}

void setAlertPresenter(std::shared_ptr<AlertPresenter> presenter)
{
    {
        QMutexLocker locker(&presenterLock);
        installedPresenter.swap(presenter);
    }
    // The one replaced, when this was its last owner, ends here, outside the lock.
}

} // namespace platform
