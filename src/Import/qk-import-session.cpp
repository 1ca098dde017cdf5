/*
 * Fixes a batch's uid, start time and modifier state at construction, so keys pressed later do not
 * change them.
 */
#include "Import/qk-import-session.h"

#include "Libs/Extensions/uid.h"
#include "Platform/Foundation/thread-mailbox.h"

#include <QGuiApplication>

namespace {

bool modifierHeld()
{
    // The cast gives null both for no application and for a non-GUI one, so one test covers both.
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app || !platform::isMainThread())
        return false;
    // Control stands where the other platform has Command.
    return QGuiApplication::keyboardModifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
}

} // namespace

QKImportSession::QKImportSession()
    : m_id(vqUUID()), m_date(QDateTime::currentDateTime()), m_isAltMode(modifierHeld())
{ }
