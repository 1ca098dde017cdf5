#include "Import/qk-import-session.h"

#include "Libs/Extensions/uid.h"

#include <QGuiApplication>
#include <QThread>

namespace {

bool modifierHeld()
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread())
        return false;
    // Control stands where the other platform has Command.
    return QGuiApplication::keyboardModifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
}

} // namespace

QKImportSession::QKImportSession()
    : m_id(vqUUID()), m_date(QDateTime::currentDateTime()), m_isAltMode(modifierHeld())
{ }
