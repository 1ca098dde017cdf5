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
    // The root context's queue serialises finding and making a tag, so two threads asking for
    // the same new title at once make one tag, and no lock is held while a queue is waited for
    // (a child's save waits for its parent's queue). The tag is saved from the root, so the
    // caller's own pending changes are not saved with it.
    std::shared_ptr<platform::ManagedObjectContext> root = moc->shared_from_this();
    while (std::shared_ptr<platform::ManagedObjectContext> parent = root->parentContext())
        root = std::move(parent);
    std::optional<QString> uid;
    root->performAndWait([&] {
        if (const std::optional<QString> cached = workspace->cachedTag(title)) {
            // A tag deleted since it was cached must not be attached again.
            if (vqGetRecord<TagSchema>(root.get(), *cached)) {
                uid = cached;
                return;
            }
            workspace->removeCachedTag(title);
        }
        std::shared_ptr<TagSchema> tag = vqGetRecordByTitle<TagSchema>(root.get(), title);
        if (!tag && create) {
            try {
                tag = vqInsertRecord<TagSchema>(*root, std::nullopt, title);
            } catch (const std::exception &error) {
                vqLog().warning(QStringLiteral("Could not make a tag: ")
                                + QString::fromUtf8(error.what()));
                return;
            }
            vqSaveAndHandleError(*root);
        }
        uid = tag ? tag->uid() : std::nullopt;
        if (uid)
            workspace->cacheTag(title, *uid);
        else
            workspace->removeCachedTag(title);
    });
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
