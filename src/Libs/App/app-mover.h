#pragma once

// Moving the application into an Applications folder. A program installed by the package
// manager already lives where it belongs and is never moved, so the offer is never made.
class AppMover
{
public:
    // Does nothing and returns at once.
    static void moveIfNecessary() { }
};
