// Two machines keep one library in step through Syncthing: two instances with homes of their
// own on 127.0.0.1 only (no discovery, relays, NAT, usage or crash reports), each sharing one
// machine's library folder with the other. Library sessions run as separate processes on
// either side, one side edits while the other is cut off, and after both settle both
// databases hold the same records.
#include "Database/Schema/base-schema.h"
#include "Libs/Extensions/json-reader.h"
#include "Libs/Extensions/json-writer.h"
#include "support/test-environment.h"
#include "sync-test-device.h"

#include <QDeadlineTimer>
#include <QDirIterator>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// The parent process hands a session its orders through these variables, since the session is a
// test started by name and takes no arguments.
const char folderVariable[] = "FOLVARA_PEER_FOLDER";
const char editsVariable[] = "FOLVARA_PEER_EDITS"; // "uid=title;uid=title"
const char dumpVariable[] = "FOLVARA_PEER_DUMP";

// One library session of a machine: open (a rebuild from the logs), sync, make the edits,
// save, write the documents to the dump file when asked, close.
TEST(SyncRealPeer, DISABLED_Session)
{
    // The DISABLED_ prefix keeps googletest from running this in an ordinary run; session() starts
    // it by name in a child process.
    const QString folder = qEnvironmentVariable(folderVariable);
    ASSERT_FALSE(folder.isEmpty());
    {
        // The inner block destroys the device before PEER-DONE is printed, so the library is
        // already closed when the parent sees the marker.
        SyncTestDevice device(folder);
        // Syncing comes first so that the edits are made on top of what the other machine has
        // sent.
        ASSERT_TRUE(device.sync());
        // Skipping empty parts makes an empty variable mean no edits instead of one edit with an
        // empty uid.
        const QStringList edits
            = qEnvironmentVariable(editsVariable).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (const QString &edit : edits) {
            const QString uid = edit.section(QLatin1Char('='), 0, 0);
            // Takes everything after the first "=", so a title may contain that sign but no ";".
            // "docA1=made on A" gives the uid "docA1" and the title "made on A".
            const QString title = edit.section(QLatin1Char('='), 1);
            // A known uid is edited and an unknown one inserted. This lets "shared=first" create
            // the record and the later "shared=edited on B" change the same field of it.
            if (auto document = vqGetRecord<BaseSchema>(device.db.main().get(), uid))
                document->setTitle(title);
            else
                device.db.insert(QStringLiteral("DocumentSchema"), uid, {{"title", title}});
        }
        device.db.main()->save();
        if (const QString dump = qEnvironmentVariable(dumpVariable); !dump.isEmpty()) {
            // The map sorts by uid, so dumps of two machines compare equal whatever order the
            // fetch returns.
            QVariantMap documents;
            platform::FetchRequest request(QStringLiteral("DocumentSchema"));
            for (const auto &object : device.db.main()->fetch(request)) {
                const auto record = std::dynamic_pointer_cast<BaseSchema>(object);
                documents.insert(record->uid().value_or(QString()),
                                 QVariantMap {{"title", record->title().value_or(QString())}});
            }
            QFile out(dump);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(vqJSONString(documents).toUtf8());
        }
    }
    std::printf("PEER-DONE\n");
    // Standard output to a pipe is buffered, so the marker is flushed for the waiting parent to
    // see it at once.
    std::fflush(stdout);
}

// Listening on port 0 lets the system choose a free port. The server closes when the function
// returns, which releases the port for the Syncthing instance.
quint16 freePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// One Syncthing instance with its own home, sharing `folder` with one other device.
class SyncthingInstance
{
public:
    // Makes the identity of the instance and chooses its ports, but starts nothing. Both instances
    // have to be constructed before either is configured, because each configuration names the
    // device id and port of the other.
    SyncthingInstance(const QString &home, const QString &folder) : m_home(home), m_folder(folder)
    {
        QProcess generate;
        // Creates the keys in the home folder; the device id asked for next is derived from them.
        generate.start(QStringLiteral("syncthing"),
                       {QStringLiteral("generate"), QStringLiteral("--home=") + home,
                        QStringLiteral("--no-default-folder")});
        generate.waitForFinished(60000);
        QProcess id;
        id.start(QStringLiteral("syncthing"),
                 {QStringLiteral("--home=") + home, QStringLiteral("--device-id")});
        id.waitForFinished(60000);
        // The command ends its output with a line break, which must not get into the
        // configuration.
        deviceId = QString::fromUtf8(id.readAllStandardOutput()).trimmed();
        // The sync port is public for the other instance to dial; the port of the web interface
        // stays private to this one.
        port = freePort();
        m_guiPort = freePort();
        // Syncthing refuses to sync a folder that lacks this marker.
        QDir(folder).mkpath(QStringLiteral(".stfolder"));
    }
    // Ends the process also when a failed assertion leaves the test early.
    ~SyncthingInstance() { stop(); }

    // Replaces the config.xml in the home folder, so it has to run before start().
    void configure(const SyncthingInstance &other)
    {
        // The first arg() call fills %1 to %3 with the folder, the own id and the other id. The
        // calls after it fill the lowest number left: %4 the other's port, %5 the web interface,
        // %6 the own port. The bare % units have no digit after them and stay as they are. Short
        // scan times keep the waits of the test short, and the zero disk limits keep a nearly full
        // disk from stopping the sync.
        const QString config = QStringLiteral(R"(<configuration version="36">
  <folder id="library" label="library" path="%1" type="sendreceive" rescanIntervalS="2" fsWatcherEnabled="true" fsWatcherDelayS="1">
    <device id="%2"></device>
    <device id="%3"></device>
    <minDiskFree unit="%">0</minDiskFree>
  </folder>
  <device id="%2" name="self" compression="metadata"><address>dynamic</address></device>
  <device id="%3" name="other" compression="metadata"><address>tcp://127.0.0.1:%4</address></device>
  <gui enabled="true" tls="false"><address>127.0.0.1:%5</address><apikey>folvara-test</apikey></gui>
  <options>
    <listenAddress>tcp://127.0.0.1:%6</listenAddress>
    <globalAnnounceEnabled>false</globalAnnounceEnabled>
    <localAnnounceEnabled>false</localAnnounceEnabled>
    <relaysEnabled>false</relaysEnabled>
    <natEnabled>false</natEnabled>
    <urAccepted>-1</urAccepted>
    <crashReportingEnabled>false</crashReportingEnabled>
    <startBrowser>false</startBrowser>
    <autoUpgradeIntervalH>0</autoUpgradeIntervalH>
    <minHomeDiskFree unit="%">0</minHomeDiskFree>
  </options>
</configuration>
)")
                                   .arg(m_folder, deviceId, other.deviceId)
                                   .arg(other.port)
                                   .arg(m_guiPort)
                                   .arg(port);
        QFile file(m_home + QStringLiteral("/config.xml"));
        file.open(QIODevice::WriteOnly);
        file.write(config.toUtf8());
    }

    void start()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("STNOUPGRADE"), QStringLiteral("1"));
        environment.insert(QStringLiteral("STNODEFAULTFOLDER"), QStringLiteral("1"));
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        // Appending keeps the log from before the partition when the instance is started a second
        // time.
        m_process.setStandardOutputFile(m_home + QStringLiteral("/log.txt"), QIODevice::Append);
        m_process.start(QStringLiteral("syncthing"),
                        {QStringLiteral("serve"), QStringLiteral("--home=") + m_home,
                         QStringLiteral("--no-browser"), QStringLiteral("--no-restart"),
                         QStringLiteral("--no-upgrade")});
        m_process.waitForStarted(30000);
    }
    // Does nothing when the process is not running, so the destructor may follow an explicit stop.
    // Otherwise it asks for an orderly exit, waits up to 10 s, and only then kills the process.
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    QString deviceId;
    quint16 port = 0;

private:
    QString m_home;
    QString m_folder;
    quint16 m_guiPort = 0;
    QProcess m_process;
};

// The transaction files of a library folder, Syncthing's own files left out.
QStringList transactionFiles(const QString &folder)
{
    QStringList files;
    // Without QDir::Hidden the iterator passes over dot files on Unix, and Syncthing gives its
    // unfinished downloads such names.
    QDirIterator it(folder + QStringLiteral("/transactions"), QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        // Paths relative to the library folder make the lists of two machines comparable; sorting
        // removes the arbitrary order of the iterator.
        files.append(QDir(folder).relativeFilePath(it.filePath()));
    }
    files.sort();
    return files;
}

// Waits until both folders hold the same transaction files (at least `atLeast`), at most 90 s.
bool settle(const QString &a, const QString &b, qsizetype atLeast)
{
    // Only names are compared, not contents. That is enough because Syncthing moves a file to its
    // final name once it is complete.
    QDeadlineTimer deadline(90000);
    while (!deadline.hasExpired()) {
        const QStringList files = transactionFiles(a);
        // The minimum count keeps two equal but still outdated lists, such as two empty ones, from
        // counting as settled. info.json is looked for only in b, as the library is created in a.
        if (files.size() >= atLeast && files == transactionFiles(b)
            && QFile::exists(b + QStringLiteral("/info.json")))
            return true;
        QThread::msleep(250);
    }
    return false;
}

// Runs one session in a child process and returns the documents it dumped, or an empty map when no
// dump was asked for or the file cannot be opened.
QVariantMap session(const QString &folder, const QString &edits, bool dump = false)
{
    QProcess child;
    QByteArray output;
    // Next to the library folder, as in A/dump.json for A/Library, so that Syncthing does not
    // carry it to the other machine.
    const QString dumpFile = folder + QStringLiteral("/../dump.json");
    // An old dump must not pass for the result of this session.
    QFile::remove(dumpFile);
    QMap<QString, QString> environment {{folderVariable, folder}, {editsVariable, edits}};
    if (dump)
        environment.insert(dumpVariable, dumpFile);
    EXPECT_TRUE(testenv::startSelfAsChild(child, QStringLiteral("SyncRealPeer.DISABLED_Session"),
                                          environment, output, "PEER-DONE"))
        << output.toStdString();
    // The marker comes before the end of the process, so the exit is waited for separately.
    child.waitForFinished(60000);
    QFile in(dumpFile);
    if (!dump || !in.open(QIODevice::ReadOnly))
        return {};
    return vqJSONParse(in.readAll()).toMap();
}

TEST(SyncReal, TwoMachinesKeepOneLibraryInStepOverSyncthing)
{
    // A missing program fails the test instead of skipping it.
    if (QStandardPaths::findExecutable(QStringLiteral("syncthing")).isEmpty())
        GTEST_FAIL() << "syncthing is not installed (scripts/debian-packages.txt)";
    const QString root = testenv::makeTempFolder();
    const QString a = root + QStringLiteral("/A/Library");
    const QString b = root + QStringLiteral("/B/Library");
    // Only A gets a library. B starts as an empty folder and receives everything, info.json
    // included, through Syncthing.
    SyncTestLibrary::create(a);
    QDir().mkpath(b);
    SyncthingInstance first(root + QStringLiteral("/home-a"), a);
    SyncthingInstance second(root + QStringLiteral("/home-b"), b);
    first.configure(second);
    second.configure(first);
    first.start();
    second.start();

    session(a, QStringLiteral("docA1=made on A;shared=first"));
    // The minimum also sees to it that B has the library before a session opens it there.
    ASSERT_TRUE(settle(a, b, 1)) << "the library did not reach B";
    session(b, QStringLiteral("docB1=made on B"));
    ASSERT_TRUE(settle(a, b, 2)) << "B's edit did not reach A";

    // A partition: B's instance is stopped while both sides edit the same field.
    second.stop();
    session(a, QStringLiteral("shared=edited on A;docA2=made on A while apart"));
    session(b, QStringLiteral("shared=edited on B;docB2=made on B while apart"));
    second.start();
    // While B is cut off, A's folder lacks what B wrote, so at least one more file has to arrive.
    // If each session wrote one file, A would hold 3 here and the sides would settle at 4.
    const qsizetype expected = transactionFiles(a).size() + 1;
    ASSERT_TRUE(settle(a, b, expected)) << "the sides did not settle after the partition";

    // These sessions edit nothing; they read in the transactions that arrived and dump the result.
    const QVariantMap onA = session(a, {}, true);
    const QVariantMap onB = session(b, {}, true);
    EXPECT_EQ(onA, onB);
    EXPECT_EQ(onA.keys(), QStringList({"docA1", "docA2", "docB1", "docB2", "shared"}));
    const QString shared = onA.value("shared").toMap().value("title").toString();
    // Which edit wins is left open. What counts is that it is one of the two and, by the
    // comparison above, the same on both machines.
    EXPECT_TRUE(shared == "edited on A" || shared == "edited on B") << shared.toStdString();
}

} // namespace
