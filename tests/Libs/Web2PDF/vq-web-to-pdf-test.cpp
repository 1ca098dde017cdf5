/*
 * Checks HTML-to-PDF conversion from end to end by looking at the finished PDF: its text, page
 * size and drawn colours. A test picks options and a load action, convert() runs them on a worker,
 * and pdfText() or showsColour() reads the bytes back. What a page may load and whether its
 * scripts run follow from the options, so several tests convert the same HTML under two sets of
 * them. A conversion without a result gives an empty optional, which the failure cases expect. The
 * last test asks WebLoadPolicy directly, with no page involved.
 */
#include "Import/email-html.h"
#include "Libs/Extensions/main-thread.h"
#include "Libs/Web2PDF/vq-web-to-pdf.h"
#include "Platform/PDF/pdf-document.h"
#include "Platform/PDF/pdf-page.h"
#include "Platform/QebKit/qeb-file-manager.h"
#include "Platform/QebMail/qeb-mail.h"
#include "support/http-test-server.h"
#include "support/test-environment.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTcpServer>
#include <atomic>
#include <future>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Runs the conversion on a worker, as an import operation does, while the main thread serves
// the page.
std::optional<QByteArray> convert(VqWebToPDF::Options options, const VqWebToPDF::LoadAction &action)
{
    // Options and action are captured by copy, so the worker shares nothing with the caller's
    // variables. The converter is also created on the worker, the thread that then blocks in
    // performSync().
    auto result = std::async(std::launch::async, [options, action] {
        VqWebToPDF converter(options);
        return converter.performSync(action);
    });
    // Polls with a zero wait so that the event loop keeps turning. Calling get() straight away
    // would block the main thread, and the page it has to serve would never finish.
    vqWaitWithEventLoop([&] { return result.wait_for(0ms) == std::future_status::ready; }, 60s);
    return result.get();
}

// Joins the text of the pages and collapses each run of whitespace to one space, so a line break
// made by the layout does not break a search for a phrase. Bytes that are no PDF give a marker
// that none of the expected phrases matches.
QString pdfText(const QByteArray &pdf)
{
    const auto document = platform::PDFDocument::fromData(pdf);
    if (!document)
        return QStringLiteral("<no PDF>");
    QString text;
    for (int i = 0; i < document->pageCount(); ++i)
        text += document->page(i)->string();
    return text.simplified();
}

// Whether the first page shows a patch of the colour (an image of it), as drawn.
bool showsColour(const QByteArray &pdf, QColor colour)
{
    const auto document = platform::PDFDocument::fromData(pdf);
    if (!document || document->pageCount() == 0)
        return false;
    // A4 measures about 595 by 842 points, so with the identity transform one pixel stands for one
    // point. The white fill keeps undrawn areas from counting as a dark colour.
    QImage bitmap(595, 842, QImage::Format_RGBA8888_Premultiplied);
    bitmap.fill(Qt::white);
    document->page(0)->drawContent(bitmap, QTransform());
    int matching = 0;
    for (int y = 0; y < bitmap.height(); ++y) {
        for (int x = 0; x < bitmap.width(); ++x) {
            const QColor pixel = bitmap.pixelColor(x, y);
            // Each channel may be off by up to 39, which leaves room for colour conversion and
            // smoothed edges. For pure red this takes red from 216 up with green and blue below
            // 40; white fails on green and blue.
            if (std::abs(pixel.red() - colour.red()) < 40
                && std::abs(pixel.green() - colour.green()) < 40
                && std::abs(pixel.blue() - colour.blue()) < 40)
                ++matching;
        }
    }
    // A few stray pixels are not a patch. A 40 by 40 image still covers about 400 pixels when
    // drawn at half size, well over the limit.
    return matching > 100;
}

// Gives the PNG bytes of an image in one solid colour. The buffer writes straight into the byte
// array, so no file is needed, and the pixel format has no transparency that could mix the colour
// with the page.
QByteArray pngOf(const QSize &size, Qt::GlobalColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// The file is closed when the function returns, so the bytes are on hand for the page that reads
// them next. A failed open ends only this helper: the assertion marks the test as failed, but the
// calling test goes on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Takes both ways of passing content, a string and raw bytes, and checks that the text can be read
// back from the PDF and is not merely drawn.
TEST(WebToPdf, RendersTextAndBytesOnA4PagesWithTheirText)
{
    const std::optional<QByteArray> fromText
        = convert(VqWebToPDF::Options::forMail(),
                  VqWebToPDF::loadHTMLString(
                      QStringLiteral("<html><body><p>Invoice 2026-117</p></body></html>")));
    ASSERT_TRUE(fromText);
    EXPECT_TRUE(fromText->startsWith("%PDF-"));
    EXPECT_TRUE(pdfText(*fromText).contains(QStringLiteral("Invoice 2026-117")));
    const auto document = platform::PDFDocument::fromData(*fromText);
    ASSERT_TRUE(document && document->pageCount() == 1);
    // A4 is 210 by 297 mm, which makes 595.3 by 841.9 points; the tolerance of 1 covers the
    // rounding.
    const QRectF box = document->page(0)->bounds(platform::PDFDisplayBox::mediaBox);
    EXPECT_NEAR(box.width(), 595, 1);
    EXPECT_NEAR(box.height(), 842, 1);

    // Bytes are UTF-8 whatever the page declares.
    const std::optional<QByteArray> fromBytes
        = convert(VqWebToPDF::Options::forMail(),
                  VqWebToPDF::loadHTMLData(QStringLiteral("<p>Grüße für 12,50 €</p>").toUtf8()));
    // The page names no charset, and its text has characters of two bytes (ü, ß) and of three (€).
    // Read in a single-byte encoding, each would come out as several wrong characters and the
    // search below would fail.
    ASSERT_TRUE(fromBytes);
    EXPECT_TRUE(pdfText(*fromBytes).contains(QStringLiteral("Grüße für 12,50 €")))
        << pdfText(*fromBytes).toStdString();
}

// An error page or an empty page is no document: every failed load gives no bytes.
TEST(WebToPdf, AFailedLoadGivesNoBytes)
{
    HttpTestServer server;
    // The error answer has a body with text, so the page would print if the status were ignored.
    server.setAnswer(QStringLiteral("/gone"), {404, "<p>Not Found</p>", false, "text/html"});
    quint16 closedPort = 0;
    {
        // Listening on port 0 lets the system choose a free port. The inner scope closes the
        // socket again, which leaves a port number where nothing answers.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    const QString folder = testenv::makeTempFolder(QStringLiteral("web"));
    // This file does exist, so when a web page is refused it below, the cause is the options and
    // not a missing file. The end of the test loads the same file with its folder readable.
    writeFile(folder + QStringLiteral("/page.html"), "<p>a local page</p>");
    // Each case joins the options with the address they have to fail on; the name is printed with
    // a failure to tell the cases apart.
    const struct
    {
        const char *name;
        VqWebToPDF::Options options;
        QUrl url;
    } cases[] = {
        {"unreachable", VqWebToPDF::Options::forWebPage(),
         QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort))},
        {"error status", VqWebToPDF::Options::forWebPage(), server.url(QStringLiteral("/gone"))},
        {"missing file", VqWebToPDF::Options::forLocalPage(folder),
         QUrl::fromLocalFile(folder + QStringLiteral("/missing.html"))},
        {"file refused to a web page", VqWebToPDF::Options::forWebPage(),
         QUrl::fromLocalFile(folder + QStringLiteral("/page.html"))},
        {"remote page refused to a mail", VqWebToPDF::Options::forMail(),
         server.url(QStringLiteral("/gone"))},
    };
    for (const auto &c : cases)
        EXPECT_FALSE(convert(c.options, VqWebToPDF::loadURL(c.url))) << c.name;

    // The same local file loads where its folder is readable.
    const auto local
        = convert(VqWebToPDF::Options::forLocalPage(folder),
                  VqWebToPDF::loadURL(QUrl::fromLocalFile(folder + QStringLiteral("/page.html"))));
    ASSERT_TRUE(local);
    EXPECT_TRUE(pdfText(*local).contains(QStringLiteral("a local page")));
}

TEST(WebToPdf, PageScriptsRunOnlyForWebPages)
{
    // The script replaces the paragraph's text, so the PDF shows which way it went: "static text"
    // if the script did not run, "script ran" if it did.
    const QByteArray page = "<html><body><p id='t'>static text</p>"
                            "<script>document.getElementById('t').textContent='script ran';"
                            "</script></body></html>";
    HttpTestServer server;
    server.setAnswer(QStringLiteral("/page.html"), {200, page, false, "text/html"});

    const auto mail = convert(VqWebToPDF::Options::forMail(), VqWebToPDF::loadHTMLData(page));
    ASSERT_TRUE(mail);
    EXPECT_TRUE(pdfText(*mail).contains(QStringLiteral("static text")));
    // The same bytes now come from the server under an http address, the way a web page is loaded.
    const auto web = convert(VqWebToPDF::Options::forWebPage(),
                             VqWebToPDF::loadURL(server.url(QStringLiteral("/page.html"))));
    ASSERT_TRUE(web);
    EXPECT_TRUE(pdfText(*web).contains(QStringLiteral("script ran")))
        << pdfText(*web).toStdString();
}

TEST(WebToPdf, WaitsForRemoteImagesAndLoadsNoneForAMail)
{
    const QByteArray png = pngOf(QSize(40, 40), Qt::red);
    HttpTestServer server;
    // The answer is held back for 1500 ms, so a PDF taken as soon as the HTML is parsed would lack
    // the image.
    server.setAnswer(QStringLiteral("/logo.png"), {200, png, false, "image/png", 1500ms});
    const QByteArray html = "<p>with a logo</p><img src='"
        + server.url(QStringLiteral("/logo.png")).toEncoded() + "'>";

    VqWebToPDF::Options mail = VqWebToPDF::Options::forMail();
    const auto withoutImage = convert(mail, VqWebToPDF::loadHTMLData(html));
    ASSERT_TRUE(withoutImage);
    // The mail has to be converted first: the list of requests is still empty here only because
    // the second conversion, which does fetch the logo, comes later.
    EXPECT_TRUE(server.requests().isEmpty()) << server.requests().join(u' ').toStdString();
    EXPECT_FALSE(showsColour(*withoutImage, Qt::red));

    // The image arrives after the page has loaded; the PDF is taken once it is there.
    const auto withImage = convert(VqWebToPDF::Options::forLocalPage(testenv::makeTempFolder()),
                                   VqWebToPDF::loadHTMLData(html));
    ASSERT_TRUE(withImage);
    // The comparison is exact: one request in the whole test. It would also show a late request
    // from the mail conversion above.
    EXPECT_EQ(server.requests(), QStringList {QStringLiteral("/logo.png")});
    EXPECT_TRUE(showsColour(*withImage, Qt::red));
}

// An image that never arrives holds the page only up to its time limit; a caller that gives
// up gets nothing at once, and the page it leaves behind ends by itself.
TEST(WebToPdf, AStalledImageIsPrintedAtTheTimeLimitAndGivingUpEndsTheWait)
{
    HttpTestServer server;
    server.setAnswer(QStringLiteral("/stalled.png"), {200, "", true, "image/png"});
    const QByteArray html = "<p>waiting for an image</p><img src='"
        + server.url(QStringLiteral("/stalled.png")).toEncoded() + "'>";
    VqWebToPDF::Options options = VqWebToPDF::Options::forLocalPage(testenv::makeTempFolder());
    // Set low so that the test reaches the limit soon. The conversion then has to give a PDF with
    // the text and without the image, not fail.
    options.pageTimeout = 1500ms;
    const auto printed = convert(options, VqWebToPDF::loadHTMLData(html));
    ASSERT_TRUE(printed);
    EXPECT_TRUE(pdfText(*printed).contains(QStringLiteral("waiting for an image")));

    // Now longer than the 20 s waited below, so a result within that time comes from the caller
    // giving up and not from the page's own limit.
    options.pageTimeout = 30s;
    // Counts how often the converter asks whether to stop. The callback says no five times and yes
    // from the sixth call on, so the wait has begun before it is given up.
    std::atomic<int> asked = 0;
    // The worker uses the locals by reference. That holds because result.get() below waits for it
    // to end before any of them goes away.
    auto result = std::async(std::launch::async, [&] {
        VqWebToPDF converter(options);
        return converter.performSync(VqWebToPDF::loadHTMLData(html), [&] { return ++asked > 5; });
    });
    vqWaitWithEventLoop([&] { return result.wait_for(0ms) == std::future_status::ready; }, 20s);
    EXPECT_FALSE(result.get());
    // The abandoned page goes at its next image check; nothing of it may run on afterwards.
    vqWaitWithEventLoop([] { return false; }, 1500ms);
    // The held answer is let go only after the page has had time to end, and the loop turns a
    // little longer so that anything still reacting to it would do so inside this test.
    server.release();
    vqWaitWithEventLoop([] { return false; }, 300ms);
}

// A local page reads the files of its own folder and nothing beside it.
TEST(WebToPdf, ALocalPageReadsOnlyItsOwnFolder)
{
    // The page's folder is a subfolder of the root, so the secret file lies just outside it and
    // can be reached with one step up.
    const QString root = testenv::makeTempFolder(QStringLiteral("web"));
    const QString folder = root + QStringLiteral("/mail");
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/parts")));
    writeFile(folder + QStringLiteral("/parts/inside.html"), "<p>inside part</p>");
    writeFile(root + QStringLiteral("/secret.html"), "<p>secret beside</p>");
    // Three frames: a file inside the folder, the outside file by a relative path, and the same
    // outside file by its full address. The last two must both stay empty.
    const QByteArray html = "<p>main page</p>"
                            "<iframe src='parts/inside.html'></iframe>"
                            "<iframe src='../secret.html'></iframe>"
                            "<iframe src='"
        + QUrl::fromLocalFile(root + QStringLiteral("/secret.html")).toEncoded() + "'></iframe>";
    // The slash at the end of the base matters. With it, "parts/inside.html" resolves inside the
    // mail folder; without it, the last part of the path would be dropped and the frames would be
    // looked up from the root.
    const auto pdf = convert(VqWebToPDF::Options::forLocalPage(folder),
                             VqWebToPDF::loadHTMLData(html, QUrl::fromLocalFile(folder + u'/')));
    ASSERT_TRUE(pdf);
    const QString text = pdfText(*pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("main page"))) << text.toStdString();
    // The inner frame has to appear in the PDF, otherwise the missing secret would prove nothing
    // about the folder rule.
    EXPECT_TRUE(text.contains(QStringLiteral("inside part"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("secret"))) << text.toStdString();

    // A mail reads no files at all, whatever base it names.
    const auto mail = convert(VqWebToPDF::Options::forMail(),
                              VqWebToPDF::loadHTMLData(html, QUrl::fromLocalFile(folder + u'/')));
    ASSERT_TRUE(mail);
    EXPECT_FALSE(pdfText(*mail).contains(QStringLiteral("inside part")));
}

// Content beyond what the engine takes as inline data goes through a temporary file, which is
// gone afterwards.
TEST(WebToPdf, LargeContentRendersAndLeavesNoTemporaryFile)
{
    QByteArray html = "<p>start of a large mail</p><!-- ";
    // Three MiB of filler inside an HTML comment make the content large without adding pages. The
    // paragraph after it prints only if the content was loaded to its end.
    html += QByteArray(3 * 1024 * 1024, 'x');
    html += " --><p>end of a large mail</p>";
    const auto pdf = convert(VqWebToPDF::Options::forMail(), VqWebToPDF::loadHTMLData(html));
    ASSERT_TRUE(pdf);
    EXPECT_TRUE(pdfText(*pdf).contains(QStringLiteral("end of a large mail")));
    // The name is requested only to learn which folder the private temporary files go to; nothing
    // is written under it.
    const auto probe
        = platform::QebFileManager::defaultManager().qkPrivateTempFolderFileNameWithSuffix(
            QStringLiteral("probe"));
    ASSERT_TRUE(probe);
    const QDir temp = QFileInfo(probe->toLocalFile()).dir();
    // Looks for every HTML file directly in that folder, so one left there by something else would
    // fail the check too.
    EXPECT_TRUE(temp.entryList({QStringLiteral("*.html")}, QDir::Files).isEmpty());
}

// Calls performSync() on the test's own thread instead of through convert(). Waiting there would
// stop the event loop the page depends on, so the call has to return without a result rather than
// hang.
TEST(WebToPdf, RefusesToWaitOnTheMainThread)
{
    VqWebToPDF converter;
    EXPECT_FALSE(converter.performSync(VqWebToPDF::loadHTMLString(QStringLiteral("<p>x</p>"))));
}

// The whole way of a mail: parsed, turned into one page, printed without scripts, files or
// remote loads, with its header block and its inline image.
TEST(WebToPdf, AMailPrintsWithItsHeaderBlockAndInlineImage)
{
    // Mail lines end in CRLF, while the literals below are written with a plain line feed. The
    // text is copied first because replace() changes the array it is called on.
    const auto eml = [](const QByteArray &text) { return QByteArray(text).replace("\n", "\r\n"); };
    const QByteArray png = pngOf(QSize(60, 30), Qt::blue);
    // A message of two related parts: the HTML names its image as "cid:logo", and the second part
    // carries the matching Content-ID. The Base64 text is added outside eml() as it has no line
    // breaks to convert.
    const QByteArray message = eml("From: Shop <shop@example.com>\nSubject: Your order 4711\n"
                                   "Date: Mon, 02 Mar 2026 09:00:00 +0000\nMIME-Version: 1.0\n"
                                   "Content-Type: multipart/related; boundary=b\n\n--b\n"
                                   "Content-Type: text/html; charset=UTF-8\n\n"
                                   "<html><body><img src=\"cid:logo\"><p>Total 19,99 EUR</p>"
                                   "<script>document.write('script ran')</script></body></html>\n"
                                   "--b\nContent-Type: image/png\nContent-ID: <logo>\n"
                                   "Content-Transfer-Encoding: base64\n\n")
        + png.toBase64() + eml("\n--b--\n");
    // The message becomes a single HTML string here, which then goes through the same conversion
    // as the other mails in these tests.
    const std::optional<QString> html = emailHTMLForPDF(platform::QebMail::fromData(message));
    ASSERT_TRUE(html);
    const auto pdf
        = convert(VqWebToPDF::Options::forMail(), VqWebToPDF::loadHTMLData(html->toUtf8()));
    ASSERT_TRUE(pdf);
    const QString text = pdfText(*pdf);
    // The angle brackets have to be escaped on the way into the page; unescaped, the address would
    // be parsed as a tag and vanish from the text.
    EXPECT_TRUE(text.contains(QStringLiteral("Shop <shop@example.com>"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Your order 4711")));
    EXPECT_TRUE(text.contains(QStringLiteral("Total 19,99 EUR")));
    EXPECT_FALSE(text.contains(QStringLiteral("script ran")));
    // A mail loads neither files nor remote addresses, so the blue patch shows that the image
    // travelled inside the page itself.
    EXPECT_TRUE(showsColour(*pdf, Qt::blue));
}

// Asks the policy about single addresses. The folders and the link are created, but the files
// named in the cases are not, so the answers cannot depend on a file being there.
TEST(WebLoadPolicy, AllowsDataAlwaysRemoteWhenAskedAndFilesOnlyInsideTheFolder)
{
    const QString root = testenv::makeTempFolder(QStringLiteral("policy"));
    const QString folder = root + QStringLiteral("/page");
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/img")));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/pages")));
    // The link points from inside the folder back to the root. The path "page/up/secret.txt" looks
    // as if it were inside, yet resolves to "secret.txt" in the root.
    ASSERT_TRUE(QFile::link(root, folder + QStringLiteral("/up")));
    // This policy allows remote loads and one folder; the default one below allows neither. Remote
    // covers https in the cases but not ftp.
    WebLoadPolicy local {true, folder, {}};
    WebLoadPolicy closed {};
    const auto file = [](const QString &path) { return QUrl::fromLocalFile(path); };
    const struct
    {
        // A reference, so both policies have to outlive the table; they are declared ahead of it.
        const WebLoadPolicy &policy;
        QUrl url;
        bool allowed;
    } cases[] = {
        {closed, QUrl(QStringLiteral("data:image/png;base64,AAAA")), true},
        {closed, QUrl(QStringLiteral("about:blank")), true},
        {closed, QUrl(QStringLiteral("https://example.com/a.png")), false},
        {local, QUrl(QStringLiteral("https://example.com/a.png")), true},
        {local, QUrl(QStringLiteral("ftp://example.com/a.png")), false},
        {local, QUrl(QStringLiteral("qrc:/secret")), false},
        {closed, file(folder + QStringLiteral("/a.png")), false},
        {local, file(folder + QStringLiteral("/a.png")), true},
        {local, file(folder + QStringLiteral("/img/b.png")), true},
        {local, file(folder + QStringLiteral("/../secret.txt")), false},
        {local, file(folder + QStringLiteral("/img/../../secret.txt")), false},
        // A sibling whose name starts with the folder's name is not inside it.
        {local, file(root + QStringLiteral("/pages/a.png")), false},
        // A link inside the folder leads out of it.
        {local, file(folder + QStringLiteral("/up/secret.txt")), false},
        {local, QUrl(QStringLiteral("file://otherhost/etc/passwd")), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.policy.allows(c.url), c.allowed) << c.url.toString().toStdString();

    WebLoadPolicy single {};
    // One file can be allowed by its exact path without opening its folder: the neighbour in the
    // same folder stays refused.
    single.readableFiles = {root + QStringLiteral("/pages/one.html")};
    EXPECT_TRUE(single.allows(file(root + QStringLiteral("/pages/one.html"))));
    EXPECT_FALSE(single.allows(file(root + QStringLiteral("/pages/two.html"))));
}

} // namespace
