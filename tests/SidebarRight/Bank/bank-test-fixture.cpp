/*
 * Gives the payment tests a banking application that can be looked up and started, and a small
 * database to take documents and contacts from. The application is installed at most once per
 * process; what it is started with ends up in the record file, which the tests read back.
 */
#include "SidebarRight/Bank/bank-test-fixture.h"

#include "support/desktop-entries.h"

#include <QDir>
#include <QImage>

namespace banktest {

QString recordFile()
{
    return desktoptest::applicationsFolder() + QStringLiteral("/fake-bank-opened.txt");
}

void installFakeBankingApplication()
{
    // The initialiser of a local static runs on the first call only, so each suite can call this
    // without installing twice.
    static const bool installed = [] {
        QDir().mkpath(desktoptest::applicationsFolder());
        // The entry needs a real image, because a method without an icon is not stored as the
        // chosen one.
        const QString icon = desktoptest::applicationsFolder() + QStringLiteral("/fake-bank.png");
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        image.save(icon);
        desktoptest::installRecordingApplication(QString::fromLatin1(fakeBankId),
                                                 QStringLiteral("Fake Bank"), icon, recordFile());
        return true;
    }();
    Q_UNUSED(installed);
}

QStringList waitForRecord(int lines)
{
    return desktoptest::waitForLines(recordFile(), lines);
}

// The settings call is made for its effect: it ensures the record that settings() returns later.
BankLibrary::BankLibrary(const QString &currency)
{
    workspace->setDefaultCurrency(currency);
    vqSetWorkspace(*db.main(), workspace);
    SettingsSchema::vqSingleton(*db.main());
    save();
}

// Inserts without saving; callers fill the record and then call save().
std::shared_ptr<DocumentSchema> BankLibrary::document(const QString &uid)
{
    return std::dynamic_pointer_cast<DocumentSchema>(
        db.insert(DocumentSchema::entityName.toString(), uid));
}

std::shared_ptr<ContactSchema> BankLibrary::contact(const QString &uid, const QString &title,
                                                    const std::optional<QString> &iban)
{
    auto record = std::dynamic_pointer_cast<ContactSchema>(
        db.insert(ContactSchema::entityName.toString(), uid));
    record->setTitle(title);
    record->setIban(iban);
    return record;
}

std::shared_ptr<SettingsSchema> BankLibrary::settings() const
{
    return SettingsSchema::vqSingleton(*db.main());
}

void BankLibrary::save()
{
    vqSaveAndHandleError(*db.main());
}

} // namespace banktest
