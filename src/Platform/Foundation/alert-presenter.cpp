#include "Platform/Foundation/alert-presenter.h"

#include <QMutex>

namespace platform {

namespace {
QMutex presenterLock;
std::shared_ptr<AlertPresenter> installedPresenter;
} // namespace

AlertPresenter *alertPresenter()
{
    QMutexLocker locker(&presenterLock);
    return installedPresenter.get();
}

void setAlertPresenter(std::shared_ptr<AlertPresenter> presenter)
{
    QMutexLocker locker(&presenterLock);
    installedPresenter = std::move(presenter);
}

} // namespace platform
