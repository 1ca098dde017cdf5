#pragma once

#include <QString>
#include <memory>
#include <optional>

class SettingsSchema;

// The life-cycle states of an open library, in their order.
enum class LibraryState { initializing = 0, ready = 1, closing = 2, closed = 3 };

// "initializing", "ready", "closing" or "closed".
QString libraryStateDescription(LibraryState state);
// The state of a raw value 0 to 3; nothing for any other value.
std::optional<LibraryState> libraryStateFromRawValue(int raw);

// What the script interfaces read of a library: its currency, its state and its settings
// record. The library document implements it; tests use a small stand-in. Any thread may ask.
class QKScriptLibrary
{
public:
    virtual ~QKScriptLibrary() = default;

    virtual QString currency() const = 0;
    virtual LibraryState libraryState() const = 0;
    // The settings record, in whatever state the library is.
    virtual std::shared_ptr<SettingsSchema> settingsShare() const = 0;

    // The settings record while the library is ready; none while it opens or closes, when the
    // record may be half read or already released.
    std::shared_ptr<SettingsSchema> safeSettingsShare() const
    {
        return libraryState() == LibraryState::ready ? settingsShare() : nullptr;
    }
};
