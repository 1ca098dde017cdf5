#pragma once

#include <QStringList>
#include <optional>

// `folvara export …` and `folvara import …`: the scripting commands on the command line.
// Answers none when the arguments name no scripting command (the program
// starts as usual); otherwise runs it and answers the exit status: 0 when the command ran (its
// result text, failures included, goes to standard output), 2 for arguments it cannot read
// (with the usage on standard error), 1 when no library could be reached. The command goes to
// the running program over the session bus (to its current library); only when none runs is
// the library given with --library (else the most recently opened one) opened here, the
// command run and the library closed.
std::optional<int> runScriptingCommandLine(const QStringList &arguments);
// The program's entry: when argv names a scripting command, makes the (window-less)
// application object and the application's services and runs it as above; none otherwise.
std::optional<int> runScriptingCommandLine(int &argc, char **argv);
