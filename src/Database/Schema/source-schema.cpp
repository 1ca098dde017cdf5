/*
 * Resolves the folder of an import source and derives from it what the settings pane shows:
 * subtitle, image name and whether deleting after import may be offered. folderURL is the centre:
 * subTitle, canDeleteAfterImport and the keyed access all go through it. Its results sit in a
 * process-wide cache behind a shared mutex, and deleting a record removes its entry. New records
 * get this device's id, by which vqAllActiveWithMoc later finds them.
 */
#include "Database/Schema/source-schema.h"

#include "Libs/Extensions/files.h"
#include "Platform/Store/fetch-request.h"
#include "Platform/Store/managed-object-context.h"
#include "Platform/Store/predicate.h"
#include "Settings/UserDefaults/device-id.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <mutex>
#include <shared_mutex>

namespace {

// The folders of all sources of the process by uid: read at once from any thread, written
// alone.
struct SourceURLCache
{
    std::shared_mutex lock;
    QHash<QString, QUrl> urls;
};

SourceURLCache &sourceURLCache()
{
    static SourceURLCache cache;
    return cache;
}

std::optional<QUrl> fileURLOfPath(const std::optional<QString> &path)
{
    if (!path || path->isEmpty())
        return std::nullopt;
    return vqFileURLFromAny(*path);
}

} // namespace

void SourceSchema::awakeFromInsert()
{
    SourceSchemaGenerated::awakeFromInsert();
    if (!did())
        setDid(vqDeviceId());
}

// Without this the process-wide cache would keep the folder under the uid of a deleted record.
void SourceSchema::prepareForDeletion()
{
    SourceSchemaGenerated::prepareForDeletion();
    removeCachedURL(uid());
}

std::optional<QUrl> SourceSchema::folderURL() const
{
    // Without a uid there is no cache key, so the folder comes straight from `folderPath` and
    // `pattern` is not consulted.
    const std::optional<QString> key = uid();
    if (!key || key->isEmpty())
        return fileURLOfPath(folderPath());
    SourceURLCache &cache = sourceURLCache();
    {
        // The shared lock ends with this block, before the unique one is taken below: a
        // shared_mutex cannot be upgraded, and asking for both in one thread would deadlock. A
        // cached URL hides later changes of `pattern` or `folderPath` until removeCachedURL is
        // called.
        std::shared_lock reading(cache.lock);
        const auto found = cache.urls.constFind(*key);
        if (found != cache.urls.constEnd())
            return *found;
    }
    std::optional<QUrl> url;
    const std::optional<QString> bookmark = pattern();
    const auto bytes = bookmark ? QByteArray::fromBase64Encoding(
                           bookmark->toLatin1(), QByteArray::AbortOnBase64DecodingErrors)
                                : QByteArray::FromBase64Result {};
    // An absent or empty bookmark also counts as decoded without error, so both are ruled out by
    // name. Text that is not base64 fails to decode and leads to `folderPath`.
    if (bookmark && !bookmark->isEmpty() && bytes)
        url = vqFileURLFromAny(*bytes); // a bookmark that no longer resolves gives none
    else
        url = fileURLOfPath(folderPath());
    // Only a found URL is stored, which is why a failed lookup is tried again. Two threads may
    // resolve the same uid at once; the later insert then replaces the earlier.
    if (url) {
        std::unique_lock writing(cache.lock);
        cache.urls.insert(*key, *url);
    }
    return url;
}

std::optional<QString> SourceSchema::imageName() const
{
    const std::optional<qint64> kind = mode();
    if (!kind)
        return std::nullopt;
    switch (*kind) {
    case 0:
        return QStringLiteral("Files");
    case 1:
        return QStringLiteral("Mail");
    default:
        return QStringLiteral("Folder");
    }
}

QString SourceSchema::subTitle() const
{
    const std::optional<QUrl> url = folderURL();
    if (!url)
        return QString();
    const QString path = url->toLocalFile();
    const QString home = QDir::homePath();
    // The slash keeps sibling folders apart: with home "/home/ann", "/home/ann/Scans" becomes
    // "~/Scans" while "/home/annex" stays whole. The home folder itself becomes "~".
    if (path == home || path.startsWith(home + QLatin1Char('/')))
        return QLatin1Char('~') + path.mid(home.size());
    return path;
}

bool SourceSchema::canDeleteAfterImport() const
{
    if (deleteAfterImport().value_or(false))
        return true;
    // An unknown folder, or a path that is no directory, gives false: nothing shows that it is
    // empty.
    const std::optional<QUrl> url = folderURL();
    if (!url || !QFileInfo(url->toLocalFile()).isDir())
        return false;
    const QStringList entries
        = QDir(url->toLocalFile())
              .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // Visible means that the name has no leading dot. An empty folder, or one holding just
    // ".DS_Store", gives true; one "invoice.pdf" gives false.
    return std::all_of(entries.begin(), entries.end(),
                       [](const QString &name) { return name.startsWith(QLatin1Char('.')); });
}

void SourceSchema::removeCachedURL(const std::optional<QString> &uid)
{
    if (!uid || uid->isEmpty())
        return;
    SourceURLCache &cache = sourceURLCache();
    std::unique_lock writing(cache.lock);
    cache.urls.remove(*uid);
}

std::vector<std::shared_ptr<SourceSchema>>
SourceSchema::vqAllActiveWithMoc(platform::ManagedObjectContext &moc)
{
    std::vector<std::shared_ptr<SourceSchema>> sources;
    moc.performAndWait([&] {
        platform::FetchRequest request(entityName.toString());
        request.setPredicate(
            platform::Predicate::fromFormat(u"(deleted_ <> TRUE) AND did == %@", {vqDeviceId()}));
        // The exception is caught inside the block so that it does not leave performAndWait.
        try {
            for (const platform::ManagedObjectPtr &record : moc.fetch(request)) {
                if (auto source = std::dynamic_pointer_cast<SourceSchema>(record))
                    sources.push_back(std::move(source));
            }
        } catch (const std::exception &) {
            // a failing fetch: no sources
        }
    });
    return sources;
}

// A known key without a value answers with an invalid QVariant inside the optional, so the
// generated class is not asked for it.
std::optional<QVariant> SourceSchema::customValue(QStringView key) const
{
    if (key == u"folderURL") {
        const std::optional<QUrl> url = folderURL();
        return url ? QVariant(*url) : QVariant();
    }
    if (key == u"image") {
        const std::optional<QString> name = imageName();
        return name ? QVariant(*name) : QVariant();
    }
    if (key == u"subTitle")
        return subTitle();
    if (key == u"canDeleteAfterImport")
        return canDeleteAfterImport();
    return SourceSchemaGenerated::customValue(key);
}

// Keep these keys in step with the cases of customValue.
bool SourceSchema::hasCustomKey(QStringView key) const
{
    return key == u"folderURL" || key == u"image" || key == u"subTitle"
        || key == u"canDeleteAfterImport" || SourceSchemaGenerated::hasCustomKey(key);
}
