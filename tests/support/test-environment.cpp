/*
 * Gives a test process a private place in the file system and starts further copies of the test
 * program from it. homeFolder() owns the one temporary folder; isolateHome() points the
 * environment into it, and makeTempFolder() hands out numbered folders below it, which
 * copyOfFixtureFolder() fills. The two functions that start children pass on the process's
 * environment with a few changes, so isolateHome() has to run before them for a child to inherit
 * the isolation.
 */
#include "support/test-environment.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <unistd.h>

namespace testenv {

QString homeFolder()
{
    // A static object, so that it is removed when the process exits. A test's child process
    // (test-main.cpp points TMPDIR into this folder) makes its own inside it, so even a child
    // killed with SIGKILL leaves nothing behind once the parent ends.
    static const QTemporaryDir home(QDir::tempPath() + QStringLiteral("/folvara-test-XXXXXX"));
    return home.path();
}

void isolateHome()
{
    // A child that stands for a second process of the same machine shares its parent's home.
    const QString sharedHome = qEnvironmentVariable(machineHomeVariable);
    const QString home = sharedHome.isEmpty() ? homeFolder() : sharedHome;
    // Creates the folder as well as setting the variable, so programs find each path already
    // there.
    const auto set = [&](const char *name, const QString &sub) {
        const QString path = home + sub;
        QDir().mkpath(path);
        qputenv(name, QFile::encodeName(path));
    };
    set("HOME", QString());
    set("XDG_CONFIG_HOME", QStringLiteral("/.config"));
    set("XDG_DATA_HOME", QStringLiteral("/.local/share"));
    set("XDG_CACHE_HOME", QStringLiteral("/.cache"));
    set("XDG_RUNTIME_DIR", QStringLiteral("/runtime"));
    // Temporary files of the process and of the programs it starts end with it.
    set("TMPDIR", QStringLiteral("/tmp"));
    // The XDG base directory rules want the runtime folder open to its owner alone, and mkpath
    // follows the umask instead.
    QFile::setPermissions(home + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QString makeTempFolder(const QString &prefix)
{
    // One count for all prefixes, atomic so that threads never get the same folder: a first call
    // with "t" gives tmp/t-0, a following one with "fixture" gives tmp/fixture-1.
    static std::atomic<int> counter {0};
    const QString path = homeFolder() + QStringLiteral("/tmp/") + prefix + QLatin1Char('-')
        + QString::number(counter.fetch_add(1));
    QDir().mkpath(path);
    return path;
}

QString copyOfFixtureFolder(const QString &relativePath)
{
    const QString folder = makeTempFolder(QStringLiteral("fixture"));
    const QString fixture = fixturePath(relativePath);
    QDirIterator files(fixture, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString from = files.next();
        // Swaps the fixture's path for the copy's: with the fixture /f/a, the file /f/a/sub/x
        // keeps /sub/x, which is appended to the new folder.
        const QString to = folder + from.mid(fixture.size());
        // The iterator yields files only, so their folders are made on the way; an empty folder of
        // the fixture is missing in the copy.
        QDir().mkpath(QFileInfo(to).path());
        EXPECT_TRUE(QFile::copy(from, to)) << from.toStdString();
        // QFile::copy takes over the source's permissions, and a read-only fixture would give a
        // copy that the test cannot change.
        QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    return folder;
}

QString fixturePath(const QString &relativePath)
{
    return QStringLiteral(FOLVARA_FIXTURES_DIR "/") + relativePath;
}

QByteArray fixtureBytes(const QString &relativePath)
{
    QFile file(fixturePath(relativePath));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read fixture " << relativePath.toStdString();
        return {};
    }
    return file.readAll();
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool startSelfAsChild(QProcess &child, const QString &testName,
                      const QMap<QString, QString> &environment, QByteArray &output,
                      const QByteArray &readyLine)
{
    QProcessEnvironment childEnvironment = QProcessEnvironment::systemEnvironment();
    for (auto variable = environment.cbegin(); variable != environment.cend(); ++variable)
        childEnvironment.insert(variable.key(), variable.value());
    child.setProcessEnvironment(childEnvironment);
    // Errors go straight to this process's stderr, so output holds only what the child writes to
    // stdout.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=") + testName});
    if (!child.waitForStarted(30000))
        return false;
    // Searches everything gathered so far, since the ready line may arrive in pieces, such as
    // "WRITER-" and then "READY". The 30 s limit each wait for new output, not the whole loop; a
    // child that exits early ends it too.
    while (!output.contains(readyLine) && child.waitForReadyRead(30000))
        output += child.readAllStandardOutput();
    return output.contains(readyLine);
}

bool rerunAsUnprivilegedUser()
{
    if (::geteuid() != 0)
        return false;
    // Is null outside a running test, so call this only from a test's body or fixture.
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString name = QString::fromUtf8(test->test_suite_name()) + QLatin1Char('.')
        + QString::fromUtf8(test->name());
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // This process's private temporary folder is root's alone; the child makes its own.
    environment.insert(QStringLiteral("TMPDIR"), QStringLiteral("/tmp"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("setpriv"),
                {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                 QStringLiteral("--clear-groups"), QStringLiteral("--"),
                 QCoreApplication::applicationFilePath(),
                 QStringLiteral("--gtest_filter=") + name});
    const bool ended = child.waitForStarted(30000) && child.waitForFinished(120000);
    const QByteArray output = child.readAll();
    EXPECT_TRUE(ended) << "setpriv: " << child.errorString().toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // GoogleTest also exits with 0 when the filter matches nothing or the test skips itself; only
    // this line shows that the one test ran and passed.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test.")) << output.toStdString();
    // Also true after a failed check above: the failure is already recorded in the current test,
    // which must not go on as root.
    return true;
}

} // namespace testenv
