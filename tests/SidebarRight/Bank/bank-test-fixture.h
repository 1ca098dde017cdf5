#pragma once

#include "Database/CoreData/app-workspace.h"
#include "Database/CoreData/context-helpers.h"
#include "Database/Schema/contact-schema.h"
#include "Database/Schema/document-schema.h"
#include "Database/Schema/settings-schema.h"
#include "support/library-database.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace banktest {

// Desktop entries of a pretend banking application in the user's applications folder: its
// program appends every argument it gets to recordFile(). Installed once per process, before
// the desktop's application index is first read, so that every lookup sees it.
inline constexpr const char *fakeBankId = "org.example.FakeBank";
void installFakeBankingApplication();
QString recordFile();
// The lines recorded so far, waiting up to 10 s for `lines` of them.
QStringList waitForRecord(int lines);

// A library database in `currency` with one settings record.
class BankLibrary
{
public:
    explicit BankLibrary(const QString &currency = QStringLiteral("EUR"));

    std::shared_ptr<DocumentSchema> document(const QString &uid);
    std::shared_ptr<ContactSchema> contact(const QString &uid, const QString &title,
                                           const std::optional<QString> &iban);
    std::shared_ptr<SettingsSchema> settings() const;
    void save();

    dbtest::LibraryDatabase db;
    std::shared_ptr<AppWorkspace> workspace = std::make_shared<AppWorkspace>();
};

} // namespace banktest
