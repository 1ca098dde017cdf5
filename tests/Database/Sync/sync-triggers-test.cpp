#include "support/test-environment.h"
#include "sync-test-library.h"

#include <QDir>
#include <gtest/gtest.h>

// Which presenter events name another client's transactions: paths are compared by whole
// components, so a folder whose name only begins like "transactions" or like this client's id
// is not taken for it.
TEST(SyncTriggers, OnlyAnotherClientsTransactionsAskForASync)
{
    const auto library = SyncTestLibrary::create(testenv::makeTempFolder());
    const auto manager = library->open();
    const QString root = library->folder();
    const QString own = manager->config().localClientId;
    const struct
    {
        QString path;
        bool remote;
    } cases[] = {
        {root + "/transactions/other/1/0.dat", true},
        {root + "/transactions/other", true},
        {root + "/transactions", true},
        {root + "/transactions/" + own + "/1/0.dat", false},
        {root + "/transactions/" + own, false},
        {root + "/transactions/" + own + "x/1/0.dat", true},
        {root + "/transactionsX/other/1/0.dat", false},
        {root + "/assets/other/1/0.dat", false},
        {root + "/info.json", false},
        {root, false},
        {root + "/transactions/../assets/other/1/0.dat", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(manager->isRemoteTransactionUrl(QUrl::fromLocalFile(c.path)), c.remote);
    }
    EXPECT_FALSE(manager->isRemoteTransactionUrl(
        QUrl(QStringLiteral("https://example.org/transactions/other"))));
}
