#pragma once

#include <QString>
#include <QVariant>

// The value at a key path of an object that a template is expanded for, as key-value coding
// reads it: a dictionary (QVariantMap) answers nothing for a key it lacks; a record
// (platform::ManagedObjectPtr) answers its attributes and computed keys and throws for any
// other key (StoreError::unknownAttribute); no object answers nothing. A path "a.b" reads "b"
// of the value at "a". Any other kind of object throws VqThrowException: it has no keys.
QVariant qkValueForKeyPath(const QVariant &object, const QString &keyPath);
