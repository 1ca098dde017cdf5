#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

namespace platform {
class ManagedObjectModel;
}

namespace schemacodegen {

// The typed accessor code of a model: for every entity "<entity>-generated.h" with the class
// <Entity>Generated (a base of the hand-written record class in Database/Schema), and
// "schema-classes.h/.cpp" with the class registration and the check of a loaded model against
// the generated code. Keys are file names, values their contents.
//
// Throws std::runtime_error for a model the generated C++ cannot express: an entity or
// attribute name that is a C++ keyword or hides a member of platform::ManagedObject.
QMap<QString, QByteArray> generateSchemaFiles(const platform::ManagedObjectModel &model);

// "DocumentTypeSchema" → "document-type-schema": the file name stem of a record class.
QString fileStemForClass(const QString &className);

} // namespace schemacodegen
