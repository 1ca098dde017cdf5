#pragma once

#include <QString>

// The libraries (by workspace id) that this machine has met encrypted, kept in the user default
// "EncryptedWorkspaceIds". A library among them whose info file no longer holds its encryption
// record is refused rather than opened, so that nothing of it is ever written unencrypted. Safe
// on any thread.
void vqRememberEncryptedWorkspace(const QString &workspaceId);
bool vqIsKnownEncryptedWorkspace(const QString &workspaceId);
