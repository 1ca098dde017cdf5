#pragma once

#include "Database/Schema/document-schema.h"
#include "Database/Schema/tag-schema.h"
#include "Library/library-test-support.h"
#include "Platform/Foundation/alert-presenter.h"
#include "Platform/Store/managed-object-context.h"

#include <QDateTime>
#include <QEventLoop>
#include <QProcess>
#include <QStringList>
#include <QTimer>
#include <cstdio>

namespace scripttest {

// The alerts that commands show.
class AlertRecorder : public platform::AlertPresenter
{
public:
    void showAlert(const QString &message, const std::optional<QString> &) override
    {
        messages.append(message);
    }
    bool confirm(const QString &, const std::optional<QString> &, const QString &,
                 const std::optional<QString> &) override
    {
        return false;
    }
    QStringList messages;
};

// An open, ready library holding four documents (paid and confirmed "A", plain "B", archived
// "C", deleted "D") and two tags, one of them deleted.
class OpenLibrary
{
public:
    OpenLibrary() : folder(libtest::makeLibraryFolder())
    {
        library = shell.openReady(folder);
        if (!library)
            return;
        auto &moc = *library->mainContext();
        const auto document = [&](const QString &uid, const QString &title) {
            return vqInsertRecord<DocumentSchema>(moc, uid, title);
        };
        auto a = document(QStringLiteral("doc-a"), QStringLiteral("A"));
        a->setDayDate(QDateTime(QDate(2024, 3, 5), QTime(12, 0)));
        a->setPaymentDate(QDateTime(QDate(2024, 3, 20), QTime(9, 0)));
        a->setConfirmed(true);
        a->setGross(platform::Decimal::fromString(u"119.00"));
        a->setCurrencyCode(library->currency());
        auto b = document(QStringLiteral("doc-b"), QStringLiteral("B"));
        b->setDayDate(QDateTime(QDate(2024, 5, 1), QTime(12, 0)));
        b->setStar(true);
        b->setCurrencyCode(library->currency());
        document(QStringLiteral("doc-c"), QStringLiteral("C"))->setVqIsArchived(true);
        document(QStringLiteral("doc-d"), QStringLiteral("D"))->setVqIsDeleted(true);
        vqInsertRecord<TagSchema>(moc, QStringLiteral("tag-1"), QStringLiteral("Travel"));
        vqInsertRecord<TagSchema>(moc, QStringLiteral("tag-2"), QStringLiteral("Old"))
            ->setVqIsDeleted(true);
        moc.save();
    }

    libtest::Shell shell;
    QString folder;
    std::shared_ptr<QKFolvaraLibrary> library;
};

// The sorted titles of an export's items.
inline QStringList itemTitles(const QVariantMap &output)
{
    QStringList result;
    for (const QVariant &item : output.value(QStringLiteral("items")).toList())
        result.append(item.toMap().value(QStringLiteral("title")).toString());
    result.sort();
    return result;
}

// How one run of a program ended.
struct ProgramRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs `program` with the arguments (in `workingFolder` when given, standard input fed from
// `input` and then closed) and waits for it with the main loop running, so that this process
// can answer it over the bus meanwhile; killed after two minutes.
inline ProgramRun runChild(const QString &program, const QStringList &arguments,
                           const QByteArray &input = {}, const QString &workingFolder = {})
{
    QProcess child;
    if (!workingFolder.isEmpty())
        child.setWorkingDirectory(workingFolder);
    QEventLoop loop;
    QObject::connect(&child, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    child.start(program, arguments);
    if (!input.isEmpty())
        child.write(input);
    child.closeWriteChannel();
    loop.exec();
    if (child.state() != QProcess::NotRunning) {
        child.kill();
        child.waitForFinished();
    }
    return {child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1,
            child.readAllStandardOutput(), child.readAllStandardError()};
}

// Runs the program's command line as runChild() does.
inline ProgramRun runFolvara(const QStringList &arguments, const QByteArray &input = {},
                             const QString &workingFolder = {})
{
    return runChild(QStringLiteral(FOLVARA_EXECUTABLE), arguments, input, workingFolder);
}

// As runFolvara(), answering standard output (standard error goes to the test's log).
inline QByteArray runProgram(const QStringList &arguments, int *exitCode = nullptr,
                             const QByteArray &input = {})
{
    const ProgramRun run = runFolvara(arguments, input);
    if (!run.err.isEmpty())
        fprintf(stderr, "%s", run.err.constData());
    if (exitCode)
        *exitCode = run.exitCode;
    return run.out;
}

} // namespace scripttest
