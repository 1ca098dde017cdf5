#pragma once

#include "Database/Storage/storage-system.h"
#include "Library/library-interface.h"
#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/notification-names.h"
#include "Libs/Extensions/uid.h"
#include "Platform/Document/document-controller.h"
#include "Platform/Foundation/notification-center.h"
#include "support/library-database.h"
#include "support/test-environment.h"

#include <QCoreApplication>
#include <QDir>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QUrl>
#include <exception>
#include <memory>
#include <optional>

namespace libtest {

// What the library asked of the interface.
class RecordingInterface : public LibraryUserInterface
{
public:
    int runCriticalAlert(const QString &title, const QString &message,
                         const QStringList &buttons) override
    {
        alerts.append({title, message, buttons});
        return answer;
    }
    void askForPassword(QKFolvaraLibrary &library) override
    {
        ++passwordRequests;
        if (password)
            passwordAccepted = library.unlockWithPassword(*password);
        else
            library.cancelUnlock();
    }
    void openLibraryAt(const QUrl &url) override { opened.append(url); }
    // The download is "shown" and never ends, so the library waits for it; or, without
    // `showsDownload`, the library has no window to show it in.
    bool showCloudDownload(QKFolvaraLibrary &) override
    {
        ++downloadRequests;
        return showsDownload;
    }

    struct Alert
    {
        QString title;
        QString message;
        QStringList buttons;
    };
    QList<Alert> alerts;
    int answer = 0;
    std::optional<QString> password;
    bool passwordAccepted = false;
    int passwordRequests = 0;
    int downloadRequests = 0;
    bool showsDownload = true;
    QList<QUrl> opened;
};

// A window of the library that notes what the library asked of it.
class RecordingWindow : public QKLibraryWindowController
{
public:
    explicit RecordingWindow(QString kind, QStringList &events)
        : m_kind(std::move(kind)), m_events(events)
    { }
    void finishLoading() override { m_events.append(m_kind + QStringLiteral(" finishLoading")); }
    void prepareClose() override { m_events.append(m_kind + QStringLiteral(" prepareClose")); }
    void closeWindow() override { m_events.append(m_kind + QStringLiteral(" closeWindow")); }

private:
    QString m_kind;
    QStringList &m_events;
};

// The state notifications of every library, as (state, oldState), and the start-up
// notifications.
class StateRecorder
{
public:
    StateRecorder()
    {
        auto &centre = platform::NotificationCenter::defaultCenter();
        m_tokens.append(centre.addObserver(
            QKFolvaraLibrary::stateDidChangeNotification, nullptr, {},
            [this](const platform::Notification &note) {
                senders.append(note.object);
                states.append(
                    {LibraryState(note.userInfo.value(QStringLiteral("state")).toInt()),
                     LibraryState(note.userInfo.value(QStringLiteral("oldState")).toInt())});
                onMainThread = onMainThread
                    && QCoreApplication::instance()->thread() == QThread::currentThread();
            }));
        m_tokens.append(
            centre.addObserver(NotificationName::vqDidFinishStartupSync, nullptr, {},
                               [this](const platform::Notification &) { ++startupSyncs; }));
    }
    ~StateRecorder()
    {
        for (const auto &token : std::as_const(m_tokens))
            platform::NotificationCenter::defaultCenter().removeObserver(token);
    }

    // The changes that one library posted.
    QList<QPair<LibraryState, LibraryState>> statesOf(const void *library) const
    {
        QList<QPair<LibraryState, LibraryState>> result;
        for (qsizetype n = 0; n < states.size(); ++n) {
            if (senders.at(n) == library)
                result.append(states.at(n));
        }
        return result;
    }

    QList<QPair<LibraryState, LibraryState>> states;
    QList<const void *> senders;
    int startupSyncs = 0;
    bool onMainThread = true;

private:
    QList<platform::NotificationCenter::ObserverToken> m_tokens;
};

// A library folder as library creation writes it: the info file (sealed check value with a
// password) in a fresh folder. Answers the folder.
inline QString makeLibraryFolder(std::optional<QString> password = std::nullopt,
                                 const QString &name = QStringLiteral("Office.folvara-space"))
{
    const QString folder = testenv::makeTempFolder(QStringLiteral("lib")) + QLatin1Char('/') + name;
    QDir().mkpath(folder);
    VqStorageSystem creator(QUrl::fromLocalFile(folder));
    creator.setFileExtension(VqStorage::defaultFileExtension.toString());
    creator.writeNewInfoFile(vqUUID(), vqUUID(), std::move(password));
    return folder;
}

// The interface, windows and document controller of the process, as the shell sets them up.
class Shell
{
public:
    using Factory = std::function<std::shared_ptr<QKFolvaraLibrary>()>;

    explicit Shell(Factory factory = [] { return std::make_shared<QKFolvaraLibrary>(); })
        : ui(std::make_shared<RecordingInterface>()),
          controller([factory](const QUrl &, const QString &) { return factory(); })
    {
        libraryUserInterface().set(ui);
        platform::setWindowControllerFactory(
            [this](platform::Document &,
                   const QString &kind) -> std::unique_ptr<platform::WindowController> {
                return std::make_unique<RecordingWindow>(kind, windowEvents);
            });
    }
    ~Shell()
    {
        for (const auto &document : std::vector(controller.documents()))
            document->close();
        platform::setWindowControllerFactory({});
        libraryUserInterface().set(nullptr);
    }

    // Opens the folder as the application does; the library, or none with `error` set.
    std::shared_ptr<QKFolvaraLibrary> open(const QString &folder,
                                           std::exception_ptr *error = nullptr)
    {
        std::shared_ptr<QKFolvaraLibrary> library;
        controller.openDocument(
            QUrl::fromLocalFile(folder), true,
            [&](std::shared_ptr<platform::Document> document, bool, std::exception_ptr failure) {
                library = std::dynamic_pointer_cast<QKFolvaraLibrary>(document);
                if (error)
                    *error = failure;
            });
        return library;
    }

    // Opens the folder and waits until the library is ready.
    std::shared_ptr<QKFolvaraLibrary> openReady(const QString &folder)
    {
        const auto library = open(folder);
        if (library)
            dbtest::waitOnMainThread(
                [&] { return library->libraryState() == LibraryState::ready; });
        return library;
    }

    std::shared_ptr<RecordingInterface> ui;
    platform::DocumentController controller;
    QStringList windowEvents;
};

} // namespace libtest
