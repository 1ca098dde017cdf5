#pragma once

#include "Database/Create/state-create.h"
#include "Platform/Foundation/installed-service.h"

#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

// The creation dialog as the requests below the widgets see it (copies, sample libraries):
// folvara_ui installs it at start-up, tests a recorder. Main thread.
class LibraryLocationChooser
{
public:
    using Completion = std::function<void(const QUrl &url, std::shared_ptr<StateCreate> state)>;
    virtual ~LibraryLocationChooser() = default;

    // Asks for a location in the mode's form; the completion runs at most once, with a free
    // place the user confirmed and the request's state.
    virtual void chooseLocation(StateCreateMode mode, bool isPackage, const QString &title,
                                const QString &prompt, const std::optional<QString> &initialName,
                                Completion completion)
        = 0;
};

// Without an installed chooser no request is made.
platform::InstalledService<LibraryLocationChooser> &libraryLocationChooser();
