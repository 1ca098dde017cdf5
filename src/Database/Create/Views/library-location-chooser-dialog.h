#pragma once

#include "Database/Create/library-location-chooser.h"

// The creation dialog behind the location requests of copies and sample libraries; the shell
// installs it as libraryLocationChooser().
class VqLibraryLocationChooserDialog : public LibraryLocationChooser
{
public:
    void chooseLocation(StateCreateMode mode, bool isPackage, const QString &title,
                        const QString &prompt, const std::optional<QString> &initialName,
                        Completion completion) override;
};
