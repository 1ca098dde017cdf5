#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

class QProcess;

namespace testenv {

// The private home folder that this test process made for itself; HOME, XDG_CONFIG_HOME,
// XDG_DATA_HOME, XDG_CACHE_HOME and XDG_RUNTIME_DIR all point below it.
QString homeFolder();

// Points HOME, the XDG folders, the runtime folder and TMPDIR of this process into its private
// home folder, so that nothing it runs reads or changes the settings of whoever runs it. A
// child started with machineHomeVariable set to its parent's homeFolder() uses that home
// instead: it is another process of the same machine (same device id, same local data).
void isolateHome();
inline constexpr const char *machineHomeVariable = "FOLVARA_TEST_MACHINE_HOME";

// A fresh, empty folder below the private home; removed when the process ends.
QString makeTempFolder(const QString &prefix = QStringLiteral("t"));

// A copy of a folder of tests/fixtures in a fresh folder (its files writable), to change or
// damage; answers the copy's path.
QString copyOfFixtureFolder(const QString &relativePath);

// The absolute path of a file in tests/fixtures.
QString fixturePath(const QString &relativePath);

// The bytes of a file in tests/fixtures; a file that cannot be read fails the running test and
// gives no bytes.
QByteArray fixtureBytes(const QString &relativePath);

// The bytes of any file, to compare before and after; none when it cannot be read.
QByteArray fileBytes(const QString &path);

// Starts this test program as a child that runs only the (disabled) test `testName` with the
// extra environment variables, and waits until its output holds `readyLine`; what it wrote so
// far is in `output`. False when it did not start or get ready within 30 s. Crash tests kill
// such a child at a random moment.
bool startSelfAsChild(QProcess &child, const QString &testName,
                      const QMap<QString, QString> &environment, QByteArray &output,
                      const QByteArray &readyLine = "WRITER-READY");

// For the cases only an unprivileged user meets (a file or folder it may not read): when this
// process runs as root, runs the current test again in a child as the user "nobody" (setpriv),
// checks that it passed there and answers true, and the caller returns. Answers false when
// this process is not root; the test then runs here.
bool rerunAsUnprivilegedUser();

} // namespace testenv
