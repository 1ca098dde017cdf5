// folvara-share: the "send to" program of Folvara. Its arguments are what is shared, files or
// web addresses; it shows the compose sheet for a note and hands everything to Folvara as a
// hand-over package.
//
//   folvara-share [--note TEXT] [--post] FILE|URL...
//
// --note fills the note, --post posts at once without showing the sheet. The exit status is 0
// when the package went to Folvara, 1 when the user cancelled, 2 when the hand-over failed.
#include "ShareExtension/share-extension-context.h"
#include "ShareExtension/share-view-controller.h"
#include "ShareExtension/vq-log.h"

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <cstdio>

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int n = 1; n < argc; ++n)
        arguments.append(QString::fromLocal8Bit(argv[n]));
    const bool post = arguments.removeAll(QStringLiteral("--post")) > 0;
    std::optional<QString> note;
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--note")); at >= 0) {
        if (at + 1 >= arguments.size()) {
            std::fprintf(stderr, "folvara-share: --note needs a text\n");
            return 2;
        }
        note = arguments.at(at + 1);
        arguments.remove(at, 2);
    }
    if (arguments.contains(QStringLiteral("--help"))) {
        std::printf("Usage: folvara-share [--note TEXT] [--post] FILE|URL...\n");
        return 0;
    }
    // Posting at once needs no display; the sheet does, and Qt's own message on its absence
    // does not say what to do.
    if (!qEnvironmentVariableIsSet("DISPLAY") && !qEnvironmentVariableIsSet("WAYLAND_DISPLAY")
        && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        if (!post) {
            std::fprintf(stderr,
                         "folvara-share: the sheet needs a graphical display; without "
                         "one, post at once with --post\n");
            return 2;
        }
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }

    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Folvara"));
    QCoreApplication::setApplicationName(QStringLiteral("folvara-share"));
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { VqLog::sharedObject()->flush(); });

    QList<ShareExtensionItem> items;
    for (const QString &argument : std::as_const(arguments))
        items.append({{ShareItemProvider::fromArgument(argument, QDir::currentPath())}});
    ShareExtensionContext context(items);
    ShareViewController sheet(&context);
    QObject::connect(&context, &ShareExtensionContext::ended, &app, [&](int status) {
        sheet.hide();
        QCoreApplication::exit(status);
    });
    sheet.viewDidLoad();
    if (note)
        sheet.setContentText(*note);
    if (post) {
        // A note given as empty stays empty; the sheet's own field cannot tell empty from none.
        QTimer::singleShot(0, &sheet, [&] { sheet.postNote(note); });
    } else {
        sheet.show();
    }
    return app.exec();
}
