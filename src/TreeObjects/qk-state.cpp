#include "TreeObjects/qk-state.h"

#include "Library/qk-folvara-library.h"

QString QKState::description() const
{
    return QStringLiteral("<Folvara.QKState: currentTreeObject=%1>")
        .arg(currentTreeObject ? currentTreeObject->description() : QStringLiteral("nil"));
}

bool QKState::isEqual(const QKState &other) const
{
    if (!currentTreeObject || !other.currentTreeObject)
        return !currentTreeObject && !other.currentTreeObject;
    return currentTreeObject->isEqual(*other.currentTreeObject);
}

// The library cannot make its state itself: the state's node type lives in a layer above it.
QKState &QKFolvaraLibrary::state() const
{
    if (!m_state)
        m_state = std::make_shared<QKState>();
    return *m_state;
}
