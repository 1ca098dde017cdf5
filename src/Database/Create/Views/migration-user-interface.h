#pragma once

#include "Database/Create/migration-request.h"

// The migration offer's alert and the creation dialog in its migrate mode; the shell installs
// it as migrationUserInterface().
class VqMigrationUserInterface : public MigrationUserInterface
{
public:
    bool confirm(const QString &message, const QString &informativeText,
                 const QString &confirmButton, const QString &cancelButton) override;
    void chooseNewLocation(const QString &title, const QString &prompt, const QString &initialName,
                           Completion completion) override;
};
