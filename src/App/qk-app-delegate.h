#pragma once

#include "App/app-import-hooks.h"
#include "App/cocoa-app-delegate.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

class QClipboard;
class DocumentSchema;
class QKFolvaraLibrary;

// The application delegate: CocoaAppDelegate's launch and library policy, plus everything the
// system (here: the command line and a second start of the program) hands to the running
// application, and quitting.
//
// Opening sorts each item onto one of three roads: open a library, import into the current
// library (one import request per batch), or hand an own-scheme URL to its host. Quitting
// closes every library once, clears the application's own clipboard contents and removes its
// temporary folders. Main thread only.
class QKAppDelegate : public CocoaAppDelegate
{
    Q_OBJECT
public:
    using CocoaAppDelegate::CocoaAppDelegate;

    static inline const QSet<QString> ownURLSchemes {
        QStringLiteral("folvara"), QStringLiteral("folvara-space"), QStringLiteral("folvara2"),
        QStringLiteral("folvara-sync")};
    // Files named so are removed once they have been imported, and bring no window forward.
    static inline const QString movePrefix = QStringLiteral("FolvaraMove-");

    // What the program was started with: opened in place of the default library at launch.
    void setLaunchArguments(const QStringList &arguments, const QString &workingFolder)
    {
        m_launchArguments = arguments;
        m_launchFolder = workingFolder;
    }

    // --- opening (qk-app-delegate.cpp)
    // What a start of the program names (its own or a second one's): paths, relative to
    // `workingFolder`, and URLs, opened as the system would open them. With none, the
    // application reopens (the default library, or the chooser).
    void openArguments(const QStringList &arguments, const QString &workingFolder);
    // The first own-scheme URL ends the call: it alone is handled. Otherwise the paths of the
    // file URLs are opened.
    void openURLs(const QList<QUrl> &urls);
    void openFiles(const QStringList &paths);
    void handleOpenURL(const QUrl &url);
    // The PDF carried in the "content" item (URL-safe base64, padding optional), imported into
    // the current library once the user agrees.
    void handleImportURL(const QUrl &url);

    struct Classified
    {
        QList<QUrl> libraries;
        QList<QUrl> others;
        bool display = true;
    };
    Classified classifyOpenedPaths(const QStringList &paths) const;
    // Imports what is not a library into the current library: the items of hand-over
    // packages, GrandTotal records, the rest as files and folders. The session's notes go
    // with every request of the batch; files with the move prefix go in a request of their
    // own that removes them after their import.
    void importOpenedItems(const QList<QUrl> &urls, const std::optional<QString> &notes = {});
    // A hand-over package: its "urls" (web addresses only) then the entries of "Files"; none,
    // and a log line, when "Info.plist" cannot be read. Sets `notes` from "note".
    QList<QUrl> handlePackageImport(const QUrl &package, std::optional<QString> &notes) const;
    void handleGrandTotalImport(const QUrl &file);

    // The bytes of an import URL's content, or none when it does not decode.
    static std::optional<QByteArray> decodeImportContent(const QString &content);

    // --- quitting (app-termination.cpp)
    // Runs the termination once; later calls do nothing. Answers when every library is
    // closed and the clean-up has run.
    void handleApplicationShouldTerminate();
    bool isTerminating() const { return m_terminated; }
    void closeAllDocumentsSynchronously();
    void performTerminationCleanup();
    void clearPasteboards();
    static bool pasteboardContainsOwnData(const QClipboard &clipboard);
    static void removeDirectory(const QString &path);

    // --- support (app-support.cpp)
    QString quorelProductName() const override;
    QString quorelFormIdentifier() const override;
    QString githubProjectName() const override;
    // From the menu: no documents are offered.
    void doShowSupportForm(QObject *sender) override;
    // The document list's support action: temporary copies of the documents' files and their
    // originals (in order) are offered with the form. The library is the list's, else the
    // current one.
    void doShowSupportFormWithDocuments(const std::shared_ptr<QKFolvaraLibrary> &library,
                                        const QList<DocumentSchema *> &documents, QObject *sender);
    void attachDocuments();
    // The current library's "transactions" and "info.json" as "library.zip".
    void attachLibraryLog();

protected:
    void openFirstLibrary(bool altHeld) override;
    void quorelModifyMenu(QList<platform::SupportMenuItem> &menu) override;
    void quorelModifyInfo(QMap<QString, QString> &info) override;

private:
    QStringList m_launchArguments;
    QString m_launchFolder;
    bool m_terminated = false;
};
