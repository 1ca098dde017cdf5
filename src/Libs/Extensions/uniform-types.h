#pragma once

#include "Platform/Foundation/ut-type.h"

#include <optional>

// The uniform types the application declares or looks up. Each is made once, at first use; a
// looked-up type that the registry does not know stays absent for the life of the process.
namespace UniformType {

// "de.vantrell.folvara.library" (declared): a library package.
platform::UTType vqLibrary();
// "com.parvello.folvara.library" (looked up): a second library type.
std::optional<platform::UTType> vqLibraryAlternative();
// "de.vantrell.folvara.folder" (declared): a library stored as a plain folder.
platform::UTType vqLibraryFolder();
// "de.vantrell.folvara.import-package" (declared): the share extension's hand-over folder.
platform::UTType vqImportPackage();
// "de.vantrell.folvara.import-json" (declared): a JSON file of documents to import.
platform::UTType vqImportJson();
// "com.parvello.folvara.import" (looked up): a further import file type.
std::optional<platform::UTType> vqImport();
// "com.apple.mail.emlx" (looked up; else the generic e-mail message type).
platform::UTType vqMailEmlx();
// "com.apple.mail.email" (looked up; else the type of "message/rfc822" looked up as an
// identifier; else the generic e-mail message type).
platform::UTType vqMailEmail();

} // namespace UniformType
