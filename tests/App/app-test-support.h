/*
 * Builds a working application delegate for tests and records what it would show to the user or
 * pass to the import pipeline. AppFixture installs the recorders process-wide before it creates
 * the delegate, and takes them away after the delegate has closed its libraries and gone. In
 * between, a test drives the delegate and reads the recorders' public lists. Selections works on
 * its own and listens at the default notification center for as long as it lives.
 */
#pragma once

#include "App/app-import-hooks.h"
#include "App/app-user-interface.h"
#include "App/qk-app-delegate.h"
#include "Library/library-test-support.h"
#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/notification-names.h"
#include "Platform/Foundation/alert-presenter.h"
#include "Platform/Foundation/notification-center.h"
#include "Platform/Foundation/user-defaults.h"
#include "support/library-database.h"
#include "support/test-environment.h"

#include <QFile>
#include <QList>
#include <QStringList>
#include <memory>

namespace apptest {

// The import batches that reached the current library, by library name.
struct RecordingImports : QKAppImportHooks
{
    struct Batch
    {
        QString library;
        QKOpenedImportRequest request;
        // Local files are reduced to their file name, so expectations need no temporary path;
        // other URLs stay whole.
        QStringList names() const
        {
            QStringList result;
            for (const QUrl &url : request.urls)
                result.append(url.isLocalFile() ? url.fileName() : url.toString());
            return result;
        }
    };
    // Stores the library's name instead of a reference, so a batch can still be read after the
    // library has closed.
    void addImport(QKFolvaraLibrary &library, const QKOpenedImportRequest &request) override
    {
        batches.append({library.displayName(), request});
    }
    QList<Batch> batches;
};

// One object is both the delegate's user interface and the process-wide alert presenter, so
// whatever either route shows ends up in the same recorder.
struct RecordingUserInterface : QKAppUserInterface, platform::AlertPresenter
{
    void showOpenPanel() override { ++openPanels; }
    // Notes the library asked about and answers with acceptLinks; a test sets that to false
    // beforehand to play a refusal.
    bool confirmImportFromLink(const QString &libraryName, qint64) override
    {
        linkQuestions.append(libraryName);
        return acceptLinks;
    }
    void hideMenuItems(const QStringList &commands) override { hidden = commands; }
    void showAlert(const QString &message, const std::optional<QString> &) override
    {
        alerts.append(message);
    }
    // Agrees to each confirmation without recording it, so a test cannot tell from here whether
    // one was asked.
    bool confirm(const QString &, const std::optional<QString> &, const QString &,
                 const std::optional<QString> &) override
    {
        return true;
    }

    int openPanels = 0;
    QStringList linkQuestions;
    bool acceptLinks = true;
    QStringList hidden;
    QStringList alerts;
};

// What a click on a notification selects: the selection notifications with their object.
struct Selections
{
    Selections()
    {
        for (const QString &name : {NotificationName::vqShouldSelectDocumentByUID,
                                    NotificationName::vqShouldSelectTreeNode})
            tokens.append(platform::NotificationCenter::defaultCenter().addObserver(
                name, nullptr, {}, [this](const platform::Notification &note) {
                    // Joins name and object with a space, for example
                    // "vq_shouldSelectDocumentByUID doc7"; without an object the entry ends in the
                    // space.
                    posted.append(note.name + u' ' + note.userInfo.value("object").toString());
                }));
    }
    // The observers hold this object's address, so they must be gone before it is.
    ~Selections()
    {
        for (const auto &token : tokens)
            platform::NotificationCenter::defaultCenter().removeObserver(token);
    }
    QList<platform::NotificationCenter::ObserverToken> tokens;
    QStringList posted;
};

// A delegate as the program makes it, over real libraries, with recorders where the user and
// the import pipeline would be.
class AppFixture
{
public:
    AppFixture()
    {
        setAppImportHooks(imports);
        platform::setAlertPresenter(ui);
        libraryUserInterface().set(libraryUi);
        delegate = std::make_unique<QKAppDelegate>(&defaults);
        delegate->setUserInterface(ui);
    }
    // The order matters: libraries close while the recorders can still take their alerts, then the
    // delegate goes, and only then are the process-wide pointers cleared.
    ~AppFixture()
    {
        delegate->closeAllDocumentsSynchronously();
        delegate.reset();
        libraryUserInterface().set(nullptr);
        platform::setAlertPresenter(nullptr);
        setAppImportHooks(nullptr);
    }

    // A library folder as creation writes it, named `name`.
    static QString library(const QString &name)
    {
        return libtest::makeLibraryFolder(std::nullopt, name + QStringLiteral(".folvara-space"));
    }
    // Writes the bytes, by default a minimal PDF head and end, and replaces a file of the same
    // name. Leaving the scope closes the file, so the contents are on disk once the caller has the
    // path.
    QString file(const QString &name, const QByteArray &bytes = "%PDF-1.4\n%%EOF\n")
    {
        const QString path = folder + u'/' + name;
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        out.write(bytes);
        return path;
    }
    std::shared_ptr<QKFolvaraLibrary> current() const { return QKFolvaraLibrary::currentLibrary(); }
    // Opening runs asynchronously, so this polls until the current library exists, has the wanted
    // name and is ready. Checking the name keeps a library that was current before from ending the
    // wait early.
    bool waitForReady(const QString &name) const
    {
        return dbtest::waitOnMainThread([&] {
            const auto library = current();
            return library && library->displayName() == name
                && library->libraryState() == LibraryState::ready;
        });
    }
    QStringList openNames() const
    {
        QStringList names;
        for (const auto &document : delegate->documentController().documents())
            names.append(document->displayName());
        return names;
    }

    QString folder = testenv::makeTempFolder(QStringLiteral("open"));
    platform::UserDefaults defaults {testenv::makeTempFolder() + QStringLiteral("/defaults.ini")};
    std::shared_ptr<RecordingImports> imports = std::make_shared<RecordingImports>();
    std::shared_ptr<RecordingUserInterface> ui = std::make_shared<RecordingUserInterface>();
    std::shared_ptr<libtest::RecordingInterface> libraryUi
        = std::make_shared<libtest::RecordingInterface>();
    // Keeps the address of `defaults`, so it is declared after it and reset first in the
    // destructor.
    std::unique_ptr<QKAppDelegate> delegate;
};

} // namespace apptest
