#pragma once

#include <QString>
#include <optional>

namespace platform {

// Modal alerts for code below the widgets, shown by the installed AlertPresenter on the main
// thread (a call from another thread waits there, as QebQueue::main(block, false)). Without a
// presenter an alert is logged as a warning and answers false: nothing was confirmed.
class QKAlert
{
public:
    // An alert with the title, the text, the default button "OK" and, when hasCancel, the
    // button "Cancel"; true when the default button was chosen.
    static bool alertWithTitle(const QString &title, const std::optional<QString> &informativeText,
                               bool hasCancel);

    // An alert with the message, the informative text when given, and one button.
    static void show(const QString &message, const std::optional<QString> &informativeText);
};

} // namespace platform
