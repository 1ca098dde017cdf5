#pragma once

#include "Platform/Foundation/installed-service.h"

#include <QString>
#include <memory>

class QKFolvaraLibrary;

// Whatever works on a library: controllers, window controllers, tree controllers. Holders link
// to an adopter weakly and fall back to its library when they have none of their own.
class QKLibraryAware
{
public:
    virtual ~QKLibraryAware() = default;
    // None when no library is open (or the one given has closed).
    virtual std::shared_ptr<QKFolvaraLibrary> library() const = 0;
};

// The process-wide current library as the library document keeps it. The interface's
// building blocks sit below the library document, so it installs this at start-up; without
// it no library is current.
class CurrentLibrarySource
{
public:
    virtual ~CurrentLibrarySource() = default;
    virtual std::shared_ptr<QKFolvaraLibrary> currentLibrary() const = 0;
    // The library's text form for log lines.
    virtual QString describe(const QKFolvaraLibrary &library) const = 0;
};

platform::InstalledService<CurrentLibrarySource> &currentLibrarySource();

// The current library; none when none is open or no source is installed.
std::shared_ptr<QKFolvaraLibrary> vqCurrentLibrary();
// "<none>" for no library.
QString vqLibraryDescription(const QKFolvaraLibrary *library);
