#pragma once

#include <QString>
#include <memory>

class SettingsSchema;

// The states of an open library.
enum class LibraryState { opening = 0, ready = 1, closing = 2, closed = 3 };

// What the script interfaces read of a library: its currency, its state and its settings
// record. The library document implements it; tests use a small stand-in. Any thread may ask.
class QKFolvaraLibrary
{
public:
    virtual ~QKFolvaraLibrary() = default;

    virtual QString currency() const = 0;
    virtual LibraryState state() const = 0;
    // The settings record, in whatever state the library is.
    virtual std::shared_ptr<SettingsSchema> settingsShare() const = 0;

    // The settings record while the library is ready; none while it opens or closes, when the
    // record may be half read or already released.
    std::shared_ptr<SettingsSchema> safeSettingsShare() const
    {
        return state() == LibraryState::ready ? settingsShare() : nullptr;
    }
};
