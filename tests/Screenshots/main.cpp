// folvara-screenshots: builds every registered window in the light and the dark theme at its
// sizes, shows it, waits until its picture stops changing, and writes what the screen shows
// into PNG files; it also names each label, button, field or item view row whose text does
// not fit, which is what a reader of the pictures misses most easily. scripts/screenshots runs it
// under Xvfb; ctest runs it offscreen as a smoke test.

#include "App/app-services.h"
#include "Libs/UI/Views/app-style.h"
#include "Libs/Web2PDF/vq-web-to-pdf.h"
#include "Web/Webview/web-app-profile.h"
#include "screenshot-registry.h"
#include "shot-library.h"
#include "support/fit-check.h"
#include "support/test-environment.h"
#include "web-shot-support.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QDir>
#include <QPalette>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QTextStream>
#include <algorithm>
#include <exception>

namespace {

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

QPalette paletteFor(const QString &theme)
{
    QPalette palette = QApplication::style()->standardPalette();
    if (theme != QLatin1String("dark"))
        return palette;
    const QColor window(0x2b, 0x2b, 0x2d), base(0x1e, 0x1e, 0x20), text(0xe6, 0xe6, 0xe6);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::ToolTipBase, window);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, QColor(0x8a, 0x8a, 0x8e));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3c));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::Light, QColor(0x4a, 0x4a, 0x4c));
    palette.setColor(QPalette::Midlight, QColor(0x40, 0x40, 0x42));
    palette.setColor(QPalette::Mid, QColor(0x30, 0x30, 0x32));
    palette.setColor(QPalette::Dark, QColor(0x18, 0x18, 0x1a));
    palette.setColor(QPalette::Shadow, Qt::black);
    palette.setColor(QPalette::Highlight, QColor(0x2f, 0x6f, 0xd6));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, QColor(0x5a, 0x9b, 0xff));
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, QColor(0x7a, 0x7a, 0x7e));
    return palette;
}

QList<QSize> sizesFor(const screenshots::Shot &shot, const QWidget &window)
{
    if (!shot.sizes.isEmpty())
        return shot.sizes;
    const QSize smallest = window.minimumSize().expandedTo(window.minimumSizeHint());
    if (window.minimumSize() == window.maximumSize()
        || window.sizePolicy().horizontalPolicy() == QSizePolicy::Fixed)
        return {window.sizeHint().expandedTo(smallest)};
    return {QSize(1280, 800), smallest, QSize(2560, 1440)};
}

QImage grab(QWidget &window)
{
    // Under a real X server take what the screen shows; the offscreen platform has no screen
    // contents, so there the widgets render themselves.
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        if (QScreen *screen = window.screen())
            return screen->grabWindow(window.winId()).toImage();
    }
    return window.grab().toImage();
}

// The window's picture once its content is current (its pages are waited for before): content
// that arrives a little later (rows filled from a worker, a deferred layout, a late paint)
// changes it, so it is taken when two renderings a moment apart agree, or as it is after a few
// seconds (a running spinner).
QImage steadyPicture(QWidget &window)
{
    QImage last = grab(window);
    const QDeadlineTimer deadline(3000);
    while (!deadline.hasExpired()) {
        QTest::qWait(100);
        QImage now = grab(window);
        if (now == last)
            return now;
        last = std::move(now);
    }
    return last;
}

// Takes one shot in one theme at every size; false when a picture could not be made.
bool take(const screenshots::Shot &shot, const QString &theme, const QDir &folder, bool &cutOff)
{
    QApplication::setPalette(paletteFor(theme));
    std::unique_ptr<QWidget> probe = shot.make();
    if (!probe) {
        out() << shot.name << ": the window could not be built\n";
        return false;
    }
    const QList<QSize> sizes = sizesFor(shot, *probe);
    probe.reset();
    for (const QSize size : sizes) {
        std::unique_ptr<QWidget> window = shot.make();
        window->move(0, 0);
        window->resize(size);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get(), 5000)) {
            out() << shot.name << ": the window was never shown\n";
            return false;
        }
        QTest::qWait(shot.settleMilliseconds);
        if (shot.settle)
            shot.settle(*window);
        screenshots::waitForCurrentPages(*window);
        const QSize actual = window->size();
        const QString file = QStringLiteral("%1-%2-%3x%4.png")
                                 .arg(shot.name, theme)
                                 .arg(actual.width())
                                 .arg(actual.height());
        if (!steadyPicture(*window).save(folder.filePath(file))) {
            out() << file << ": could not be written\n";
            return false;
        }
        const QStringList problems = fitcheck::cutOffWidgets(window.get());
        out() << file << (problems.isEmpty() ? QString() : QStringLiteral(": cut off")) << '\n';
        for (const QString &problem : problems)
            out() << "    " << problem << '\n';
        cutOff = cutOff || !problems.isEmpty();
        out().flush();
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    // The windows read and write settings and caches: they get a home of their own, so that a
    // picture never depends on, or changes, the settings of whoever runs the program.
    testenv::isolateHome();
    // The web views' engine and schemes, as the program sets them up.
    VqWebToPDF::prepareProcessEnvironment();
    vqRegisterWebSchemes();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Folvara"));
    QApplication::setOrganizationName(QStringLiteral("Folvara"));
    QApplication::setStyle(new AppStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
    installAppServices();

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Photographs Folvara's windows into PNG files."));
    parser.addHelpOption();
    const QCommandLineOption outOption(QStringLiteral("out"), QStringLiteral("Output folder."),
                                       QStringLiteral("folder"));
    const QCommandLineOption onlyOption(QStringLiteral("only"),
                                        QStringLiteral("Only shots whose name contains this text."),
                                        QStringLiteral("text"));
    const QCommandLineOption themesOption(QStringLiteral("themes"),
                                          QStringLiteral("Themes, comma-separated."),
                                          QStringLiteral("list"), QStringLiteral("light,dark"));
    const QCommandLineOption listOption(QStringLiteral("list"), QStringLiteral("List the shots."));
    const QCommandLineOption strictOption(QStringLiteral("strict"),
                                          QStringLiteral("Fail when a text is cut off."));
    parser.addOptions({outOption, onlyOption, themesOption, listOption, strictOption});
    parser.process(app);

    const QStringList only = parser.values(onlyOption);
    std::vector<const screenshots::Shot *> shots;
    for (const auto &shot : screenshots::allShots()) {
        if (only.isEmpty() || std::any_of(only.begin(), only.end(), [&](const QString &text) {
                return shot.name.contains(text);
            }))
            shots.push_back(&shot);
    }
    if (parser.isSet(listOption)) {
        for (const auto *shot : shots)
            out() << shot->name << '\n';
        return 0;
    }
    if (!parser.isSet(outOption)) {
        out() << "folvara-screenshots: --out is required\n";
        return 2;
    }
    const QDir folder(parser.value(outOption));
    if (!QDir().mkpath(folder.path())) {
        out() << "folvara-screenshots: cannot create " << folder.path() << '\n';
        return 2;
    }

    bool failed = false;
    bool cutOff = false;
    const QStringList themes = parser.value(themesOption).split(u',', Qt::SkipEmptyParts);
    for (const auto *shot : shots) {
        for (const QString &theme : themes) {
            try {
                failed = !take(*shot, theme.trimmed(), folder, cutOff) || failed;
            } catch (const std::exception &error) {
                out() << shot->name << ": " << error.what() << '\n';
                failed = true;
            }
        }
    }
    out() << shots.size() << " windows photographed into " << folder.path() << '\n';
    // As the program does on quitting: the libraries close while the application is whole.
    screenshots::closeShotLibraries();
    return failed || (cutOff && parser.isSet(strictOption)) ? 1 : 0;
}
