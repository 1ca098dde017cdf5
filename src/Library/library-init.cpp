// The library object: its fields, its state with the state notification, the search text.
#include "Database/CoreData/app-workspace.h"
#include "Database/Storage/library-of-context.h"
#include "Database/Storage/storage-file-coordinator.h"
#include "Database/Sync/sync-manager.h"
#include "Import/import-journal.h"
#include "Import/qk-import.h"
#include "Library/library-creation-services.h"
#include "Library/library-interface.h"
#include "Library/library-open-lock.h"
#include "Library/library-web-server.h"
#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/notification-names.h"
#include "Libs/Extensions/uid.h"
#include "Libs/LoggingCommon/logger.h"
#include "Libs/LoggingCommon/user-log-store.h"
#include "Platform/Foundation/notification-center.h"
#include "Platform/Foundation/operation-queue.h"
#include "Platform/QebKit/qeb-queue.h"

#include <QCoreApplication>
#include <QTimer>

namespace {

// Only ever raised, so it numbers the library objects of this process and does not tell how many
// are alive.
std::atomic<qint64> libraryObjectCount {0};

} // namespace

// The static inside the function is made on the first call, so code that runs during static
// initialisation can use it too. Every caller gets the same object by reference.
platform::InstalledService<LibraryUserInterface> &libraryUserInterface()
{
    static platform::InstalledService<LibraryUserInterface> service;
    return service;
}

platform::InstalledService<LibraryCreationServices> &libraryCreationServices()
{
    static platform::InstalledService<LibraryCreationServices> service;
    return service;
}

// While no maker is installed, startWebServer() returns without a server.
platform::InstalledService<QKLibraryWebServerMaker> &libraryWebServerMaker()
{
    static platform::InstalledService<QKLibraryWebServerMaker> service;
    return service;
}

// fetch_add() returns the value before the addition, so the first library is number 0 and the next
// is 1, also when two are made at once on different threads.
QKFolvaraLibrary::QKFolvaraLibrary()
    : m_libInstanceCount(libraryObjectCount.fetch_add(1)),
      m_userLog(std::make_shared<UserLogStore>()), m_workspace(std::make_shared<AppWorkspace>()),
      m_uid(vqUUID().left(6))
{
    vqLog().info(QStringLiteral("#lib init ") + QString::number(m_libInstanceCount)
                 + QLatin1Char('.') + m_uid);
    // Needs m_userLog, which the handler is built from. Nothing in the constructor may call
    // sharedLibrary(), as no shared_ptr owns the object yet.
    addUserLogHandler();
}

// By now the last shared_ptr is gone: sharedLibrary() would throw here and weak references no
// longer lock.
QKFolvaraLibrary::~QKFolvaraLibrary()
{
    vqLog().info(QStringLiteral("#lib #open #deinit ") + QString::number(m_libInstanceCount)
                 + QLatin1Char('.') + m_uid);
    // What a library that never reached its close still holds.
    if (m_userLogHandler)
        VqLogHub::shared().removeHandler(m_userLogHandler.get());
    for (const auto &token : std::as_const(m_centreObservers))
        platform::NotificationCenter::defaultCenter().removeObserver(token);
    // The URL is copied out because the timer's lambda runs when this object and its members no
    // longer exist.
    if (m_reopenLibraryAt) {
        // After this object is gone, so that the reopening does not meet it.
        const QUrl url = *m_reopenLibraryAt;
        // With the application as context object, the call runs on its thread and is dropped if
        // the application goes first. Without an application nothing reopens.
        if (QCoreApplication *app = QCoreApplication::instance())
            QTimer::singleShot(200, app, [url] { openFolvaraLibrary(url, true); });
    }
}

// shared_from_this() yields the base class pointer, hence the cast. It throws std::bad_weak_ptr
// unless a shared_ptr already owns the library.
std::shared_ptr<QKFolvaraLibrary> QKFolvaraLibrary::sharedLibrary()
{
    return std::static_pointer_cast<QKFolvaraLibrary>(shared_from_this());
}

QString QKFolvaraLibrary::logPrefix() const
{
    return QStringLiteral("#lib ") + QString::number(m_libInstanceCount) + QLatin1Char('.') + m_uid;
}

// Can be called again: the former handler is taken out first, otherwise the hub would keep both
// and each message would enter the user log twice.
void QKFolvaraLibrary::addUserLogHandler()
{
    if (m_userLogHandler)
        VqLogHub::shared().removeHandler(m_userLogHandler.get());
    m_userLogHandler = std::make_shared<UserLogHandler>(m_userLog);
    VqLogHub::shared().addHandler(m_userLogHandler);
}

LibraryState QKFolvaraLibrary::libraryState() const
{
    QMutexLocker locker(&m_stateLock);
    return m_libraryState;
}

// Both comparisons use one reading of the state, so a change on another thread cannot fall between
// them.
bool QKFolvaraLibrary::isClosing() const
{
    const LibraryState state = libraryState();
    return state == LibraryState::closing || state == LibraryState::closed;
}

// Reading the old state and writing the new one under one lock gives each caller exactly the state
// it replaced. No transition is refused, and setting the same state again still logs and posts.
void QKFolvaraLibrary::setLibraryState(LibraryState state)
{
    LibraryState old;
    {
        QMutexLocker locker(&m_stateLock);
        old = m_libraryState;
        m_libraryState = state;
    }
    vqLog().info(QStringLiteral("#lib state: ") + libraryStateDescription(old)
                 + QStringLiteral(" \u2192 ") + libraryStateDescription(state));
    // Posted later, never under the lock, and always on the main thread. The object is the
    // library's address; observers compare it, and the post holds the library while it runs.
    const std::weak_ptr<platform::Document> weak = weak_from_this();
    const void *object = this;
    platform::QebQueue::main(
        [weak, object, state, old] {
            // Null if the library went before the post ran. The notification is sent all the same,
            // so an observer must not follow the address without holding the library itself.
            const auto keep = weak.lock();
            platform::NotificationCenter::defaultCenter().post(
                stateDidChangeNotification, object,
                {{QStringLiteral("state"), int(state)}, {QStringLiteral("oldState"), int(old)}});
        },
        true);
}

// Qt treats a null and an empty string as equal, so a null text changes nothing while the search
// is already empty.
void QKFolvaraLibrary::setSearchString(const QString &text)
{
    if (text == m_searchString)
        return;
    // A null text clears the search but is stored as an empty, non-null string.
    m_searchString = text.isNull() ? QString(QLatin1String("")) : text;
    // The notification carries no text; an observer reads the search string from the library and
    // so gets the latest one, not the one that started the wait.
    m_searchDebouncer.debounce([] {
        platform::NotificationCenter::defaultCenter().post(
            NotificationName::vqDidChangeSearchString);
    });
}

void QKFolvaraLibrary::setCount(qint64 count)
{
    if (count == m_count) {
        vqLog().debug(QStringLiteral("Document count = unchanged"));
        return;
    }
    // Stored before the notification goes out, so an observer that asks the library sees the new
    // count as well as the one in the post.
    m_count = count;
    vqLog().user(QStringLiteral("Document count is now ") + QString::number(count));
    platform::NotificationCenter::defaultCenter().post(
        NotificationName::vqDidChangeDocumentCount, this, {{NotificationName::objectKey, count}});
}

// Borrowed from the import module: null while there is none, and not to be kept beyond the
// module's life.
platform::OperationQueue *QKFolvaraLibrary::importQueue() const
{
    return m_importModule ? &m_importModule->importQueue() : nullptr;
}

// Turns the document's empty URL into nullopt, so callers test one thing before using the
// location.
std::optional<QUrl> QKFolvaraLibrary::fileURL() const
{
    const QUrl url = platform::Document::fileURL();
    if (url.isEmpty())
        return std::nullopt;
    return url;
}

std::shared_ptr<VqStorage> QKFolvaraLibrary::storage() const
{
    return m_storage;
}

std::shared_ptr<VqSyncEngine> QKFolvaraLibrary::sync() const
{
    return m_sync;
}

// The copy made under the lock keeps the caller's context alive even if setMainContext() swaps it
// a moment later.
std::shared_ptr<platform::ManagedObjectContext> QKFolvaraLibrary::mainContext() const
{
    QMutexLocker locker(&m_mocLock);
    return m_moc;
}

// The link to the library is set before the context is published, so no reader of mainContext()
// meets one without it. A null `moc` just removes the current context.
void QKFolvaraLibrary::setMainContext(std::shared_ptr<platform::ManagedObjectContext> moc)
{
    // Its records find their files in this library, whichever library is current.
    if (moc)
        vqSetLibraryOfContext(*moc, std::weak_ptr<VqStorageDocument>(sharedLibrary()));
    // Declared outside the locked block on purpose: if this is the last reference, destroying the
    // context may run code that asks for mainContext(), and the lock cannot be taken twice.
    std::shared_ptr<platform::ManagedObjectContext> old;
    {
        QMutexLocker locker(&m_mocLock);
        old = std::exchange(m_moc, std::move(moc));
    }
    // The old context goes here, outside the lock.
}

void QKFolvaraLibrary::clearEditedMark()
{
    updateChangeCount(ChangeKind::cleared);
}

QString QKFolvaraLibrary::currency() const
{
    return m_workspace->defaultCurrency();
}

std::shared_ptr<QKLibraryWebServer> QKFolvaraLibrary::webserver() const
{
    QMutexLocker locker(&m_webserverLock);
    return m_webserver;
}

// A second call while a server exists does nothing, nor does a call on a closing library. If the
// maker returns null, webserver() stays null and a later call tries again.
void QKFolvaraLibrary::startWebServer()
{
    if (webserver() || isClosing())
        return;
    const std::shared_ptr<QKLibraryWebServerMaker> maker = libraryWebServerMaker().get();
    if (!maker)
        return;
    // Made outside the lock: the start logs, and the log reaches this library's user log.
    std::shared_ptr<QKLibraryWebServer> server = maker->makeWebServer(sharedLibrary());
    QMutexLocker locker(&m_webserverLock);
    m_webserver = std::move(server);
}
