// The log tab of the library settings with entries of every level over two days.
#include "Libs/LoggingCommon/user-log-store.h"
#include "Settings/Library/Views/log-settings-view.h"
#include "screenshot-registry.h"

#include <QUrl>
#include <QVBoxLayout>

namespace {

// The rows carry their time as minutes counted from this moment yesterday, so the pictures show
// recent entries whatever day they are taken on.
std::shared_ptr<UserLogStore> mixedLog()
{
    auto store = std::make_shared<UserLogStore>();
    const QDateTime yesterday = QDateTime::currentDateTime().addDays(-1);
    // 1440 minutes are a full day: the rows from 0 to 4 fall a day back and the missing file at
    // about the present moment, which gives the list its two days. Add rows in rising order of
    // minutes, as they are appended in the order written here.
    const struct
    {
        int minutes;
        UserLogLevel level;
        const char *message;
        bool help;
    } rows[] = {
        {0, UserLogLevel::info, "Library opened: 1,284 documents", false},
        {3, UserLogLevel::info, "Imported “Invoice 2024-117.pdf”", false},
        {4, UserLogLevel::warn,
         "Exchange rates for 14 March could not be loaded; the amount stays in USD until they "
         "are available.",
         false},
        {1440, UserLogLevel::error,
         "The file of “Receipt Hardware Store.pdf” is missing from this library's folder. It may "
         "still be downloading from the cloud drive.",
         true},
        {1442, UserLogLevel::info, "Verify: Checked 5,120 transactions", false},
        {1443, UserLogLevel::warn,
         "Verify: 1 orphaned asset(s) (not referenced in transactions):", false},
        {1444, UserLogLevel::error, "Verify: Library integrity check failed", true},
    };
    // The messages hold curly quotes, hence fromUtf8. A row without help passes an invalid
    // QVariant in place of a URL, so the list shows entries both with and without a help link.
    for (const auto &row : rows)
        store->append(UserLogEntry {
            QUuid::createUuid(), yesterday.addSecs(row.minutes * 60), row.level,
            QString::fromUtf8(row.message),
            row.help ? QVariant(QUrl(QStringLiteral("https://folvara.app/help#errnotfound")))
                     : QVariant()});
    return store;
}

const screenshots::Registration settingsLogShot {{
    QStringLiteral("settings-log"),
    [] {
        auto window = std::make_unique<QWidget>();
        window->setWindowTitle(QStringLiteral("Log"));
        auto *layout = new QVBoxLayout(window.get());
        // Adding the view to the layout makes the window its parent, so it is deleted with the
        // window.
        layout->addWidget(new LogSettingsView(nullptr, mixedLog()));
        // The shot names no sizes, so this minimum is also the size of its smallest picture.
        window->setMinimumSize(460, 320);
        return window;
    },
}};

} // namespace
