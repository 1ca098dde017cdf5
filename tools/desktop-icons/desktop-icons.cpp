// Renders the program's icon into the fixed sizes of the desktop's icon theme:
//   folvara-desktop-icons ICON.svg OUTPUT-FOLDER SIZE...
// writes OUTPUT-FOLDER/<size>x<size>/apps/<name of ICON>.png for each size.
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextStream>

int main(int argc, char *argv[])
{
    // Has to be set before the application object, which loads the platform plugin; this way no
    // display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    QTextStream err(stderr);
    // The program's own name counts, so four arguments mean at least one size.
    if (arguments.size() < 4) {
        err << "usage: folvara-desktop-icons ICON.svg OUTPUT-FOLDER SIZE..." << Qt::endl;
        return 2;
    }
    QSvgRenderer renderer(arguments.at(1));
    if (!renderer.isValid()) {
        err << "cannot read the icon " << arguments.at(1) << Qt::endl;
        return 1;
    }
    // Cuts only the last suffix: "org.example.app.svg" gives "org.example.app", where baseName()
    // would give "org".
    const QString name = QFileInfo(arguments.at(1)).completeBaseName();
    // Sizes are checked one at a time, so a bad one ends the run but leaves the icons already
    // written.
    for (qsizetype n = 3; n < arguments.size(); ++n) {
        bool isNumber = false;
        const int size = arguments.at(n).toInt(&isNumber);
        if (!isNumber || size <= 0) {
            err << "not a size: " << arguments.at(n) << Qt::endl;
            return 2;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialized pixels, which would show wherever the drawing leaves
        // gaps.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();
        // Size 48 gives OUTPUT-FOLDER/48x48/apps.
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(arguments.at(2)).arg(size);
        const QString file = folder + u'/' + name + QStringLiteral(".png");
        if (!QDir().mkpath(folder) || !image.save(file, "PNG")) {
            err << "cannot write " << file << Qt::endl;
            return 1;
        }
    }
    return 0;
}
