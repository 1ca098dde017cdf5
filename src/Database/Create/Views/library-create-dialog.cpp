/*
 * Carries one creation request at a time from show() through a panel to panelFinished(). show()
 * clears the earlier request and sets up a new state, from which showPanel() builds the form, the
 * validator and the panel. When the storage type changes, the panel's geometry, folder and name
 * are saved, the panel is dismissed and another is built a turn of the event loop later.
 * panelFinished() copies what it still needs and resets the request before it touches the disk or
 * calls the completion, so a completion can start the next request.
 */
#include "Database/Create/Views/library-create-dialog.h"

#include "Database/Create/Views/library-create-panel.h"
#include "Database/Create/Views/library-create-view.h"
#include "Libs/Extensions/alerts.h"
#include "Libs/Extensions/localization.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Files/trash.h"
#include "Platform/Foundation/user-defaults.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTimer>

namespace {

QString defaultFolder()
{
    const bool debug = platform::UserDefaults::standard().boolValue(QStringLiteral("Debug"));
    const QString folder = QStandardPaths::writableLocation(
        debug ? QStandardPaths::DownloadLocation : QStandardPaths::DocumentsLocation);
    // A desktop without a Documents (or Downloads) folder offers the home folder, not a place
    // that the first Create refuses.
    return folder.isEmpty() || !QFileInfo(folder).isDir()
        ? QStandardPaths::writableLocation(QStandardPaths::HomeLocation)
        : folder;
}

// The map iterates in key order: keys "a" and "b" with rates 19 and 7 give "[a: 19, b: 7]", and an
// empty map gives "[]".
QString taxRatesText(const std::map<QString, VqTaxRate> &rates)
{
    QStringList entries;
    for (const auto &[key, rate] : rates)
        entries.append(key + QStringLiteral(": ") + QString::number(rate.rate));
    return QLatin1Char('[') + entries.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace

std::optional<QString> VqLibraryCreatePanelDelegate::validateUrl(const QUrl &) const
{
    const std::shared_ptr<StateCreate> current = state.lock();
    if (!current || current->isPasswordValid())
        return std::nullopt;
    return vqLocalized(QStringLiteral("s.passwordMismatch"));
}

VqLibraryCreateDialog &VqLibraryCreateDialog::shared()
{
    // On the heap, so that no static destructor runs for a QObject after the application object
    // has gone.
    static VqLibraryCreateDialog *dialog = new VqLibraryCreateDialog;
    return *dialog;
}

VqLibraryCreatePanel *VqLibraryCreateDialog::currentPanel() const
{
    return m_currentPanel;
}

VqLibraryCreateView *VqLibraryCreateDialog::currentForm() const
{
    // Searches all descendants, because the panel puts the form inside a scroll area. Null while
    // no panel is up, as between the two panels of a switch.
    return m_currentPanel ? m_currentPanel->findChild<VqLibraryCreateView *>() : nullptr;
}

void VqLibraryCreateDialog::show(StateCreateMode mode, bool isPackage,
                                 const std::optional<QString> &title,
                                 const std::optional<QString> &prompt,
                                 const std::optional<QString> &initialName, Completion completion)
{
    if (m_currentPanel && m_currentPanel->isVisible())
        dismissPanel();
    reset();
    ++m_request;
    m_state = std::make_shared<StateCreate>();
    m_state->setIsPackage(isPackage);
    m_state->setMode(mode);
    m_title = title;
    m_prompt = prompt;
    m_completion = std::move(completion);
    // The proposed name takes the place of a saved one, so showPanel() treats it like a name kept
    // across a switch.
    if (initialName)
        m_savedNameFieldString = *initialName;
    // Connected after the values above are set: only the user's later switches replace the
    // panel.
    m_cancellable = connect(m_state.get(), &StateCreate::isPackageChanged, this,
                            &VqLibraryCreateDialog::switchStorageType);
    showPanel();
}

void VqLibraryCreateDialog::showPanel()
{
    // Neither object gets a parent here: the panel takes over the form, and the panel is deleted
    // when it closes or is dismissed.
    auto *form = new VqLibraryCreateView(m_state);
    auto *panel = new VqLibraryCreatePanel(form);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    m_panelDelegate = std::make_shared<VqLibraryCreatePanelDelegate>(m_state);
    panel->setValidator(
        [delegate = m_panelDelegate](const QUrl &url) { return delegate->validateUrl(url); });
    // A first panel has no saved folder and gets the default; after a switch it is the folder from
    // the panel before.
    panel->setDirectory(m_savedDirectoryURL.value_or(defaultFolder()));
    panel->setAllowsPackage(m_state->isPackage());
    if (m_prompt)
        panel->setPrompt(*m_prompt);
    if (m_title)
        panel->setWindowTitle(*m_title);

    const QString extension = vqLibraryPackageExtension();
    QString name;
    // The panel shows a package's extension, as a save panel for that type does.
    if (!m_savedNameFieldString)
        name = m_state->isPackage() ? vqLocalized(QStringLiteral("Folvara Library")) + extension
                                    : vqLocalized(QStringLiteral("Folvara Library Folder"));
    else if (m_state->isPackage())
        name = m_savedNameFieldString->endsWith(extension) ? *m_savedNameFieldString
                                                           : *m_savedNameFieldString + extension;
    else
        name = QString(*m_savedNameFieldString).remove(extension);
    panel->setNameFieldStringValue(name);

    m_currentPanel = panel;
    if (m_savedFrame)
        panel->setGeometry(*m_savedFrame);
    connect(panel, &QDialog::finished, this, &VqLibraryCreateDialog::panelFinished);
    panel->show();
    panel->raise();
    panel->activateWindow();
    panel->nameField()->setFocus();
    // As a save panel does: typing replaces the name and keeps the package extension.
    const int nameLength
        = name.endsWith(extension) ? int(name.size() - extension.size()) : int(name.size());
    panel->nameField()->setSelection(0, nameLength);
}

void VqLibraryCreateDialog::switchStorageType()
{
    // Read before dismissPanel() clears m_currentPanel; the next showPanel() puts all three values
    // back.
    if (m_currentPanel) {
        m_savedFrame = m_currentPanel->geometry();
        m_savedDirectoryURL = m_currentPanel->directory();
        m_savedNameFieldString = m_currentPanel->nameFieldStringValue();
    } else {
        m_savedFrame.reset();
        m_savedDirectoryURL.reset();
        m_savedNameFieldString.reset();
    }
    dismissPanel();
    // The form that asked for the switch belongs to the closing panel: the new one is made
    // once the event that switched has been handled.
    QTimer::singleShot(0, this, [this, request = m_request] {
        // A switch queued during request 3 does nothing once show() has raised the number to 4.
        // reset() leaves the number alone, so the test of m_state catches a request that ended
        // with no successor.
        if (request == m_request && m_state)
            showPanel();
    });
}

void VqLibraryCreateDialog::dismissPanel()
{
    if (!m_currentPanel)
        return;
    VqLibraryCreatePanel *panel = m_currentPanel;
    // Pointer and connections go before the panel is hidden, so panelFinished() cannot run for it.
    // Deletion is deferred because the call can come from a signal of the panel's own form.
    m_currentPanel = nullptr;
    QObject::disconnect(panel, nullptr, this, nullptr);
    panel->hide();
    panel->deleteLater();
}

void VqLibraryCreateDialog::panelFinished(int result)
{
    VqLibraryCreatePanel *panel = m_currentPanel;
    if (!panel || !m_state)
        return;
    // The state goes on to the completion; a later change of its package setting must not bring up
    // another panel.
    disconnect(m_cancellable);
    // Copies, because reset() clears both members before the completion is called.
    const std::shared_ptr<StateCreate> state = m_state;
    const Completion completion = m_completion;
    vqLog().info(QStringLiteral("#create Currency ") + state->currency());
    vqLog().info(QStringLiteral("#create Tax rates ") + taxRatesText(state->taxRates()));
    vqLog().info(QStringLiteral("#create isPackage ")
                 + (state->isPackage() ? QStringLiteral("true") : QStringLiteral("false")));
    const QUrl url = panel->url();
    // With the pointer cleared, reset() finds no panel to dismiss; this one has already finished.
    m_currentPanel = nullptr;
    panel->deleteLater();
    reset();
    // A cancelled request ends here, already reset and without a call to its completion.
    if (result != QDialog::Accepted || url.isEmpty())
        return;
    // exists() follows links and is false for one whose target is gone, so a dangling link is
    // looked for separately; it occupies the location too.
    const QString path = url.toLocalFile();
    if (url.isLocalFile() && (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        && !platform::moveToTrash(path)) {
        vqLog().warning(QStringLiteral("Error creating library at url=") + url.toString()
                        + QStringLiteral(": the item there could not be moved to the trash"));
        vqShowErrorAlert(vqLocalizedFormat(QStringLiteral("s.trashFailed"), {path}));
        // The completion is dropped, since it may count on a free location. The request is already
        // over, so the user has to start again.
        return;
    }
    if (completion)
        completion(url, state);
}

void VqLibraryCreateDialog::reset()
{
    disconnect(m_cancellable);
    m_cancellable = {};
    if (m_currentPanel)
        dismissPanel();
    m_savedFrame.reset();
    m_savedDirectoryURL.reset();
    m_savedNameFieldString.reset();
    m_panelDelegate.reset();
    m_state.reset();
    m_completion = {};
    m_title.reset();
    m_prompt.reset();
}
