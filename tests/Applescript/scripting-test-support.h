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

// Runs the program's command line with the arguments and waits for it with the main loop
// running, so that this process can answer it over the bus meanwhile. Answers standard output.
inline QByteArray runProgram(const QStringList &arguments, int *exitCode = nullptr,
                             const QByteArray &input = {})
{
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QEventLoop loop;
    QObject::connect(&program, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    program.start(QStringLiteral(FOLVARA_EXECUTABLE), arguments);
    if (!input.isEmpty()) {
        program.write(input);
        program.closeWriteChannel();
    }
    loop.exec();
    if (program.state() != QProcess::NotRunning) {
        program.kill();
        program.waitForFinished();
    }
    if (exitCode)
        *exitCode = program.exitCode();
    return program.readAllStandardOutput();
}

} // namespace scripttest
