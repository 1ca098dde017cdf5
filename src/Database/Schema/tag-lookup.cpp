#include "Database/CoreData/app-workspace.h"
#include "Database/CoreData/context-helpers.h"
#include "Database/Schema/tag-schema.h"
#include "Libs/LoggingCommon/logger.h"

#include <QRegularExpression>
#include <QSet>

QString TagSchema::vqNormalizedTitle(const QString &title)
{
    static const QRegularExpression separators(QStringLiteral("[\\s\\-,_;:'\"/\\\\<>#!?~+=|@$]+"),
                                               QRegularExpression::CaseInsensitiveOption
                                                   | QRegularExpression::MultilineOption);
    QString text = title;
    text.replace(separators, QStringLiteral("-"));
    while (text.startsWith(u'-'))
        text.remove(0, 1);
    while (text.endsWith(u'-'))
        text.chop(1);
    return text.toLower();
}

std::optional<QString> vqGetOrCreateTagUID(platform::ManagedObjectContext *moc,
                                           const QString &title, bool create)
{
    if (!moc) {
        vqLog().warning(QStringLiteral("No managed object context provided"));
        return std::nullopt;
    }
    if (title.isEmpty()) {
        vqLog().warning(QStringLiteral("Attempted to get or create tag with empty title"));
        return std::nullopt;
    }
    const std::shared_ptr<AppWorkspace> workspace = vqWorkspace(*moc);
    if (!workspace) {
        vqLog().warning(QStringLiteral("No workspace found for managed object context"));
        return std::nullopt;
    }
    // Held across lookup, insertion and save, so that two imports asking for the same new
    // title at once make one tag.
    std::lock_guard guard(workspace->tagCreationLock());
    if (const std::optional<QString> cached = workspace->cachedTag(title)) {
        // A tag deleted since it was cached must not be attached again.
        if (vqGetRecord<TagSchema>(moc, *cached))
            return cached;
        workspace->removeCachedTag(title);
    }
    if (const auto tag = vqGetRecordByTitle<TagSchema>(moc, title)) {
        const std::optional<QString> uid = tag->uid();
        if (uid)
            workspace->cacheTag(title, *uid);
        else
            workspace->removeCachedTag(title);
        return uid;
    }
    if (!create)
        return std::nullopt;
    std::shared_ptr<TagSchema> tag;
    moc->performAndWait([&] {
        try {
            tag = vqInsertRecord<TagSchema>(*moc, std::nullopt, title);
        } catch (const std::exception &error) {
            vqLog().warning(QStringLiteral("Could not make a tag: ")
                            + QString::fromUtf8(error.what()));
            return;
        }
        vqSaveAndHandleError(*moc);
    });
    const std::optional<QString> uid = tag ? tag->uid() : std::nullopt;
    if (uid)
        workspace->cacheTag(title, *uid);
    return uid;
}

QStringList vqUniqued(const QStringList &texts)
{
    QSet<QString> seen;
    QStringList result;
    for (const QString &text : texts) {
        if (seen.contains(text))
            continue;
        seen.insert(text);
        result.append(text);
    }
    return result;
}
