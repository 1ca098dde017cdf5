#include "Web/Vue/History/qk-history-web-view-controller.h"

QKHistoryWebViewController::QKHistoryWebViewController(std::shared_ptr<QKFolvaraLibrary> library,
                                                       QObject *parent)
    : VqViewController(std::move(library), parent)
{
    didFinishInit();
}
