#pragma once

#include <span>

namespace platform {

// One declared uniform type. Lists are blank-separated; the first MIME type and the first
// extension are the preferred ones. Where two types claim the same MIME type or extension,
// the one earlier in the table answers lookups.
struct UTTypeDeclaration
{
    const char *identifier;
    const char *parents;
    const char *mimeTypes;
    const char *extensions;
};

// The types the system declares, followed by those the application exports (on the original
// platform they come from the application's property list).
std::span<const UTTypeDeclaration> declaredUTTypes();

} // namespace platform
