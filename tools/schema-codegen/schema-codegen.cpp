// schema-codegen: writes the typed accessors of the record classes from the model description.
//
//   schema-codegen <model.json> <folder>          writes the files that differ
//   schema-codegen --check <model.json> <folder>  fails when the folder is not what it would write

#include "Platform/Store/managed-object-model.h"
#include "schema-writer.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringList>
#include <cstdio>
#include <exception>

namespace {

void print(FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fputc('\n', stream);
}

// Sets *exists to whether the file could be opened, so a file that is there but unreadable counts
// as missing. The flag lets callers tell an empty file from an absent one, as both come back as
// empty bytes.
QByteArray readFile(const QString &path, bool *exists)
{
    QFile file(path);
    *exists = file.open(QIODevice::ReadOnly);
    return *exists ? file.readAll() : QByteArray();
}

// The files of the folder that the generator owns: what it wrote before.
QStringList generatedNames(const QDir &folder)
{
    // The name alone marks ownership: write() deletes a file matching this pattern once the model
    // no longer yields it, so a hand-written header here must not end in "-generated.h".
    QStringList names = folder.entryList({QStringLiteral("*-generated.h")}, QDir::Files);
    for (const char *name : {"schema-classes.h", "schema-classes.cpp"}) {
        if (folder.exists(QLatin1String(name)))
            names.append(QLatin1String(name));
    }
    return names;
}

// Compares in both directions, expected files against the folder and then the folder against the
// expected files, and changes nothing on disk. Returns 0 on a match, otherwise 1 with the names on
// stderr.
int check(const QMap<QString, QByteArray> &files, const QDir &folder, const QString &modelPath)
{
    QStringList stale;
    for (auto it = files.begin(); it != files.end(); ++it) {
        bool exists = false;
        // readFile() has to run first because it sets exists. The second test matters when the
        // expected content is empty, since a missing file would compare equal to it.
        if (readFile(folder.filePath(it.key()), &exists) != it.value() || !exists)
            stale.append(it.key());
    }
    for (const QString &name : generatedNames(folder)) {
        if (!files.contains(name))
            stale.append(name + QStringLiteral(" (no longer generated)"));
    }
    if (stale.isEmpty())
        return 0;
    print(stderr, QStringLiteral("%1 does not match %2:").arg(folder.path(), modelPath));
    for (const QString &name : stale)
        print(stderr, QStringLiteral("  ") + name);
    print(stderr,
          QStringLiteral("regenerate with: cmake --build build --target regenerate-schema, "
                         "and commit the result"));
    return 1;
}

// Takes the folder by value because QDir::remove() is not const. It stops at the first failure
// with 1, keeping what was done so far; a rerun picks up the rest, as it compares contents again.
int write(const QMap<QString, QByteArray> &files, QDir folder)
{
    if (!folder.mkpath(QStringLiteral("."))) {
        print(stderr, QStringLiteral("cannot create ") + folder.path());
        return 1;
    }
    for (const QString &name : generatedNames(folder)) {
        if (!files.contains(name) && !folder.remove(name)) {
            print(stderr, QStringLiteral("cannot remove ") + folder.filePath(name));
            return 1;
        }
    }
    for (auto it = files.begin(); it != files.end(); ++it) {
        const QString path = folder.filePath(it.key());
        bool exists = false;
        if (readFile(path, &exists) == it.value() && exists)
            continue; // unchanged files keep their time stamps, so nothing rebuilds
        QSaveFile file(path);
        // QSaveFile writes to a temporary file that replaces the target only in commit(), so a
        // failed write leaves the old file whole.
        if (!file.open(QIODevice::WriteOnly) || file.write(it.value()) != it.value().size()
            || !file.commit()) {
            print(stderr, QStringLiteral("cannot write ") + path);
            return 1;
        }
        print(stdout, QStringLiteral("wrote ") + path);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    // The option counts only in first place: "model.json folder --check" leaves three arguments
    // and ends in the usage message with exit code 2.
    const bool checking = !args.isEmpty() && args.first() == u"--check";
    if (checking)
        args.removeFirst();
    if (args.size() != 2) {
        print(stderr, QStringLiteral("usage: schema-codegen [--check] <model.json> <folder>"));
        return 2;
    }
    try {
        const auto model = platform::ManagedObjectModel::fromFile(args[0]);
        // All contents are built in memory before the folder is touched, so a model that throws
        // leaves it unchanged.
        const QMap<QString, QByteArray> files = schemacodegen::generateSchemaFiles(*model);
        const QDir folder(args[1]);
        return checking ? check(files, folder, args[0]) : write(files, folder);
    } catch (const std::exception &e) {
        print(stderr, QStringLiteral("schema-codegen: ") + QString::fromUtf8(e.what()));
        return 1;
    }
}
