/*
 * Support for the PDF tests: it opens fixtures, builds found content, runs poppler's command-line
 * tools on PDF bytes and records drawing calls. The poppler helpers write the bytes to a temporary
 * file, run a tool on it and read the result written next to it; if the tool fails, they fail the
 * test and return an empty result. The recording context maps rectangles by its current transform
 * as they come in, and its stack of saved transforms restores earlier ones.
 */
#include "pdf-test-tools.h"

#include "support/test-environment.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace pdftest {

namespace {

QString writeTemporary(const QByteArray &bytes)
{
    const QString path = testenv::makeTempFolder() + QStringLiteral("/in.pdf");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // The file is closed when it goes out of scope here, which flushes it, so a tool started
    // afterwards reads all the bytes.
    return path;
}

bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    const bool done = process.waitForFinished(60000);
    // The exit code says something only about a process that has finished, so done is tested
    // first; it is also false when the program could not be started.
    EXPECT_TRUE(done && process.exitCode() == 0)
        << program.toStdString() << ": " << process.readAllStandardError().toStdString();
    return done && process.exitCode() == 0;
}

QString unescaped(QString text)
{
    // The ampersand must come last: &amp;lt; stands for the text &lt; and would end up as < if
    // &amp; were replaced first.
    return text.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
}

} // namespace

std::unique_ptr<SmartPDFDocument> openFixture(const QString &name)
{
    auto document = SmartPDFDocument::fromURL(
        QUrl::fromLocalFile(testenv::fixturePath(QStringLiteral("pdf/") + name)));
    EXPECT_TRUE(document) << name.toStdString();
    return document;
}

SmartFoundItem foundItem(const QString &text, const QRectF &box)
{
    SmartFoundBox found;
    found.x = box.x();
    found.y = box.y();
    found.w = box.width();
    found.h = box.height();
    return SmartFoundItem(text, found);
}

SmartFoundPage foundPage(const QSizeF &size, QList<SmartFoundItem> items)
{
    SmartFoundPage page;
    page.size = SmartFoundSize(size.width(), size.height());
    page.items = std::move(items);
    return page;
}

QList<PopplerWord> popplerWords(const QByteArray &pdf)
{
    const QString input = writeTemporary(pdf);
    const QString output = input + QStringLiteral(".html");
    if (!run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), input, output}))
        return {};
    QFile file(output);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    // The text part can stop at the next < because one inside a word is written as &lt;.
    static const QRegularExpression word(
        QStringLiteral("<word xMin=\"([-0-9.]+)\" yMin=\"([-0-9.]+)\" xMax=\"([-0-9.]+)\" "
                       "yMax=\"([-0-9.]+)\">([^<]*)</word>"));
    QList<PopplerWord> words;
    const QString html = QString::fromUtf8(file.readAll());
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto match = it.next();
        const double x0 = match.captured(1).toDouble(), y0 = match.captured(2).toDouble();
        // The tool gives two corners, but QRectF takes a size: xMin 72 and xMax 110 become a width
        // of 38.
        words.append(
            {unescaped(match.captured(5)),
             QRectF(x0, y0, match.captured(3).toDouble() - x0, match.captured(4).toDouble() - y0)});
    }
    return words;
}

QImage popplerRender(const QByteArray &pdf, int dpi)
{
    const QString input = writeTemporary(pdf);
    // With -singlefile the tool adds only .png to this name, without a page number.
    const QString output = input + QStringLiteral("-page");
    if (!run(QStringLiteral("pdftoppm"),
             {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-gray"),
              QStringLiteral("-png"), QStringLiteral("-singlefile"), input, output}))
        return {};
    QImage image(output + QStringLiteral(".png"));
    EXPECT_FALSE(image.isNull());
    return image;
}

void RecordingContext::saveGState()
{
    ++saves;
    m_stack.append(current);
}

void RecordingContext::restoreGState()
{
    ++restores;
    // A restore without a matching save is counted but leaves the transform alone, since taking
    // from an empty list is not allowed. Tests can compare the two counters.
    if (!m_stack.isEmpty())
        current = m_stack.takeLast();
}

void RecordingContext::concatCTM(const QTransform &transform)
{
    // Qt applies the left factor first, so the new transform acts before those already in force:
    // after a translation by 10, a scale by 2 takes x = 3 to 16, not to 26.
    current = transform * current;
}

void RecordingContext::fillRect(const QRectF &rect, const QColor &color)
{
    fills.append({current.mapRect(rect), color});
}

void RecordingContext::drawText(const QString &text, const QRectF &rect,
                                const platform::PDFFont &font, const QColor &color)
{
    // The font size is stored unscaled; the transform stored with it tells how large the text
    // comes out on the page.
    texts.append({text, current.mapRect(rect), font.pointSize(), color, current});
}

} // namespace pdftest
