/*
 * Runs a scripting command given on the program's command line and turns its outcome into output
 * lines and an exit status. The argv entry builds the application object and passes Qt's argument
 * list to the other overload, where parse() fills a ParsedCommand from the option tables. The
 * command goes first to a running program over the bus; if there is none, runWithOwnLibrary()
 * opens a library in this process, and a result from either way is written by report(). The
 * command's direct parameter travels in the argument map under the empty key. The command table
 * also supplies the usage lines, while unknownLaunchOption() serves the launch of the window
 * instead.
 */
#include "Applescript/scripting-command-line.h"

#include "App/app-services.h"
#include "Applescript/folvara-scripting.h"
#include "Library/qk-folvara-library.h"
#include "Platform/Document/document-controller.h"
#include "Platform/Foundation/operation-queue.h"
#include "Platform/Foundation/qeb-log.h"
#include "Platform/Foundation/user-defaults.h"
#include "Platform/Scripting/scripting-service.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTextStream>
#include <QTimer>
#include <span>

using platform::ScriptOutcome;
using platform::ScriptStatus;

namespace {

// What an option's value is: none (a flag), text, a date that must read, or a path that is
// made absolute here (the running program has another working folder).
enum class OptionValue { flag, text, date, path };

// One option of a command: "--flag" alone sets the key to true, "--flag VALUE" to the value.
struct CommandLineOption
{
    QLatin1StringView flag;
    // The name the command looks up in its argument map; it can differ from the flag, as
    // "--date-type" fills "dateType".
    QLatin1StringView key;
    // Decides whether parse() takes the next word as the value and how it checks or converts it.
    OptionValue value;
};

// A flag left out leaves its key out of the map, so "--paid" can switch the filter on but there is
// no way to pass false. "--library" is missing here because parse() handles it for both commands.
constexpr CommandLineOption exportOptions[] = {
    {QLatin1StringView("--format"), QLatin1StringView("format"), OptionValue::text},
    {QLatin1StringView("--file"), QLatin1StringView("file"), OptionValue::path},
    {QLatin1StringView("--paid"), QLatin1StringView("paid"), OptionValue::flag},
    {QLatin1StringView("--confirmed"), QLatin1StringView("confirmed"), OptionValue::flag},
    {QLatin1StringView("--mark"), QLatin1StringView("mark"), OptionValue::flag},
    {QLatin1StringView("--date-type"), QLatin1StringView("dateType"), OptionValue::text},
    {QLatin1StringView("--from"), QLatin1StringView("from"), OptionValue::date},
    {QLatin1StringView("--to"), QLatin1StringView("to"), OptionValue::date},
};
// Without "--type" the type is worked out in resolveImportValue() or resolveImportPaths().
constexpr CommandLineOption importOptions[] = {
    {QLatin1StringView("--type"), QLatin1StringView("type"), OptionValue::text},
};

// The span and the views own nothing, so they must refer to arrays and literals that live as long
// as the program.
struct CommandLineCommand
{
    // Compared with the first argument and also passed on as the name of the command to run.
    QLatin1StringView name;
    std::span<const CommandLineOption> options;
    // Printed after "Usage: " or after seven spaces, which are equally wide; further lines must
    // bring their own indentation to line up.
    QLatin1StringView usage;
};
const CommandLineCommand commands[] = {
    {QLatin1StringView("export"), exportOptions,
     QLatin1StringView("folvara export [DocumentSchema|CategorySchema|ContactSchema|TagSchema] "
                       "[--format json|plist] [--file PATH] [--paid] [--confirmed] [--mark] "
                       "[--date-type ATTRIBUTE] [--from DATE] [--to DATE] [--library PATH]")},
    {QLatin1StringView("import"), importOptions,
     QLatin1StringView("folvara import [--type url|path|json|mail|html] VALUE|- [--library PATH]\n"
                       "       folvara import [--type path] PATH PATH... [--library PATH]\n"
                       "  without --type an existing file or folder is a path, anything else a "
                       "URL;\n  '-' reads the value from standard input (needs --type); several "
                       "files and folders\n  are one batch")},
};

// Its value ends up in ParsedCommand::library and not in the argument map, so the command itself
// does not receive it.
const QLatin1StringView libraryFlag("--library");

// How long a command may take, its work included: an import of thousands of files takes long,
// and the command ends when its batch has.
constexpr std::chrono::hours commandTimeLimit(6);

// Tested only where an option or a value of its own may stand: in "--format -h" the "-h" is taken
// as the format.
bool isHelpFlag(const QString &word)
{
    return word == u"--help" || word == u"-h";
}

// What parse() found out. A null command means the words name no scripting command; otherwise help
// or error, of which at most one is set, ends the run before a library is touched.
struct ParsedCommand
{
    // Points into the static command table, so copies of this struct stay valid.
    const CommandLineCommand *command = nullptr;
    // The empty key holds the direct parameter: text, raw bytes for content that was read from a
    // file or standard input, or a list of paths for a batch.
    QVariantMap arguments;
    std::optional<QString> library;
    std::optional<QString> error;
    bool help = false;
};

// An absolute path keeps its place, a relative one is joined to the folder, and "." and ".." are
// resolved in the text alone: "../x/a.pdf" in "/home/u" gives "/home/x/a.pdf". The file need not
// exist.
QString absolutePath(const QString &path, const QString &workingFolder)
{
    return QDir::cleanPath(QDir(workingFolder).absoluteFilePath(path));
}

// The import's value and type: a typed value as given (paths made absolute, "-" read from
// standard input); without a type an existing file or folder is a path, anything that reads as
// a URL with a scheme is one, the rest a path, which the command then reports missing.
std::optional<QString> resolveImportValue(ParsedCommand &parsed, const QString &workingFolder)
{
    const QVariant given = parsed.arguments.value(QString());
    // Kept optional so that a missing "--type" differs from one given as empty text; only the
    // missing one leads to the guess below.
    const std::optional<QString> type = parsed.arguments.contains(QStringLiteral("type"))
        ? std::optional(parsed.arguments.value(QStringLiteral("type")).toString())
        : std::nullopt;
    if (given.typeId() == QMetaType::QString && given.toString() == u"-") {
        // The guess further down looks at a name or URL, which says nothing about piped content,
        // so the type has to be given.
        if (!type)
            return QStringLiteral("Reading standard input needs --type json, mail or html");
        QFile input;
        if (!input.open(stdin, QIODevice::ReadOnly))
            return QStringLiteral("Cannot read standard input");
        // Blocks until the input ends; nothing is imported piece by piece.
        const QByteArray bytes = input.readAll();
        // A path or URL is text, and trimming removes the line break that a pipe usually adds:
        // "a.pdf\n" becomes "a.pdf". Other content stays as raw bytes, with no decoding applied
        // here.
        if (*type == u"path" || *type == u"url")
            parsed.arguments.insert(QString(), QString::fromLocal8Bit(bytes).trimmed());
        else
            parsed.arguments.insert(QString(), bytes);
        // Content is complete at this point and must not reach the check below, which would take
        // it for a file name. A path goes on to be made absolute.
        if (*type != u"path")
            return std::nullopt;
    }
    // Read again from the map, since the branch above may have replaced "-" by the path it read.
    const QString value = parsed.arguments.value(QString()).toString();
    // Content types take the content; a file that holds it is read here, as a mail program's
    // message or a saved export would be handed over.
    if (type && (*type == u"json" || *type == u"mail" || *type == u"html")) {
        // An existing file wins over literal content. Text that names no file, such as a JSON
        // object typed on the command line, stays in the map as given.
        if (QFileInfo(absolutePath(value, workingFolder)).isFile()) {
            QFile file(absolutePath(value, workingFolder));
            if (!file.open(QIODevice::ReadOnly))
                return QStringLiteral("Cannot read ") + value;
            // From here on the direct parameter is the file's bytes and no longer its name.
            parsed.arguments.insert(QString(), file.readAll());
        }
        return std::nullopt;
    }
    if (!type) {
        // An existing file comes first, so "note:1" is a path if such a file is there and a URL if
        // not. The scheme must be longer than one letter because "C:/a.pdf" would otherwise read
        // as a URL with the scheme "c".
        const QUrl url(value, QUrl::StrictMode);
        const bool isURL = !QFileInfo::exists(absolutePath(value, workingFolder)) && url.isValid()
            && url.scheme().size() > 1;
        // The guess is stored as if it had been typed, so the command receives an explicit type.
        parsed.arguments.insert(QStringLiteral("type"),
                                isURL ? QStringLiteral("url") : QStringLiteral("path"));
        if (isURL)
            return std::nullopt;
    } else if (*type != u"path") {
        return std::nullopt; // a URL as given
    }
    // An empty value stays empty: made absolute it would become the working folder, and the whole
    // folder would be imported.
    if (!value.isEmpty())
        parsed.arguments.insert(QString(), absolutePath(value, workingFolder));
    return std::nullopt;
}

// Several values are files and folders, imported as one batch by one opening of the library.
std::optional<QString> resolveImportPaths(ParsedCommand &parsed, const QStringList &values,
                                          const QString &workingFolder)
{
    // An invalid variant means that no type was given, which is accepted here just like "path".
    const QVariant type = parsed.arguments.value(QStringLiteral("type"));
    if (type.isValid() && type.toString() != u"path")
        return QStringLiteral("Only paths can be imported several at once");
    QStringList paths;
    for (const QString &value : values) {
        // Without this check "-" would turn into a file of that name in the working folder.
        if (value == u"-")
            return QStringLiteral("Standard input is one value alone");
        paths.append(absolutePath(value, workingFolder));
    }
    parsed.arguments.insert(QStringLiteral("type"), QStringLiteral("path"));
    // Replaces the last single word, which parse() left under the empty key, by the whole list.
    parsed.arguments.insert(QString(), paths);
    return std::nullopt;
}

// Walks the words once and stops at the first error or help flag, so "export --bad -h" reports the
// unknown option and "export -h --bad" shows the help. An option given twice keeps its later
// value.
ParsedCommand parse(const QStringList &arguments, const QString &workingFolder)
{
    ParsedCommand parsed;
    QStringList values;
    for (const CommandLineCommand &command : commands) {
        // value(1) answers an empty string when the list is too short, and that matches no command
        // name.
        if (arguments.value(1) == command.name)
            parsed.command = &command;
    }
    if (!parsed.command)
        return parsed;
    for (qsizetype n = 2; n < arguments.size(); ++n) {
        const QString &word = arguments.at(n);
        if (isHelpFlag(word)) {
            parsed.help = true;
            return parsed;
        }
        if (word == libraryFlag) {
            // The next word is taken whatever it looks like, even with a leading dash. The comma
            // expression in the return sets the error first and then returns the struct.
            if (++n >= arguments.size())
                return parsed.error = QStringLiteral("--library needs a path"), parsed;
            parsed.library = arguments.at(n);
            continue;
        }
        // A lone "-" is a value, the sign for standard input, and not an option.
        if (word.startsWith(u'-') && word != u"-") {
            const auto option
                = std::find_if(parsed.command->options.begin(), parsed.command->options.end(),
                               [&](const CommandLineOption &o) { return o.flag == word; });
            if (option == parsed.command->options.end())
                return parsed.error = QStringLiteral("Unknown option ") + word, parsed;
            if (option->value == OptionValue::flag) {
                parsed.arguments.insert(option->key, true);
                continue;
            }
            if (++n >= arguments.size())
                return parsed.error = word + QStringLiteral(" needs a value"), parsed;
            const QString &value = arguments.at(n);
            // The date is only tested here; the map receives the text as typed, so both ways of
            // running the command get the same text.
            if (option->value == OptionValue::date && !platform::scriptDateFromText(value))
                return parsed.error = word
                           + QStringLiteral(" needs a date (YYYY-MM-DD or ISO "
                                            "8601 date and time), not ")
                           + value,
                       parsed;
            // Paths are made absolute against the caller's folder before they can travel to
            // another process.
            parsed.arguments.insert(
                option->key,
                option->value == OptionValue::path ? absolutePath(value, workingFolder) : value);
            continue;
        }
        const bool import = parsed.command->name == QLatin1String("import");
        // The empty key doubles as the mark that a value was seen: in "export TagSchema
        // ContactSchema" the second name is the error. An import collects its words instead.
        if (parsed.arguments.contains(QString()) && !import)
            return parsed.error = QStringLiteral("Unexpected argument ") + word, parsed;
        values.append(word);
        // For an export this is the entity, and if no word is given the key stays absent. For an
        // import it is provisional and is settled after the loop.
        parsed.arguments.insert(QString(), word);
    }
    // Has to wait for the end of the loop, since "--type" may follow the values it applies to.
    if (parsed.command->name == QLatin1String("import")) {
        if (values.isEmpty())
            return parsed.error = QStringLiteral("No value to import"), parsed;
        if (values.size() > 1)
            parsed.error = resolveImportPaths(parsed, values, workingFolder);
        else
            parsed.error = resolveImportValue(parsed, workingFolder);
    }
    return parsed;
}

// Waits on the main loop until `done` holds, at most `timeout`.
bool waitUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout)
{
    // Starts counting here, so the first check of the condition is part of the time allowed.
    const QDeadlineTimer deadline(timeout);
    QEventLoop loop;
    QTimer poll;
    // The condition is asked every 20 ms from inside the event loop, so it should be quick and
    // change nothing.
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || deadline.hasExpired())
            loop.quit();
    });
    poll.start();
    // Asked before the loop starts, so that a condition which already holds returns at once and
    // not after the first tick.
    if (!done())
        loop.exec();
    // Asked once more, because the loop also ends at the deadline; false therefore means that the
    // time ran out.
    return done();
}

// Whether the library exists is not checked here; a wrong path shows up when the opening fails.
// None is returned only without a path and with an empty list of recent libraries.
std::optional<QUrl> libraryToOpen(const std::optional<QString> &path,
                                  const platform::DocumentController &controller)
{
    if (path)
        return QUrl::fromLocalFile(QFileInfo(*path).absoluteFilePath());
    const QList<QUrl> recent = controller.recentDocumentURLs();
    return recent.isEmpty() ? std::nullopt : std::optional(recent.first());
}

// Writes the result and the failures of a command that has ended, and answers its status.
int report(const ParsedCommand &parsed, const QString &result, const ScriptOutcome &outcome,
           QTextStream &out, QTextStream &err)
{
    for (const QString &line : outcome.failures)
        err << "folvara " << parsed.command->name << ": " << line << Qt::endl;
    // A result that was asked for as a file is not repeated on standard output.
    const bool toFile = parsed.arguments.contains(QStringLiteral("file"));
    // One failure is enough to hold the result back, so a script reading standard output does not
    // take a partial result for a full one. An empty result prints no blank line.
    if (outcome.failures.isEmpty() && !toFile && !result.isEmpty())
        out << result << Qt::endl;
    // The numeric values of ScriptStatus are the exit statuses, so renumbering them changes what
    // calling scripts see.
    return int(outcome.status);
}

// Opens the library in this process, runs the command there, waits for its work and closes the
// library again.
int runWithOwnLibrary(const ParsedCommand &parsed, QTextStream &out, QTextStream &err)
{
    platform::DocumentController controller(
        [](const QUrl &, const QString &) { return std::make_shared<QKFolvaraLibrary>(); },
        &platform::UserDefaults::standard());
    const std::optional<QUrl> url = libraryToOpen(parsed.library, controller);
    if (!url) {
        err << "folvara: no library given (--library PATH) and none opened before" << Qt::endl;
        return int(ScriptStatus::libraryUnavailable);
    }
    std::shared_ptr<QKFolvaraLibrary> library;
    std::exception_ptr failure;
    // The check that follows treats an unset library as a failed opening, so the callback has to
    // run before openDocument() returns. It writes to locals by reference.
    controller.openDocument(
        *url, false,
        [&](std::shared_ptr<platform::Document> document, bool, std::exception_ptr error) {
            // A document of another class gives null here and is reported as a library that cannot
            // be opened.
            library = std::dynamic_pointer_cast<QKFolvaraLibrary>(document);
            failure = error;
        });
    // A closed library counts as settled too, so an opening that ends that way is reported at once
    // and does not use up the five minutes.
    const auto settled = [&] {
        return !library || library->libraryState() == LibraryState::ready
            || library->libraryState() == LibraryState::closed;
    };
    // The state is compared again after the wait because settled() also holds for a closed
    // library.
    if (!library || !waitUntil(settled, std::chrono::minutes(5))
        || library->libraryState() != LibraryState::ready) {
        err << "folvara: cannot open the library " << url->toLocalFile() << Qt::endl;
        if (library)
            library->close();
        return int(ScriptStatus::libraryUnavailable);
    }
    // Stays empty until the command has ended, which keeps a command that ran out of time apart
    // from one that ended with an empty result.
    std::optional<std::pair<QString, ScriptOutcome>> ended;
    // The callback may come during this call or later from the event loop; the wait below covers
    // both. It refers to locals, so this function must not return while the command could still
    // end.
    folvaraScriptingDefinition().runToCompletion(
        parsed.command->name, parsed.arguments, QStringLiteral("command line"),
        [&](const QString &result, const ScriptOutcome &outcome) {
            ended.emplace(result, outcome);
        });
    waitUntil([&] { return ended.has_value(); }, commandTimeLimit);
    // Work the batch queued after its end (exchange rates) finishes before the close.
    if (const auto queue = library->importQueue())
        waitUntil([&] { return queue->operationCount() == 0; }, commandTimeLimit);
    // Closed before anything is reported, and also when the command ran out of time.
    library->close();
    if (!ended) {
        err << "folvara " << parsed.command->name << ": the command did not end in time"
            << Qt::endl;
        return int(ScriptStatus::refused);
    }
    return report(parsed, ended->first, ended->second, out, err);
}

// Reads the same table as parse(), but needs no application object, so the entry can leave an
// ordinary start of the window untouched.
bool namesScriptingCommand(const QString &word)
{
    return std::any_of(std::begin(commands), std::end(commands),
                       [&](const CommandLineCommand &command) { return command.name == word; });
}

// Qt's own options, which the application object takes off the command line: those that take
// a value, then those that do not.
constexpr QLatin1StringView qtOptionsWithValue[] = {
    QLatin1StringView("-platform"),        QLatin1StringView("-platformpluginpath"),
    QLatin1StringView("-platformtheme"),   QLatin1StringView("-plugin"),
    QLatin1StringView("-qwindowgeometry"), QLatin1StringView("-qwindowicon"),
    QLatin1StringView("-qwindowtitle"),    QLatin1StringView("-display"),
    QLatin1StringView("-geometry"),        QLatin1StringView("-style"),
    QLatin1StringView("-stylesheet"),      QLatin1StringView("-session"),
};
constexpr QLatin1StringView qtFlags[] = {
    QLatin1StringView("-reverse"),
    QLatin1StringView("-widgetcount"),
    QLatin1StringView("-nograb"),
    QLatin1StringView("-dograb"),
};

// The array length is deduced, so both lists can be passed without a separate count. Words must
// match whole and in the same case.
template<std::size_t N>
bool isOneOf(const QString &word, const QLatin1StringView (&names)[N])
{
    return std::find(std::begin(names), std::end(names), word) != std::end(names);
}

// Qt's and the web engine's own messages go to the log file with the rest, off standard error.
void logQtMessage(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Warnings, critical and fatal messages share one log level; the remaining types get the
    // other.
    const bool isProblem = type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg;
    platform::QebLog::sharedObject().log(isProblem ? 3 : 31, QStringLiteral("Qt: ") + message);
}

} // namespace

QString commandLineHelp()
{
    QString help = QStringLiteral(
        "Usage: folvara [PATH|URL ...]\n"
        "  Starts Folvara (or hands the items to the running one): a library folder opens, "
        "other files\n  and folders are imported into the current library, folvara: URLs are "
        "handled.\n\n");
    // Usage lines come from the command table, so a new entry there appears in the help by itself.
    // The exit statuses below are plain text and have to be kept in step with ScriptStatus by
    // hand.
    for (const CommandLineCommand &command : commands)
        help += QStringLiteral("       ") + command.usage + u'\n';
    help += QStringLiteral(
        "       folvara --help | --version\n\n"
        "export and import go to the running Folvara, else open the library given with "
        "--library\n(default: the one opened last). The result goes to standard output, one "
        "line per failed\nitem to standard error.\n\n"
        "Exit status:\n"
        "  0  done\n"
        "  1  no library could be reached\n"
        "  2  usage: an unknown option, type, entity or date attribute, or a date that does "
        "not read\n"
        "  3  not found: a file or folder named does not exist\n"
        "  4  refused: an item was read and not imported (damaged, unsupported), or a file "
        "could not\n     be written\n");
    return help;
}

std::optional<QString> unknownLaunchOption(const QStringList &arguments)
{
    // Starts at 0 because this list comes without the program's name, unlike the one parse()
    // reads.
    for (qsizetype n = 0; n < arguments.size(); ++n) {
        const QString &word = arguments.at(n);
        if (!word.startsWith(u'-') || word == u"-")
            continue;
        // The value is skipped with its option: in "-platform offscreen -x" the loop passes over
        // "offscreen" and returns "-x". A missing value simply ends the loop.
        if (isOneOf(word, qtOptionsWithValue)) {
            ++n;
            continue;
        }
        // "--help" and "--version" are in neither list and would be returned as unknown, so a
        // caller that supports them has to test for them first.
        if (!isOneOf(word, qtFlags))
            return word;
    }
    return std::nullopt;
}

std::optional<int> runScriptingCommandLine(const QStringList &arguments,
                                           const QString &workingFolder)
{
    const ParsedCommand parsed = parse(arguments, workingFolder);
    if (!parsed.command)
        return std::nullopt;
    QTextStream out(stdout);
    QTextStream err(stderr);
    // Help and usage errors are answered before the bus or a library is involved, so they work the
    // same whether or not the program is running.
    if (parsed.help) {
        out << "Usage: " << parsed.command->usage << Qt::endl;
        return int(ScriptStatus::ok);
    }
    if (parsed.error) {
        err << "folvara " << parsed.command->name << ": " << *parsed.error << Qt::endl
            << "Usage: " << parsed.command->usage << Qt::endl;
        return int(ScriptStatus::usage);
    }
    // A running program owns its libraries: a second opening of one here would race it.
    if (const auto call = platform::runScriptingCommandOnBus(
            parsed.command->name, parsed.arguments,
            int(std::chrono::milliseconds(commandTimeLimit).count()))) {
        // Only a notice: the command still runs, in the library that the running program has
        // current.
        if (parsed.library)
            err << "folvara: Folvara is running: the command goes to its current library, not "
                   "to "
                << *parsed.library << Qt::endl;
        // A failed call ends here and does not fall back to opening a library, because the running
        // program may still have it open.
        if (call->error) {
            err << "folvara " << parsed.command->name << ": " << *call->error << Qt::endl;
            return int(ScriptStatus::libraryUnavailable);
        }
        return report(parsed, call->result, call->outcome, out, err);
    }
    return runWithOwnLibrary(parsed, out, err);
}

std::optional<int> runScriptingCommandLine(int &argc, char **argv)
{
    // Only the word directly after the program's name counts, and it is tested before anything is
    // set up, so none is returned without side effects.
    if (argc < 2 || !namesScriptingCommand(QString::fromLocal8Bit(argv[1])))
        return std::nullopt;
    // Standard error carries the command's own lines, one per failed item; the log goes to
    // its file only.
    platform::QebLog::sharedObject().setConsoleLevel(0);
    // Installed before the application object is made, so that messages from its construction
    // reach the log as well.
    qInstallMessageHandler(logQtMessage);
    // Read from argv now, since the application object may remove its own options from it.
    const bool isImport = qstrcmp(argv[1], "import") == 0;
    // Must outlive the command: the event loops that wait for the library and its work need an
    // application object.
    std::unique_ptr<QCoreApplication> app;
    if (isImport) {
        // Mails and web pages become PDFs in a hidden web page, as in the window; no window is
        // shown, so no display is needed.
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        // An export renders nothing, so it does without the GUI layer and its platform plugin.
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    // Qt derives its standard settings and data locations from these two names, so they are set
    // before the services are installed.
    QCoreApplication::setApplicationName(QStringLiteral("Folvara"));
    QCoreApplication::setOrganizationName(QStringLiteral("Folvara"));
    installAppServices();
    // Uses Qt's list and not argv: it is decoded already and, for an import, no longer holds the
    // options QGuiApplication took for itself, which parse() would refuse as unknown.
    return runScriptingCommandLine(QCoreApplication::arguments(), QDir::currentPath());
}
