#pragma once

#include "Platform/Foundation/installed-service.h"

#include <QString>
#include <QVariant>
#include <optional>

// Expands a library's archived file-name template (the export template of its settings) for
// one record: the template tokens install the real expansion at start-up. Without it no
// template is expanded and documents are offered under the fallback name.
class FileNameTemplate
{
public:
    virtual ~FileNameTemplate() = default;

    // The path that the template gives for `object` (the record as predicates see it), or
    // nothing when it gives none. `archivedTemplate` is the stored text, nothing for none.
    // Called on the record's context queue.
    virtual std::optional<QString>
    filePath(const QVariant &object, const std::optional<QString> &archivedTemplate) const = 0;
};

// The installed expansion; empty until start-up installs one.
platform::InstalledService<FileNameTemplate> &fileNameTemplate();
