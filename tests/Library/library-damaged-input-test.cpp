#include "Database/CoreData/context-helpers.h"
#include "Database/Sync/sync-manager.h"
#include "Database/Sync/sync-state-files.h"
#include "Platform/Store/managed-object.h"
#include "library-edits.h"
#include "library-test-support.h"
#include "support/log-capture.h"

#include <QDirIterator>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>

using namespace libtest;

namespace {

void rewrite(const QString &path, const std::function<QByteArray(QByteArray)> &change)
{
    const QByteArray bytes = testenv::fileBytes(path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(change(bytes));
}

// A library written by a device whose local data is gone, so that this process reads its
// transactions as another device's: documents A and B, then C in the file `lastTransaction`.
struct WrittenLibrary
{
    explicit WrittenLibrary(std::optional<QString> password) : folder(makeLibraryFolder(password))
    {
        Shell shell;
        shell.ui->password = password;
        const auto library = shell.openReady(folder);
        if (!library)
            return;
        addTitledDocument(*library, QStringLiteral("A"));
        addTitledDocument(*library, QStringLiteral("B"));
        lastTransaction = nextTransactionPath(folder, *library);
        lastPlace = library->syncManager()->config().localClientId + QLatin1Char('.')
            + QFileInfo(lastTransaction).completeBaseName();
        addTitledDocument(*library, QStringLiteral("C"));
        library->syncManager()->waitForWrites();
        library->close();
        forgetLocalData(folder);
    }
    QString folder;
    QString lastTransaction;
    QString lastPlace; // how the user's log names it: client id, a dot and its number
};

} // namespace

// A damaged transaction of another device, as a cloud drive leaves it while the file arrives
// or as a fault leaves it: the library opens with everything before it, says which file it
// could not read, and rewrites none of the files that were there.
TEST(LibraryDamagedInput, ADamagedTransactionStopsItsDeviceThereAndNothingIsRewritten)
{
    const struct
    {
        const char *name;
        std::optional<QString> password;
        std::function<QByteArray(QByteArray)> damage;
    } cases[] = {
        {"cut in a line", std::nullopt, [](QByteArray b) { return b.left(b.size() - 7); }},
        {"a changed byte (wrong hash)", std::nullopt,
         [](QByteArray b) {
             b[b.size() - 3] = char(b.at(b.size() - 3) ^ 0x01);
             return b;
         }},
        {"zeros", std::nullopt, [](QByteArray b) { return QByteArray(b.size(), '\0'); }},
        {"empty", std::nullopt, [](QByteArray) { return QByteArray(); }},
        {"sealed, a flipped byte", QStringLiteral("pw"),
         [](QByteArray b) {
             b[b.size() / 2] = char(b.at(b.size() / 2) ^ 0x80);
             return b;
         }},
        {"sealed, cut", QStringLiteral("pw"), [](QByteArray b) { return b.left(b.size() - 1); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const WrittenLibrary written(c.password);
        ASSERT_FALSE(written.lastTransaction.isEmpty());
        ASSERT_TRUE(QFile::exists(written.lastTransaction));
        rewrite(written.lastTransaction, c.damage);
        const QMap<QString, QByteArray> before = filesBelow(written.folder);

        LogCapture log;
        {
            Shell shell;
            shell.ui->password = c.password;
            const auto library = shell.openReady(written.folder);
            ASSERT_TRUE(library);
            EXPECT_EQ(documentTitles(*library), QStringList({"A", "B"}));
            library->close();
        }
        // The user's log names the transaction it could not read.
        bool named = false;
        for (const auto &line : log.lines())
            named = named
                || (line.level == VqLogLevel_userWarn && line.message.contains(written.lastPlace));
        EXPECT_TRUE(named) << written.lastPlace.toStdString();
        const QMap<QString, QByteArray> after = filesBelow(written.folder);
        for (const auto &[path, bytes] : before.asKeyValueRange()) {
            SCOPED_TRACE(path.toStdString());
            ASSERT_TRUE(after.contains(path));
            EXPECT_TRUE(after.value(path) == bytes);
        }
    }
}

// What cannot be opened at all is refused with its reason, and the folder stays as it was.
TEST(LibraryDamagedInput, ALibraryRefusedAtOpeningIsLeftAsItWas)
{
    const struct
    {
        const char *name;
        std::optional<QString> password;
        std::optional<QString> given;
        std::function<void(const QString &)> damage;
    } cases[] = {
        {"info file not JSON", std::nullopt, std::nullopt,
         [](const QString &folder) {
             rewrite(folder + QStringLiteral("/info.json"),
                     [](QByteArray b) { return b.left(b.size() / 2); });
         }},
        {"info file of zeros", std::nullopt, std::nullopt,
         [](const QString &folder) {
             rewrite(folder + QStringLiteral("/info.json"),
                     [](QByteArray b) { return QByteArray(b.size(), '\0'); });
         }},
        {"wrong password", QStringLiteral("right"), QStringLiteral("wrong"),
         [](const QString &) {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const WrittenLibrary written(c.password);
        c.damage(written.folder);
        const QMap<QString, QByteArray> before = filesBelow(written.folder);
        {
            Shell shell;
            shell.ui->password = c.given;
            std::exception_ptr error;
            const auto library = shell.open(written.folder, &error);
            if (c.given) {
                ASSERT_TRUE(library);
                ASSERT_TRUE(
                    dbtest::waitOnMainThread([&] { return shell.ui->passwordRequests == 1; }));
                EXPECT_FALSE(shell.ui->passwordAccepted);
                EXPECT_FALSE(library->mainContext());
                library->cancelUnlock();
            } else {
                EXPECT_FALSE(library);
                EXPECT_TRUE(error);
            }
        }
        EXPECT_EQ(filesBelow(written.folder), before);
    }
}
