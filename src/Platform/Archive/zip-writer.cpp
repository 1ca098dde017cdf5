/*
 * Packs files and folders into a ZIP archive with libzip and reads names and single entries back.
 * Packing collects the names first, writes to a hidden partial file beside the target and renames
 * it into place at the end, so a failure before that leaves an existing target as it was. The
 * sources must stay in place until the archive is closed, because libzip reads them only then.
 * Packing reports failures as ArchiveError, while the two readers return std::nullopt.
 */
#include "Platform/Archive/zip-writer.h"

#include "Platform/Archive/archive-error.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <zip.h>

namespace platform {

namespace {

[[noreturn]] void fail(const QString &message)
{
    throw ArchiveError(ArchiveError::Code::zipFailed, message);
}

QString zipErrorText(zip_t *archive)
{
    return QString::fromUtf8(zip_strerror(archive));
}

// The archive being built; discarded unless closed.
class OpenArchive
{
public:
    explicit OpenArchive(const QString &path)
    {
        int error = 0;
        m_archive
            = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        // Without an archive there is no handle to ask for the error, so the text is built from
        // the bare code. It is copied before zip_error_fini() releases it.
        if (!m_archive) {
            zip_error_t details;
            zip_error_init_with_code(&details, error);
            const QString text = QString::fromUtf8(zip_error_strerror(&details));
            zip_error_fini(&details);
            fail(QStringLiteral("Cannot create the ZIP archive ") + path + QStringLiteral(": ")
                 + text);
        }
    }
    ~OpenArchive()
    {
        if (m_archive)
            zip_discard(m_archive);
    }
    OpenArchive(const OpenArchive &) = delete;
    OpenArchive &operator=(const OpenArchive &) = delete;

    zip_t *get() const { return m_archive; }

    void close(const QString &path)
    {
        // After success libzip has freed the handle, and clearing the member keeps the destructor
        // from discarding it again. After a failure the handle is still valid: it supplies the
        // error text, and the destructor then discards it.
        if (zip_close(m_archive) != 0)
            fail(QStringLiteral("Cannot write the ZIP archive ") + path + QStringLiteral(": ")
                 + zipErrorText(m_archive));
        m_archive = nullptr;
    }

private:
    zip_t *m_archive = nullptr;
};

void addEntry(zip_t *archive, const QFileInfo &info, const QString &name)
{
    const QByteArray entryName = name.toUtf8();
    if (info.isDir()) {
        if (zip_dir_add(archive, entryName.constData(), ZIP_FL_ENC_UTF_8) < 0)
            fail(QStringLiteral("Cannot add the folder ") + name + QStringLiteral(": ")
                 + zipErrorText(archive));
        return;
    }
    // Start 0 and length -1 take the whole file.
    zip_source_t *source
        = zip_source_file(archive, QFile::encodeName(info.absoluteFilePath()).constData(), 0, -1);
    if (!source)
        fail(QStringLiteral("Cannot read ") + info.absoluteFilePath() + QStringLiteral(": ")
             + zipErrorText(archive));
    // libzip takes over the source only when the call succeeds, so after a failure it has to be
    // freed here.
    if (zip_file_add(archive, entryName.constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
        zip_source_free(source);
        fail(QStringLiteral("Cannot add ") + name + QStringLiteral(": ") + zipErrorText(archive));
    }
}

// The items and, for folders, everything inside them, relative to `base`, sorted.
QStringList entryNames(const QDir &base, const QStringList &items)
{
    QStringList names;
    for (const QString &item : items) {
        const QString path = base.filePath(item);
        // Must come before the isDir() test, which follows links: a link to a folder would
        // otherwise be walked like a folder.
        if (QFileInfo(path).isSymLink())
            continue;
        names.append(base.relativeFilePath(path));
        if (!QFileInfo(path).isDir())
            continue;
        // Hidden and system files are packed too; links are left out as above.
        QDirIterator walk(path,
                          QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot
                              | QDir::NoSymLinks,
                          QDirIterator::Subdirectories);
        while (walk.hasNext())
            names.append(base.relativeFilePath(walk.next()));
    }
    // Puts a folder before its contents, "a" before "a/b", and makes the order independent of the
    // file system. Duplicates stay: an item given twice, or along with a folder that contains it,
    // makes libzip refuse the second entry.
    names.sort();
    return names;
}

} // namespace

void zipFolderContents(const QString &folder, const QString &archivePath)
{
    const QDir base(folder);
    if (!QFileInfo(folder).isDir())
        fail(QStringLiteral("No folder to pack at ") + folder);
    // Names only the top level, since zipItems() descends into folders itself. An empty folder
    // gives an empty list and so an empty ZIP file.
    zipItems(folder,
             base.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot
                            | QDir::NoSymLinks),
             archivePath);
}

void zipItems(const QString &folder, const QStringList &items, const QString &archivePath)
{
    const QFileInfo root(folder);
    if (!root.isDir())
        fail(QStringLiteral("No folder to pack at ") + folder);
    const QFileInfo target(archivePath);
    if (!QFileInfo(target.absolutePath()).isDir())
        fail(QStringLiteral("The folder of the ZIP archive does not exist: ")
             + target.absolutePath());
    // Being in the target's own folder keeps the final rename within one file system, and the UUID
    // keeps simultaneous runs for the same target apart.
    const QString partial = target.absolutePath() + QStringLiteral("/.") + target.fileName()
        + QLatin1Char('.') + QUuid::createUuid().toString(QUuid::Id128)
        + QStringLiteral(".partial");

    const QDir base(root.absoluteFilePath());
    // Items must exist and stay inside the folder. Whole path components are compared, so "a/../b"
    // is refused while "a..b" is accepted.
    for (const QString &item : items) {
        if (item.isEmpty() || item.startsWith(u'/')
            || item.split(u'/').contains(QStringLiteral(".."))
            || !QFileInfo::exists(base.filePath(item)))
            fail(QStringLiteral("Nothing to pack at ") + base.filePath(item));
    }
    // Collected before the partial file exists; otherwise that file would be packed too when the
    // target lies inside the folder.
    const QStringList names = entryNames(base, items);

    // On an exception the OpenArchive is destroyed first, discarding the archive, and only then
    // does the handler remove what is left on disk.
    try {
        OpenArchive archive(partial);
        for (const QString &name : std::as_const(names)) {
            const QFileInfo info(base.filePath(name));
            if (info.isSymLink())
                continue;
            addEntry(archive.get(), info, name);
        }
        archive.close(partial);
    } catch (...) {
        QFile::remove(partial);
        throw;
    }
    // An empty archive is never written by libzip: make the empty ZIP file ourselves.
    if (!QFileInfo::exists(partial)) {
        // An end-of-directory record with no entries: the four signature bytes, with the other 18
        // set to zero by the initialiser.
        static const char emptyZip[22] = {'P', 'K', 5, 6};
        QFile file(partial);
        // The bytes are buffered: only the flush tells whether they reached the file.
        if (!file.open(QIODevice::WriteOnly) || file.write(emptyZip, 22) != 22 || !file.flush()) {
            QFile::remove(partial);
            fail(QStringLiteral("Cannot write the ZIP archive ") + archivePath);
        }
        file.close();
    }
    // Replaces an existing target in one step on POSIX systems, where QFile::rename() would refuse
    // to overwrite it.
    if (::rename(QFile::encodeName(partial).constData(),
                 QFile::encodeName(target.absoluteFilePath()).constData())
        != 0) {
        // Saved first because removing the file may change errno.
        const int error = errno;
        QFile::remove(partial);
        fail(QStringLiteral("Cannot put the ZIP archive in place at ") + archivePath
             + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error)));
    }
}

namespace {

// Drops the error code, as both callers only tell success from failure. They have to discard the
// handle themselves.
zip_t *openForReading(const QString &path)
{
    int error = 0;
    return zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
}

} // namespace

// An archive without entries gives an empty list, one that cannot be opened std::nullopt.
std::optional<QStringList> zipEntryNames(const QString &archivePath)
{
    zip_t *archive = openForReading(archivePath);
    if (!archive)
        return std::nullopt;
    QStringList names;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        // An entry whose name cannot be read is skipped, so the list can be shorter than the
        // count.
        if (const char *name = zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_GUESS))
            names.append(QString::fromUtf8(name));
    }
    zip_discard(archive);
    return names;
}

// std::nullopt stands alike for an unreadable archive, a missing entry, an unknown size and an
// incomplete read. An empty entry gives an empty QByteArray instead.
std::optional<QByteArray> zipEntryData(const QString &archivePath, const QString &entryName)
{
    zip_t *archive = openForReading(archivePath);
    if (!archive)
        return std::nullopt;
    std::optional<QByteArray> result;
    zip_stat_t stat;
    const QByteArray name = entryName.toUtf8();
    // The size may be used only when its bit in `valid` is set.
    if (zip_stat(archive, name.constData(), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE)) {
        if (zip_file_t *file = zip_fopen(archive, name.constData(), 0)) {
            QByteArray bytes(qsizetype(stat.size), '\0');
            // A short read or an error (-1) leaves the result unset, so partial data is not
            // returned.
            if (zip_fread(file, bytes.data(), stat.size) == zip_int64_t(stat.size))
                result = bytes;
            zip_fclose(file);
        }
    }
    zip_discard(archive);
    return result;
}

} // namespace platform
