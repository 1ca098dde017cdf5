#pragma once

#include "Generated/Schema/source-schema-generated.h"

#include <QUrl>
#include <memory>
#include <optional>
#include <vector>

// A watched import folder of one machine (`did`).
// The typed accessors of its stored attributes are generated from the model description;
// the behaviour of the record kind is written here.
class SourceSchema : public SourceSchemaGenerated
{
public:
    // The folder: from the bookmark in `pattern` when it holds base64 text (a bookmark that no
    // longer resolves gives none, without trying `folderPath`), else from `folderPath`. Found
    // URLs are kept per uid for the process, shared by every open library, until the record
    // is deleted; a failed lookup is tried again at the next read.
    std::optional<QUrl> folderURL() const;
    // The name of the image of the source's kind: "Files" (mode 0), "Mail" (1), "Folder"
    // (any other); none without a mode.
    std::optional<QString> imageName() const;
    // The folder's path with the home folder as "~", or an empty text.
    QString subTitle() const;
    // Whether "delete after import" may be on: it is on already, or the folder holds no
    // visible entry that an import would remove.
    bool canDeleteAfterImport() const;

    // Forgets the cached folder of a uid; nothing for none or an empty one.
    static void removeCachedURL(const std::optional<QString> &uid);
    // This machine's live sources (any `active`), unsorted.
    static std::vector<std::shared_ptr<SourceSchema>>
    vqAllActiveWithMoc(platform::ManagedObjectContext &moc);

    // The computed keys above, for the settings pane's bindings.
    std::optional<QVariant> customValue(QStringView key) const override;
    bool hasCustomKey(QStringView key) const override;

protected:
    // A folder inserted without `did` belongs to this machine.
    void awakeFromInsert() override;
    void prepareForDeletion() override;
};
