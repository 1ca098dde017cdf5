#include "Applescript/scripting-command-line.h"

#include "App/app-services.h"
#include "Applescript/folvara-scripting.h"
#include "Library/qk-folvara-library.h"
#include "Platform/Document/document-controller.h"
#include "Platform/Foundation/operation-queue.h"
#include "Platform/Foundation/user-defaults.h"
#include "Platform/Scripting/scripting-service.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QTimer>
#include <span>

namespace {

// One option of a command: "--flag" alone sets the key to true, "--flag VALUE" to the text.
struct CommandLineOption
{
    QLatin1StringView flag;
    QLatin1StringView key;
    bool takesValue;
};

constexpr CommandLineOption exportOptions[] = {
    {QLatin1StringView("--format"), QLatin1StringView("format"), true},
    {QLatin1StringView("--file"), QLatin1StringView("file"), true},
    {QLatin1StringView("--paid"), QLatin1StringView("paid"), false},
    {QLatin1StringView("--confirmed"), QLatin1StringView("confirmed"), false},
    {QLatin1StringView("--mark"), QLatin1StringView("mark"), false},
    {QLatin1StringView("--date-type"), QLatin1StringView("dateType"), true},
    {QLatin1StringView("--from"), QLatin1StringView("from"), true},
    {QLatin1StringView("--to"), QLatin1StringView("to"), true},
};
constexpr CommandLineOption importOptions[] = {
    {QLatin1StringView("--type"), QLatin1StringView("type"), true},
};

struct CommandLineCommand
{
    QLatin1StringView name;
    std::span<const CommandLineOption> options;
    QLatin1StringView usage;
};
const CommandLineCommand commands[] = {
    {QLatin1StringView("export"), exportOptions,
     QLatin1StringView("folvara export [DocumentSchema|CategorySchema|ContactSchema|TagSchema] "
                       "[--format json|plist] [--file PATH] [--paid] [--confirmed] [--mark] "
                       "[--date-type ATTRIBUTE] [--from DATE] [--to DATE] [--library PATH]")},
    {QLatin1StringView("import"), importOptions,
     QLatin1StringView("folvara import [--type url|path|json|mail|html] VALUE|- [--library PATH]\n"
                       "  '-' reads the value from standard input")},
};

const QLatin1StringView libraryFlag("--library");

struct ParsedCommand
{
    const CommandLineCommand *command = nullptr;
    QVariantMap arguments;
    std::optional<QString> library;
    std::optional<QString> error;
};

ParsedCommand parse(const QStringList &arguments)
{
    ParsedCommand parsed;
    for (const CommandLineCommand &command : commands) {
        if (arguments.value(1) == command.name)
            parsed.command = &command;
    }
    if (!parsed.command)
        return parsed;
    for (qsizetype n = 2; n < arguments.size(); ++n) {
        const QString &word = arguments.at(n);
        if (word == libraryFlag) {
            if (++n >= arguments.size())
                return parsed.error = QStringLiteral("--library needs a path"), parsed;
            parsed.library = arguments.at(n);
            continue;
        }
        if (word.startsWith(QLatin1String("--"))) {
            const auto option
                = std::find_if(parsed.command->options.begin(), parsed.command->options.end(),
                               [&](const CommandLineOption &o) { return o.flag == word; });
            if (option == parsed.command->options.end())
                return parsed.error = QStringLiteral("Unknown option ") + word, parsed;
            if (!option->takesValue) {
                parsed.arguments.insert(option->key, true);
                continue;
            }
            if (++n >= arguments.size())
                return parsed.error = word + QStringLiteral(" needs a value"), parsed;
            parsed.arguments.insert(option->key, arguments.at(n));
            continue;
        }
        if (parsed.arguments.contains(QString()))
            return parsed.error = QStringLiteral("Unexpected argument ") + word, parsed;
        if (word == u"-" && parsed.command->name == QLatin1String("import")) {
            QFile input;
            if (!input.open(stdin, QIODevice::ReadOnly))
                return parsed.error = QStringLiteral("Cannot read standard input"), parsed;
            parsed.arguments.insert(QString(), input.readAll());
        } else {
            parsed.arguments.insert(QString(), word);
        }
    }
    return parsed;
}

// Waits on the main loop until `done` holds, at most `timeout`.
bool waitUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout)
{
    const QDeadlineTimer deadline(timeout);
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || deadline.hasExpired())
            loop.quit();
    });
    poll.start();
    if (!done())
        loop.exec();
    return done();
}

std::optional<QUrl> libraryToOpen(const std::optional<QString> &path,
                                  const platform::DocumentController &controller)
{
    if (path)
        return QUrl::fromLocalFile(QFileInfo(*path).absoluteFilePath());
    const QList<QUrl> recent = controller.recentDocumentURLs();
    return recent.isEmpty() ? std::nullopt : std::optional(recent.first());
}

// Opens the library in this process, runs the command there and closes it again.
std::optional<int> runWithOwnLibrary(const ParsedCommand &parsed, QTextStream &out,
                                     QTextStream &err)
{
    platform::DocumentController controller(
        [](const QUrl &, const QString &) { return std::make_shared<QKFolvaraLibrary>(); },
        &platform::UserDefaults::standard());
    const std::optional<QUrl> url = libraryToOpen(parsed.library, controller);
    if (!url) {
        err << "No library given (--library PATH) and none opened before." << Qt::endl;
        return 1;
    }
    std::shared_ptr<QKFolvaraLibrary> library;
    std::exception_ptr failure;
    controller.openDocument(
        *url, false,
        [&](std::shared_ptr<platform::Document> document, bool, std::exception_ptr error) {
            library = std::dynamic_pointer_cast<QKFolvaraLibrary>(document);
            failure = error;
        });
    const auto settled = [&] {
        return !library || library->libraryState() == LibraryState::ready
            || library->libraryState() == LibraryState::closed;
    };
    if (!library || !waitUntil(settled, std::chrono::minutes(5))
        || library->libraryState() != LibraryState::ready) {
        err << "Cannot open the library " << url->toLocalFile() << Qt::endl;
        if (library)
            library->close();
        return 1;
    }
    const std::optional<QString> result = folvaraScriptingDefinition().run(
        parsed.command->name, parsed.arguments, QStringLiteral("command line"));
    out << result.value_or(QString()) << Qt::endl;
    // Let queued work (an import's batch) finish before the library closes.
    if (const auto queue = library->importQueue())
        waitUntil([&] { return queue->operationCount() == 0; }, std::chrono::minutes(30));
    library->close();
    return 0;
}

} // namespace

std::optional<int> runScriptingCommandLine(const QStringList &arguments)
{
    const ParsedCommand parsed = parse(arguments);
    if (!parsed.command)
        return std::nullopt;
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (parsed.error) {
        err << *parsed.error << Qt::endl << "Usage: " << parsed.command->usage << Qt::endl;
        return 2;
    }
    // A running program owns its libraries: a second opening of one here would race it.
    if (const auto call
        = platform::runScriptingCommandOnBus(parsed.command->name, parsed.arguments)) {
        if (parsed.library)
            err << "Folvara is running: the command goes to its current library, not to "
                << *parsed.library << Qt::endl;
        if (call->error) {
            err << *call->error << Qt::endl;
            return 1;
        }
        out << call->result << Qt::endl;
        return 0;
    }
    return runWithOwnLibrary(parsed, out, err);
}

std::optional<int> runScriptingCommandLine(int &argc, char **argv)
{
    if (argc < 2 || !parse({QString(), QString::fromLocal8Bit(argv[1])}).command)
        return std::nullopt;
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Folvara"));
    QCoreApplication::setOrganizationName(QStringLiteral("Folvara"));
    installAppServices();
    return runScriptingCommandLine(app.arguments());
}
