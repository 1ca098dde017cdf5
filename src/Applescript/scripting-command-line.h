#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The program's command line: `folvara export …` and `folvara import …` (the scripting
// commands), `--help`, `--version`, and the paths and URLs that start the window.
//
// A scripting command goes to the running program over the session bus (to its current
// library); only when none runs is the library given with --library (else the most recently
// opened one) opened here, the command run, its work awaited and the library closed. The result
// goes to standard output, one line per failed item ("folvara <command>: <item>: <reason>") to
// standard error, and the exit status says how it ended (platform::ScriptStatus):
//   0 done, 1 no library could be reached, 2 arguments it cannot read (unknown option, type,
//   entity, date attribute or date), 3 a file or folder it names does not exist, 4 an item was
//   read and refused (not importable, damaged, a file that cannot be written).
// When the command fails, standard output stays empty; `export --file F` writes only to F.

// The text of `folvara --help`.
QString commandLineHelp();

// The first argument (program name excluded) that is an option the window does not take; none
// when every argument is a path, a URL or one of Qt's own options ("-platform NAME", …).
std::optional<QString> unknownLaunchOption(const QStringList &arguments);

// Runs the scripting command that `arguments` (with the program's name first) names and answers
// its exit status; none when they name no scripting command. `workingFolder` resolves relative
// paths; standard input is read for the value "-".
std::optional<int> runScriptingCommandLine(const QStringList &arguments,
                                           const QString &workingFolder);
// The program's entry: when argv names a scripting command, makes the window-less application
// object (an offscreen one with the web engine for an import, which renders mails and web pages
// as the window does) and the application's services, and runs it as above; none otherwise.
std::optional<int> runScriptingCommandLine(int &argc, char **argv);
