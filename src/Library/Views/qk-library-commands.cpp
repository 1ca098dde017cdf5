/*
 * Carries out the commands that import, paste, create an entry, empty the trash, add a search
 * term, save copies or open help, after asking the user where an answer is needed.
 * performCommand() locks the weakly held library once and picks the branch. The import menu and
 * the trash question finish within that call, while the import panel opens without blocking and
 * does its work in a handler that locks the library again. Library and window may both go away
 * first, so each step checks for them.
 */
#include "Library/Views/qk-library-commands.h"

#include "Database/Pasteboard/pasteboard-helper.h"
#include "Import/qk-import.h"
#include "Library/Views/qk-folvara-window.h"
#include "Library/qk-folvara-library.h"
#include "Library/qk-library-actions.h"
#include "Libs/Extensions/localization.h"
#include "Libs/Extensions/url-open.h"
#include "Libs/UI/Views/ui-localize.h"
#include "Libs/UI/Views/view-helpers.h"
#include "Platform/Foundation/alert-presenter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

namespace {

const QString doImport = QStringLiteral("doImport:");
const QString doImportMenu = QStringLiteral("doImportMenu:");
const QString doNewEntry = QStringLiteral("doNewEntry:");
const QString doTrashDeletePermanentlyAll = QStringLiteral("doTrashDeletePermanentlyAll:");
const QString doAddSearchTerm = QStringLiteral("doAddSearchTerm:");
const QString doSearch = QStringLiteral("doSearch:");
const QString doSearchHelp = QStringLiteral("doSearchHelp:");
const QString doOpenImportHelpPage = QStringLiteral("doOpenImportHelpPage:");
const QString handleDocumentsCount = QStringLiteral("handleDocumentsCount:");
const QString doSaveCopyTo = QStringLiteral("doSaveCopyTo:");
const QString doSaveCopyToFolder = QStringLiteral("doSaveCopyToFolder:");
const QString pasteCommand = QStringLiteral("paste:");

// The QPointer turns null when the panel is destroyed, so current() never returns a dangling
// pointer; a newer panel simply replaces the older one.
QPointer<QKImportPanel> &currentPanel()
{
    static QPointer<QKImportPanel> panel;
    return panel;
}

} // namespace

QKImportPanel::QKImportPanel(QWidget *parent) : QFileDialog(parent)
{
    setOption(QFileDialog::DontUseNativeDialog, true);
    setFileMode(QFileDialog::ExistingFiles);
    setAcceptMode(QFileDialog::AcceptOpen);
    setLabelText(QFileDialog::Accept, vqLocalized(QStringLiteral("Import")));
    setDirectory(QDir::homePath());
    setNameFilters({vqLocalized(QStringLiteral("import.panel.filter"), QStringLiteral("Documents"))
                        + QStringLiteral(" (*.pdf *.png *.jpg *.jpeg *.tif *.tiff *.heic *.gif "
                                         "*.bmp *.webp *.html *.htm *.xml *.eml *.emlx)"),
                    vqLocalized(QStringLiteral("import.panel.all"), QStringLiteral("All files"))
                        + QStringLiteral(" (*)")});
    currentPanel() = this;
}

QKImportPanel *QKImportPanel::current()
{
    return currentPanel();
}

void QKImportPanel::accept()
{
    // A chosen folder is the import's to expand: taken whole instead of being entered.
    const QStringList chosen = selectedFiles();
    // Stored at each press of the button, before the base class decides whether to close. If the
    // panel stays open, the next press overwrites the list.
    m_chosen = chosen;
    // std::all_of is true for an empty list, so without the isEmpty() test a press with nothing
    // selected would close the panel as accepted. For folders alone QDialog::accept() is called
    // directly, because QFileDialog::accept() would change into the folder and keep the panel
    // open.
    if (!chosen.isEmpty() && std::all_of(chosen.begin(), chosen.end(), [](const QString &path) {
            return QFileInfo(path).isDir();
        })) {
        QDialog::accept();
        return;
    }
    QFileDialog::accept();
}

QKLibraryCommands::QKLibraryCommands(std::weak_ptr<QKFolvaraLibrary> library,
                                     QKFolvaraWindow *window, QObject *parent)
    : QObject(parent), m_library(std::move(library)), m_window(window)
{ }

const QStringList &QKLibraryCommands::commands()
{
    // handlesCommand() claims exactly these names. A new command needs an entry here as well as a
    // branch in performCommand(), or it is never claimed.
    static const QStringList all {doImport,
                                  doImportMenu,
                                  doNewEntry,
                                  doTrashDeletePermanentlyAll,
                                  doAddSearchTerm,
                                  doSearch,
                                  doSearchHelp,
                                  doOpenImportHelpPage,
                                  handleDocumentsCount,
                                  doSaveCopyTo,
                                  doSaveCopyToFolder,
                                  pasteCommand};
    return all;
}

bool QKLibraryCommands::handlesCommand(const QString &command) const
{
    return commands().contains(command);
}

bool QKLibraryCommands::validateCommand(const QString &command, QAction *) const
{
    const std::shared_ptr<QKFolvaraLibrary> library = m_library.lock();
    // These three are disabled without a library or when safeMOC() yields nothing. Commands not
    // tested here, such as doImport:, stay enabled even after the library is gone, and
    // performCommand() then returns early.
    if (command == doNewEntry || command == doSaveCopyTo || command == doSaveCopyToFolder)
        return library && QKLibraryActions::safeMOC(*library);
    if (command == pasteCommand)
        return library
            && PasteboardHelper::containsSupportedType(QApplication::clipboard()->mimeData());
    return true;
}

void QKLibraryCommands::performCommand(const QString &command, QObject *sender)
{
    const std::shared_ptr<QKFolvaraLibrary> library = m_library.lock();
    // The two help pages need no library, so they are served before the null test below.
    if (command == doSearchHelp) {
        vqOpenURLString(QKLibraryActions::helpPageUrl(QStringLiteral("search")).toString());
        return;
    }
    if (command == doOpenImportHelpPage) {
        vqOpenURLString(QKLibraryActions::helpPageUrl(QStringLiteral("import")).toString());
        return;
    }
    // Past this test the branches may dereference the library, and the local strong reference
    // keeps it alive until they return, even while the menu or the trash question waits for the
    // user. doSearch: is claimed but ends here without effect.
    if (!library || command == doSearch)
        return;
    if (command == doImport)
        showImportPanel();
    else if (command == doImportMenu)
        showImportMenu(sender);
    else if (command == doNewEntry)
        QKLibraryActions::newEntry(*library);
    else if (command == doTrashDeletePermanentlyAll)
        emptyTrash();
    else if (command == doAddSearchTerm) {
        // Only a menu item that carries its term counts.
        if (const auto *item = qobject_cast<QAction *>(sender);
            item && item->data().typeId() == QMetaType::QString)
            QKLibraryActions::addSearchTerm(*library, item->data().toString());
    } else if (command == handleDocumentsCount)
        QKLibraryActions::handleDocumentsCount(*library);
    else if (command == doSaveCopyTo)
        library->doSaveCopyTo();
    else if (command == doSaveCopyToFolder)
        library->doSaveCopyToFolder();
    else if (command == pasteCommand)
        this->paste();
}

void QKLibraryCommands::showImportPanel()
{
    if (!m_window)
        return;
    vqForceEndEditing(m_window);
    auto *panel = new QKImportPanel(m_window);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    const std::weak_ptr<QKFolvaraLibrary> weak = m_library;
    // The handler holds the library weakly, so an open panel doesn't keep it alive. Cancelling, a
    // vanished library or a missing import module all end without an import. The finished signal
    // comes before the panel deletes itself, so chosen() can still be read.
    connect(panel, &QDialog::finished, panel, [panel, weak](int result) {
        const std::shared_ptr<QKFolvaraLibrary> library = weak.lock();
        const std::shared_ptr<QKImport> module = library ? library->importModule() : nullptr;
        if (result != QDialog::Accepted || !module)
            return;
        QList<QUrl> urls;
        for (const QString &path : panel->chosen())
            urls.append(QUrl::fromLocalFile(path));
        if (!urls.isEmpty())
            module->addImport(urls);
    });
    panel->open();
}

void QKLibraryCommands::showImportMenu(QObject *sender)
{
    if (!m_window || !m_importMenu)
        return;
    // The flag must be set only while exec() runs. That call has its own event loop in which the
    // window may be destroyed, hence the second test of m_window before resetting it.
    m_window->setAllowContinuity(true);
    vqLocalizeObject(m_importMenu);
    QWidget *anchor = qobject_cast<QWidget *>(sender);
    if (!anchor) {
        if (auto *action = qobject_cast<QAction *>(sender)) {
            // An action can sit in several places at once. The first widget of this window that
            // shows it serves as the anchor; menus and widgets of other windows are passed over.
            const QList<QObject *> widgets = action->associatedObjects();
            for (QObject *object : widgets) {
                auto *widget = qobject_cast<QWidget *>(object);
                if (widget && widget->window() == m_window && !qobject_cast<QMenu *>(widget)) {
                    anchor = widget;
                    break;
                }
            }
        }
    }
    // An anchor 24 pixels high with its corner at (100, 50) on screen gives (100, 74), so the menu
    // opens just below it. With no anchor it opens at the pointer.
    const QPoint at = anchor ? anchor->mapToGlobal(QPoint(0, anchor->height())) : QCursor::pos();
    m_importMenu->exec(at);
    if (m_window)
        m_window->setAllowContinuity(false);
}

void QKLibraryCommands::emptyTrash()
{
    if (!m_window)
        return;
    // Without a presenter the question can't be asked, and confirmed is false just as after
    // Cancel: nothing is deleted.
    const std::shared_ptr<platform::AlertPresenter> presenter = platform::alertPresenter();
    const bool confirmed = presenter
        && presenter->confirm(vqLocalized(QStringLiteral("trash.alertTitle")),
                              vqLocalized(QStringLiteral("trash.alertMessage")),
                              vqLocalized(QStringLiteral("OK")),
                              vqLocalized(QStringLiteral("Cancel")));
    const std::shared_ptr<QKFolvaraLibrary> library = m_library.lock();
    if (confirmed && library)
        QKLibraryActions::deleteTrashPermanently(*library);
}

void QKLibraryCommands::paste()
{
    // Uses the same reader as a drop on the window, so pasted and dropped documents enter the
    // library the same way.
    const std::shared_ptr<QKFolvaraLibrary> library = m_library.lock();
    PasteboardHelper::shared().read(QApplication::clipboard()->mimeData(), library);
}
