#pragma once

// The library chooser window (the first-launch window that lists the recent libraries and
// offers to create or open one), as the library controller drives it. The application
// delegate implements it over its window; tests install a recorder. Main thread.
class QKLibraryChooser
{
public:
    virtual ~QKLibraryChooser() = default;

    // Brings the chooser to the front and makes it key.
    virtual void openChooser() = 0;
    // Orders it out; nothing when it is not shown.
    virtual void closeChooser() = 0;
};
