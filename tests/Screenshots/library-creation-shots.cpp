// The library creation dialog in each of its modes, and with encryption on.
#include "Database/Create/Views/library-create-panel.h"
#include "Database/Create/Views/library-create-view.h"
#include "Database/Create/state-create.h"
#include "Libs/Extensions/localization.h"
#include "screenshot-registry.h"

#include <QLineEdit>

namespace {

// Builds the creation dialog for a given mode and registers one picture for each case worth
// showing. `creationPanel` sets up a shared state with common values, lets the caller's `fill`
// change it, and only then makes the view and panel around it. The registrations differ just in
// the mode they pass and in what `fill` sets, such as encryption or other tax rates.
std::unique_ptr<QWidget> creationPanel(StateCreateMode mode,
                                       const std::function<void(StateCreate &)> &fill = {})
{
    auto state = std::make_shared<StateCreate>();
    state->setMode(mode);
    state->setCurrency(QStringLiteral("EUR"));
    state->setTaxRates({{QStringLiteral("7"), {7}}, {QStringLiteral("19"), {19}}});
    // Runs after the common values, so a caller can replace them, and before the view is made, so
    // the view starts from the final state. An empty function is skipped, since calling it would
    // throw.
    if (fill)
        fill(*state);
    auto panel = std::make_unique<VqLibraryCreatePanel>(new VqLibraryCreateView(state));
    panel->setDirectory(QStringLiteral("/home/ada/Documents"));
    // The localized name gets the package extension appended, so the field shows a full file name.
    panel->setNameFieldStringValue(vqLocalized(QStringLiteral("Folvara Library"))
                                   + vqLibraryPackageExtension());
    // Only copies and sample libraries get their own title and prompt here; the other modes keep
    // what the panel already has.
    if (mode == StateCreateMode::duplicate) {
        panel->setWindowTitle(vqLocalized(QStringLiteral("save.copy.title")));
        panel->setPrompt(vqLocalized(QStringLiteral("save.copy.action")));
    } else if (mode == StateCreateMode::fake) {
        panel->setWindowTitle(vqLocalized(QStringLiteral("save.fake.title")));
        panel->setPrompt(vqLocalized(QStringLiteral("save.fake.action")));
    }
    return panel;
}

const screenshots::Registration createShot {{
    QStringLiteral("library-creation-new"),
    [] { return creationPanel(StateCreateMode::create); },
}};

const screenshots::Registration encryptedShot {{
    QStringLiteral("library-creation-new-encrypted-mismatch"),
    [] {
        // The confirmation lacks the last character of the password, "abcDE" against "abcDE1", so
        // the dialog is pictured with two entries that differ.
        return creationPanel(StateCreateMode::create, [](StateCreate &state) {
            state.setUseEncryption(true);
            state.setPassword(QStringLiteral("abcDE1"));
            state.setPasswordConfirm(QStringLiteral("abcDE"));
        });
    },
}};

const screenshots::Registration fakeShot {{
    QStringLiteral("library-creation-sample-data"),
    [] {
        return creationPanel(StateCreateMode::fake, [](StateCreate &state) {
            // Replaces the two common rates with six, among them the fractions 10.7 and 25.5.
            state.setTaxRates({{QStringLiteral("5"), {5}},
                               {QStringLiteral("7"), {7}},
                               {QStringLiteral("10.7"), {10.7}},
                               {QStringLiteral("19"), {19}},
                               {QStringLiteral("20"), {20}},
                               {QStringLiteral("25.5"), {25.5}}});
        });
    },
}};

const screenshots::Registration migrateShot {{
    QStringLiteral("library-creation-migrate"),
    [] { return creationPanel(StateCreateMode::migrate); },
}};

const screenshots::Registration copyShot {{
    QStringLiteral("library-creation-copy"),
    [] { return creationPanel(StateCreateMode::duplicate); },
}};

const screenshots::Registration strippedCopyShot {{
    QStringLiteral("library-creation-copy-stripped-encrypted"),
    [] {
        return creationPanel(StateCreateMode::duplicate, [](StateCreate &state) {
            state.setStripHistory(true);
            state.setUseEncryption(true);
            // Both entries are the same here, unlike in the mismatch picture, so this one shows
            // encryption with a matching password.
            state.setPassword(QStringLiteral("Correct-Horse-9"));
            state.setPasswordConfirm(QStringLiteral("Correct-Horse-9"));
        });
    },
}};

} // namespace
