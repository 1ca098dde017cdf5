#pragma once

#include "Library/library-test-support.h"

#include <functional>
#include <memory>
#include <optional>

namespace screenshots {

// Runs `close` when the application quits (aboutToQuit, or closeShotLibraries() where the
// program ends without an event loop of its own), while the application is whole; later ones
// first. A library must close there, as the program closes its libraries: once the application
// is being destroyed, closing waits on an event loop whose objects are going, and crashes.
void closeBeforeApplicationEnds(std::function<void()> close);
// Runs the pending closes now; the program calls it before it returns from main.
void closeShotLibraries();

struct NoSample
{
};

// A fresh library, opened once as the application opens it, for the shots of one area, with
// the records and controllers the area builds from it (its sample). Keep one in a function's
// static. The sample goes first, then the library closes, in the application's last clean-up.
template<class Sample = NoSample>
class ShotLibrary
{
public:
    // Builds the sample in the open library; not called when the library does not open, which
    // leaves library() null and the sample as it is default-made.
    using Fill
        = std::function<void(const std::shared_ptr<QKFolvaraLibrary> &library, Sample &sample)>;

    explicit ShotLibrary(const Fill &fill = {})
        : m_shell(std::make_unique<libtest::Shell>()), m_sample(std::in_place)
    {
        closeBeforeApplicationEnds([this] {
            m_sample.reset();
            m_library.reset();
            m_shell.reset();
        });
        m_library = m_shell->openReady(libtest::makeLibraryFolder());
        if (m_library && fill)
            fill(m_library, *m_sample);
    }
    ShotLibrary(const ShotLibrary &) = delete;
    ShotLibrary &operator=(const ShotLibrary &) = delete;

    const std::shared_ptr<QKFolvaraLibrary> &library() const { return m_library; }
    Sample &sample() { return *m_sample; }

private:
    std::unique_ptr<libtest::Shell> m_shell;
    std::shared_ptr<QKFolvaraLibrary> m_library;
    // Optional so that closing ends it, its members in reverse order, before the library.
    std::optional<Sample> m_sample;
};

} // namespace screenshots
