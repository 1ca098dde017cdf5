/*
 * Shows the compose sheet and, on posting, builds a hand-over package: a folder with the copied
 * files under Files and an Info.plist holding the note, web addresses and item types. Posting
 * creates the folders on the main thread, and pool threads then copy the files and collect the
 * addresses. When the last load is done, control returns to the main thread, which writes
 * Info.plist, starts the application with the package path and ends the request. The address set
 * and the reserved names are shared between the threads and guarded by m_lock.
 */
#include "ShareExtension/share-view-controller.h"

#include "Libs/Extensions/uid.h"
#include "Platform/Archive/property-list.h"
#include "Platform/Foundation/ut-type.h"
#include "ShareExtension/vq-log.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSaveFile>
#include <QShortcut>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <atomic>
#include <cstdlib>
#include <memory>

namespace {

// Stands in when no note was given; a note given as empty is kept empty.
const QString defaultNote = QStringLiteral("Import via Share Dialog");
const QString packageExtension = QStringLiteral(".folvara-package");

// Entered once for every load, left when its handler has finished; the notification is set
// after the loop over all attachments and runs once, when the last one has left (at once when
// none was entered).
class LoadGroup
{
public:
    // Must come before the load is queued, because its handler may leave on a pool thread at once.
    void enter() { m_count.fetch_add(1); }
    void leave()
    {
        // fetch_sub returns the count before the subtraction, so 1 means it has just reached 0,
        // and a single thread sees that.
        if (m_count.fetch_sub(1) == 1)
            fire();
    }
    void notify(std::function<void()> block)
    {
        {
            QMutexLocker locker(&m_lock);
            m_block = std::move(block);
        }
        // The loop's own share: it keeps the group from firing before the block is set.
        leave();
    }

private:
    void fire()
    {
        // The block is moved out under the lock and run after it is released, so it can do lengthy
        // work or use the group without a deadlock.
        std::function<void()> block;
        {
            QMutexLocker locker(&m_lock);
            block = std::exchange(m_block, {});
        }
        if (block)
            block();
    }

    // Starts at 1 for the loop itself. With two loads the count rises to 3; if both finish early
    // it falls to 1 and notify brings it to 0, otherwise the last load does.
    std::atomic<int> m_count {1};
    QMutex m_lock;
    std::function<void()> m_block;
};

QString printedList(const QStringList &texts)
{
    QStringList quoted;
    for (const QString &text : texts)
        quoted.append(u'"' + text + u'"');
    return u'[' + quoted.join(QStringLiteral(", ")) + u']';
}

QString printedItems(const QList<ShareExtensionItem> &items)
{
    QStringList printed;
    for (const ShareExtensionItem &item : items) {
        QStringList urls;
        for (const ShareItemProvider &provider : item.attachments)
            urls.append(provider.url().toString());
        printed.append(QStringLiteral("{attachments: ") + printedList(urls) + u'}');
    }
    return u'[' + printed.join(QStringLiteral(", ")) + u']';
}

// A new, empty folder only this user may enter, in the user's cache.
std::optional<QString> newTemporaryFolder()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // mkpath also succeeds when the folder already exists.
    if (cache.isEmpty() || !QDir().mkpath(cache))
        return std::nullopt;
    // mkdtemp replaces the six X in this buffer with the name it made, so the buffer must be
    // writable and is read back afterwards. It creates the folder with access for the owner alone.
    QByteArray pattern = QFile::encodeName(cache + QStringLiteral("/handover-XXXXXX"));
    if (!::mkdtemp(pattern.data()))
        return std::nullopt;
    return QFile::decodeName(pattern);
}

// Writes the whole file or nothing; the error, empty on success. Unbuffered, because a short
// write (a full disk, a file-size limit) goes unnoticed by a buffered QSaveFile, which then
// commits the truncated file as if it were whole.
QString writeWholeFile(const QString &path, const QByteArray &bytes)
{
    // QSaveFile writes to a temporary file and puts it at the path only on commit, so an early
    // return leaves no partial file there.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return file.errorString();
    if (file.write(bytes) != bytes.size()) {
        // The text is taken before cancelWriting acts on the file.
        const QString error = file.errorString();
        file.cancelWriting();
        return error.isEmpty() ? QStringLiteral("the file was not written whole") : error;
    }
    if (!file.commit())
        return file.errorString();
    // Compares the size on disk once more, so a file that came out short after the commit is still
    // reported.
    if (QFileInfo(path).size() != bytes.size())
        return QStringLiteral("the file was not written whole");
    return {};
}

// "report.pdf" → {"report", ".pdf"}; "archive" → {"archive", ""}.
std::pair<QString, QString> splitLastExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    // Catches both no dot (-1) and a leading dot (0): ".profile" stays whole. Only the last
    // extension is split off, so "a.tar.gz" gives "a.tar" and ".gz".
    if (dot <= 0)
        return {name, QString()};
    return {name.left(dot), name.mid(dot)};
}

} // namespace

// Builds the sheet but leaves title and attachment list to viewDidLoad. The context is used, not
// owned, and must outlive the posting.
ShareViewController::ShareViewController(ShareExtensionContext *context, QWidget *parent)
    : QDialog(parent), m_context(context)
{
    setObjectName(QStringLiteral("shareWindow"));
    auto *layout = new QVBoxLayout(this);
    auto *heading = new QLabel(QStringLiteral("Send to Folvara"), this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);
    m_attachments = new QLabel(this);
    m_attachments->setObjectName(QStringLiteral("attachments"));
    m_attachments->setWordWrap(true);
    m_attachments->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_note = new QPlainTextEdit(this);
    m_note->setObjectName(QStringLiteral("note"));
    // Tab moves on to the buttons instead of typing a tab into the note.
    m_note->setTabChangesFocus(true);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *cancel = buttons->addButton(QDialogButtonBox::Cancel);
    QPushButton *post = buttons->addButton(QStringLiteral("Post"), QDialogButtonBox::AcceptRole);
    post->setObjectName(QStringLiteral("post"));
    cancel->setObjectName(QStringLiteral("cancel"));
    post->setDefault(true);
    layout->addWidget(m_attachments);
    layout->addWidget(m_note, 1);
    layout->addWidget(buttons);
    connect(post, &QPushButton::clicked, this, &ShareViewController::didSelectPost);
    connect(cancel, &QPushButton::clicked, this, &ShareViewController::didSelectCancel);
    // Plain Return starts a new line in the note, so posting from the keyboard needs Ctrl.
    // Key_Return is the main key and Key_Enter the one on the keypad.
    for (const QKeySequence &keys :
         {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto *shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &ShareViewController::didSelectPost);
    }
    setMinimumSize(360, 220);
    resize(480, 300);
    m_note->setFocus();
}

// The wait has to be in the body: load handlers use m_lock, m_urls and m_reservedNames, which are
// destroyed only after the body ends. A call to finish that is still queued is discarded by Qt
// along with this object.
ShareViewController::~ShareViewController()
{
    // Loads never wait for this thread, so this wait ends; afterwards none can reach the
    // controller.
    m_loads.waitForDone();
}

// Fills in the title and the list of what is shared. The label shows bare file names, while the
// log gets the full URLs.
void ShareViewController::viewDidLoad()
{
    setWindowTitle(QStringLiteral("Folvara"));
    QStringList names;
    for (const ShareExtensionItem &item : m_context->inputItems()) {
        for (const ShareItemProvider &provider : item.attachments)
            names.append(provider.url().isLocalFile() ? provider.url().fileName()
                                                      : provider.url().toString());
    }
    m_attachments->setText(names.isEmpty()
                               ? QStringLiteral("Nothing but the note")
                               : QStringLiteral("Shared: ") + names.join(QStringLiteral(", ")));
    shareLog().info(QStringLiteral("Input Items = ") + printedItems(m_context->inputItems()));
}

bool ShareViewController::isContentValid() const
{
    return true;
}

// An empty field is reported as no note, so finish uses defaultNote for it.
std::optional<QString> ShareViewController::contentText() const
{
    const QString text = m_note->toPlainText();
    return text.isEmpty() ? std::nullopt : std::optional(text);
}

void ShareViewController::setContentText(const QString &text)
{
    m_note->setPlainText(text);
}

void ShareViewController::didSelectPost()
{
    postNote(contentText());
}

void ShareViewController::postNote(const std::optional<QString> &note)
{
    // m_posted is never reset, so a second click or shortcut does nothing. Another run would clear
    // the collected addresses while loads are still adding to them.
    if (m_posted || m_context->hasEnded())
        return;
    m_posted = true;
    shareLog().info(QStringLiteral("ShareViewController didSelectPost"));
    // Disables the whole sheet, as the note has already been taken and later edits would be lost.
    setEnabled(false);
    sendToFolvara(m_context->inputItems(), note);
}

void ShareViewController::didSelectCancel()
{
    // Once posting has begun the hand-over can no longer be cancelled; its own outcome ends the
    // request.
    if (m_posted || m_context->hasEnded())
        return;
    shareLog().info(QStringLiteral("ShareViewController didSelectCancel"));
    m_context->cancelRequest(ShareExtensionContext::userCancelledErrorCode);
}

// QDialog calls this for Escape. The base version would only close the dialog, whereas the request
// has to end for the program to exit.
void ShareViewController::reject()
{
    didSelectCancel();
}

void ShareViewController::closeEvent(QCloseEvent *event)
{
    // Closing the sheet before posting is a cancel; after it, the hand-over finishes first.
    if (!m_posted)
        didSelectCancel();
    // cancelRequest sets the ended flag before it returns, so a cancel made just above already
    // counts here and the sheet may close.
    if (m_context->hasEnded())
        event->accept();
    else
        event->ignore();
}

// Picks the one type an attachment is handed over as, testing PDF, image, mail and web address in
// that order. The first match wins, and the extension is used later only for files whose name has
// none.
ShareViewController::Choice
ShareViewController::chooseRepresentation(const ShareItemProvider &provider)
{
    const QStringList &registered = provider.registeredTypeIdentifiers();
    if (provider.hasItemConformingToTypeIdentifier(platform::UTType::pdf().identifier()))
        return {platform::UTType::pdf().identifier(), QStringLiteral("pdf")};
    if (provider.hasItemConformingToTypeIdentifier(platform::UTType::image().identifier())) {
        if (registered.isEmpty())
            return {QStringLiteral("public.tiff"), QStringLiteral("tiff")};
        // The first registered identifier is the file's own type, so an image keeps its specific
        // type instead of the general one it was matched by. "tiff" is used when that type names
        // no extension.
        const auto type = platform::UTType::fromIdentifier(registered.first());
        const auto extension = type ? type->preferredFilenameExtension() : std::nullopt;
        return {registered.first(), extension.value_or(QStringLiteral("tiff"))};
    }
    struct Rule
    {
        const char *identifier;
        const char *extension;
    };
    static constexpr Rule mail[]
        = {{"com.apple.mail.email", "eml"}, {"com.apple.mail.emlx", "emlx"}};
    for (const Rule &rule : mail) {
        if (provider.hasItemConformingToTypeIdentifier(QString::fromLatin1(rule.identifier)))
            return {QString::fromLatin1(rule.identifier), QString::fromLatin1(rule.extension)};
    }
    // A web address is passed on as text, so it needs no file extension.
    if (provider.hasItemConformingToTypeIdentifier(platform::UTType::url().identifier()))
        return {platform::UTType::url().identifier(), QString()};
    // Without an identifier the attachment is still listed in the package description, but nothing
    // is loaded for it.
    return {std::nullopt, QString()};
}

// Creates the package folders, queues one load per usable attachment and returns without waiting.
// If a folder cannot be made, the user is told and the request ends as failed before a load has
// started.
void ShareViewController::sendToFolvara(const QList<ShareExtensionItem> &items,
                                        const std::optional<QString> &note)
{
    {
        QMutexLocker locker(&m_lock);
        m_urls.clear();
        m_reservedNames.clear();
    }
    const std::optional<QString> temporary = newTemporaryFolder();
    if (!temporary) {
        shareLog().warning(QStringLiteral("Failed to create temporary folder"));
        tellUser(QStringLiteral("No folder could be made for the shared items."));
        completeRequest(ShareExtensionContext::Outcome::failed);
        return;
    }
    const QString package = *temporary + u'/' + vqUUID() + packageExtension;
    if (!QDir().mkpath(package)) {
        shareLog().warning(QStringLiteral("Failed to create temp directory: ") + package);
        tellUser(QStringLiteral("No folder could be made for the shared items."));
        completeRequest(ShareExtensionContext::Outcome::failed);
        return;
    }
    // Copies go into a folder of their own, so a shared file named "Info.plist" cannot clash with
    // the package's description.
    const QString files = package + QStringLiteral("/Files");
    if (!QDir().mkpath(files)) {
        shareLog().warning(QStringLiteral("Failed to create files directory: ") + files);
        tellUser(QStringLiteral("No folder could be made for the shared items."));
        completeRequest(ShareExtensionContext::Outcome::failed);
        return;
    }

    // Filled on this thread in the order of the attachments, so it needs no lock and does not
    // depend on which load finishes first.
    QVariantList itemList;
    shareLog().info(QStringLiteral("SHARED Folder: ") + package);
    // Shared ownership, because the handlers still use the group after this method has returned.
    const auto group = std::make_shared<LoadGroup>();
    for (const ShareExtensionItem &item : items) {
        for (const ShareItemProvider &provider : item.attachments) {
            shareLog().debug(QStringLiteral("registeredTypeIdentifiers: ")
                             + printedList(provider.registeredTypeIdentifiers()));
            const Choice choice = chooseRepresentation(provider);
            itemList.append(QVariantMap {
                {QStringLiteral("registeredTypeIdentifiers"), provider.registeredTypeIdentifiers()},
                {QStringLiteral("identifier"), choice.identifier.value_or(QString())},
                {QStringLiteral("extension"), choice.extension},
            });
            shareLog().debug(QStringLiteral("canonical identifier = ")
                             + choice.identifier.value_or(QStringLiteral("nil")));
            if (!choice.identifier)
                continue;
            group->enter();
            provider.loadFileRepresentation(
                *choice.identifier, m_loads,
                [this, group, extension = choice.extension,
                 files](const std::optional<QUrl> &url, const std::optional<QString> &error) {
                    // Runs on a pool thread. Only a web address gives a text to collect; a file
                    // has been placed in the Files folder by then and gives nothing.
                    if (const std::optional<QString> text
                        = prepareSharedObject(error, extension, files, url)) {
                        QMutexLocker locker(&m_lock);
                        m_urls.insert(*text);
                    }
                    // Comes after the insert, so that finish, which runs once all have left, sees
                    // each address.
                    group->leave();
                });
        }
    }
    // The block runs on whichever thread leaves last, so finish is queued to this object's thread,
    // where it may use widgets and the context. Being queued, it also runs after this method when
    // nothing was loaded.
    group->notify([this, note, package, itemList] {
        QMetaObject::invokeMethod(
            this, [this, note, package, itemList] { finish(note, package, itemList); },
            Qt::QueuedConnection);
    });
}

// Finds a free name and reserves it under a single lock, so two pool threads cannot choose the
// same one. Two files called "scan.pdf" from different folders become "scan.pdf" and "scan-1.pdf".
QString ShareViewController::reservedName(const QString &fileFolder, const QString &stem,
                                          const QString &extension)
{
    const QDir folder(fileFolder);
    QMutexLocker locker(&m_lock);
    QString candidate = stem + extension;
    // Both tests are needed: the set knows names whose files are not written yet, the folder knows
    // what is already on disk.
    for (int n = 1; m_reservedNames.contains(candidate) || folder.exists(candidate); ++n)
        candidate = stem + u'-' + QString::number(n) + extension;
    m_reservedNames.insert(candidate);
    return candidate;
}

// Brings one loaded item into the package, on a pool thread. The result is the text of a web
// address; for a file it is empty whether the copy worked or not, and the log tells which.
std::optional<QString> ShareViewController::prepareSharedObject(const std::optional<QString> &error,
                                                                const QString &fileExtension,
                                                                const QString &fileFolder,
                                                                const std::optional<QUrl> &url)
{
    shareLog().debug(QStringLiteral("SHARED Url: ")
                     + (url ? url->toString(QUrl::FullyEncoded) : QStringLiteral("nil"))
                     + QStringLiteral(", Error = ") + error.value_or(QStringLiteral("nil")));
    if (!url || error)
        return std::nullopt;
    if (!url->isLocalFile())
        return url->toString(QUrl::FullyEncoded);

    const QFileInfo source(url->toLocalFile());
    // The file's own suffix wins over the one derived from its type. A file "photo" with the
    // derived extension "png" is stored as "photo.png", while "report.PDF" keeps its name.
    const QString extension = source.suffix().isEmpty() ? fileExtension : source.suffix();
    QString name = source.fileName();
    if (!extension.isEmpty() && !name.endsWith(u'.' + extension))
        name += u'.' + extension;
    shareLog().debug(QStringLiteral("File at URL size = %1 bytes, pathExtension=%2, detectedExt=%3")
                         .arg(source.size())
                         .arg(source.suffix(), extension));

    const auto [stem, lastExtension] = splitLastExtension(name);
    // QFile::copy does not overwrite, so the target name has to be free.
    const QString candidate = reservedName(fileFolder, stem, lastExtension);
    // A copy of anything but a regular file (a pipe, a device) reports success with no bytes;
    // such a source is read as a stream below instead.
    QString copyError;
    QFile file(source.filePath());
    if (!source.isFile())
        copyError = QStringLiteral("not a regular file");
    else if (file.copy(fileFolder + u'/' + candidate)) {
        shareLog().info(QStringLiteral("Copied file to Files/") + candidate);
        return std::nullopt;
    } else
        copyError = file.errorString();

    shareLog().error(QStringLiteral("Error copying file: ") + copyError
                     + QStringLiteral(". Attempting raw write"));
    // The fallback gets a reserved name of its own, so "report.pdf" is stored as "report.raw" and
    // does not meet anything the failed copy left behind.
    const QString rawName = reservedName(fileFolder, stem, QStringLiteral(".raw"));
    QFile input(source.filePath());
    if (!input.open(QIODevice::ReadOnly)) {
        shareLog().error(QStringLiteral("Failed to write raw data fallback: ")
                         + input.errorString());
        return std::nullopt;
    }
    const QByteArray bytes = input.readAll();
    // readAll returns what it got even after an error, so the error state is tested first;
    // otherwise part of a source would be stored as if it were whole. The bytes are held in memory
    // until written.
    const QString writeError = input.error() != QFile::NoError
        ? input.errorString()
        : writeWholeFile(fileFolder + u'/' + rawName, bytes);
    if (!writeError.isEmpty()) {
        shareLog().error(QStringLiteral("Failed to write raw data fallback: ") + writeError);
        return std::nullopt;
    }
    shareLog().info(QStringLiteral("Wrote raw data to Files/") + rawName);
    return std::nullopt;
}

// Runs on the main thread after the last load has left. It writes the description, looks for the
// application and starts it; each way out ends the request, and a failure is first shown to the
// user.
void ShareViewController::finish(const std::optional<QString> &note, const QString &packageFolder,
                                 const QVariantList &items)
{
    QStringList urls;
    {
        QMutexLocker locker(&m_lock);
        urls = QStringList(m_urls.begin(), m_urls.end());
    }
    // Loads finish in varying order; sorting makes the list the same for the same addresses.
    urls.sort();
    const QVariantMap root {
        {QStringLiteral("note"), note.value_or(defaultNote)},
        {QStringLiteral("urls"), urls},
        {QStringLiteral("items"), items},
    };
    QString failure;
    // Serialising reports by exception and writing by returned text; both end up in failure, where
    // empty means success.
    try {
        // Written after the copies, so Info.plist appears only when work on the Files folder is
        // over.
        failure = writeWholeFile(
            packageFolder + QStringLiteral("/Info.plist"),
            platform::dataFromPropertyList(root, platform::PropertyListFormat::xml));
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    // Emitted before failure is looked at, so a receiver cannot take it as proof that Info.plist
    // was written.
    Q_EMIT packageFinished(packageFolder);
    if (!failure.isEmpty()) {
        shareLog().error(QStringLiteral("Failed to write the package description: ") + failure);
        tellUser(QStringLiteral("The shared items could not be handed to Folvara: ") + failure);
        completeRequest(ShareExtensionContext::Outcome::failed);
        return;
    }

    const QString application = applicationBundleIdentifier(VqLog::bundleIdentifier);
    shareLog().info(QStringLiteral("Attempting to open with bundle ID: ") + application);
    const std::optional<QString> program = applicationForBundleIdentifier(application);
    if (!program) {
        shareLog().error(QStringLiteral("Failed to find application with bundle ID: ")
                         + application);
        // The package is not removed here, which is why the message gives its path.
        tellUser(QStringLiteral("Folvara was not found. The shared items wait in ")
                 + packageFolder);
        completeRequest(ShareExtensionContext::Outcome::failed);
        return;
    }
    QProcess process;
    process.setProgram(*program);
    process.setArguments({packageFolder});
    // A detached process lives on when this program exits. True means that it started, not that it
    // has taken in the package.
    if (process.startDetached()) {
        shareLog().info(QStringLiteral("Successfully opened folder"));
        completeRequest(ShareExtensionContext::Outcome::handedOver);
    } else {
        shareLog().error(QStringLiteral("Failed to open folder: ") + process.errorString());
        tellUser(QStringLiteral("Folvara could not be started: ") + process.errorString());
        completeRequest(ShareExtensionContext::Outcome::failed);
    }
}

// Ending the request emits ended, whose receiver in main hides the sheet and exits with the
// outcome as status, so nothing that the user must see may come after it.
void ShareViewController::completeRequest(ShareExtensionContext::Outcome outcome)
{
    if (!m_context)
        return;
    m_context->completeRequest(outcome, [](bool expired) {
        shareLog().debug(QStringLiteral("SHARED Complete. Expired = ")
                         + (expired ? QStringLiteral("true") : QStringLiteral("false")));
    });
}

void ShareViewController::tellUser(const QString &message)
{
    // Standard error gets the message in every case, because with --post there is no sheet to show
    // a box over.
    std::fprintf(stderr, "folvara-share: %s\n", qPrintable(message));
    if (isVisible())
        QMessageBox::warning(this, QStringLiteral("Folvara"), message);
}

// Drops the last part of the program's own identifier to get the application's:
// "org.example.app.share" gives "org.example.app". A single part such as "share" gives an empty
// text, for which no application is then found.
QString ShareViewController::applicationBundleIdentifier(const QString &ownIdentifier)
{
    QStringList parts = ownIdentifier.split(u'.');
    if (ownIdentifier.isEmpty() || parts.size() < 2)
        return {};
    parts.removeLast();
    return parts.join(u'.');
}

std::optional<QString>
ShareViewController::applicationForBundleIdentifier(const QString &identifier)
{
    if (identifier.isEmpty())
        return std::nullopt;
    // The last part of the identifier serves as the program's file name: "org.example.app" looks
    // for "app".
    const QString name = identifier.section(u'.', -1);
    // A program beside this one is preferred to one on the search path, so programs installed
    // together find each other.
    const QFileInfo beside(QCoreApplication::applicationDirPath() + u'/' + name);
    if (beside.isFile() && beside.isExecutable())
        return beside.filePath();
    const QString onPath = QStandardPaths::findExecutable(name);
    return onPath.isEmpty() ? std::nullopt : std::optional(onPath);
}
