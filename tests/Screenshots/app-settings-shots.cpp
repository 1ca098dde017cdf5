// The two panes of the application settings, as the settings window shows them.
#include "Settings/UserDefaults/Views/general-screen.h"
#include "Settings/UserDefaults/Views/ocr-screen.h"
#include "screenshot-registry.h"

#include <QVBoxLayout>

namespace {

// Puts a pane into a bare window. The pane must be on the heap and without another owner: the
// layout makes it a child of the window, so the returned pointer owns both.
std::unique_ptr<QWidget> framed(const QString &title, QWidget *pane)
{
    auto window = std::make_unique<QWidget>();
    window->setWindowTitle(title);
    auto *layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pane);
    // With no margins around it, the pane's own minimum is enough for the window.
    window->setMinimumSize(pane->minimumSizeHint());
    return window;
}

const screenshots::Registration generalShot {{
    QStringLiteral("app-settings-general"),
    [] { return framed(QStringLiteral("General"), new GeneralScreen); },
}};

const screenshots::Registration ocrShot {{
    QStringLiteral("app-settings-ocr"),
    [] {
        // The languages are passed in as a fixed list, which keeps the choice in the picture the
        // same.
        return framed(QStringLiteral("Text Recognition"),
                      new OcrScreen(QStringList {QStringLiteral("en-US"), QStringLiteral("de-DE"),
                                                 QStringLiteral("fr-FR")}));
    },
}};

} // namespace
