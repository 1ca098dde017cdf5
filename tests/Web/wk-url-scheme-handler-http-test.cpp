/*
 * Sets up a content folder with files in it, others beside it and a link that leads out, then asks
 * the handler for one URL per table row. Each row gets a FakeTask of its own, which records either
 * a response with data or an error, and the row's code decides which of the two is checked. The
 * host, port, query and fragment vary between served rows, so only the decoded path may choose the
 * file.
 */
#include "Web/Webview/wk-url-scheme-handler-http.h"
#include "support/test-environment.h"
#include "web-test-support.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

void writeFile(const QString &path, const QByteArray &data)
{
    // QFile::open creates no folders, so a nested name such as assets/app.js needs its parent made
    // first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // In this helper a failed ASSERT leaves only the helper; the calling test goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

TEST(WKURLSchemeHandlerHTTP, ServesOnlyFilesOfTheContentFolder)
{
    const QString base = testenv::makeTempFolder(QStringLiteral("webcontent"));
    const QString root = base + QStringLiteral("/WebContent");
    writeFile(root + QStringLiteral("/index.html"), "<html></html>");
    writeFile(root + QStringLiteral("/a b.css"), "body{}");
    writeFile(root + QStringLiteral("/assets/app.js"), "1");
    writeFile(root + QStringLiteral("/data.weird"), "?");
    // These two files lie one level above the root, so a parent step that was followed would find
    // a real file: /assets/%2E%2E/%2E%2E/x leads from root/assets to base/x.
    writeFile(base + QStringLiteral("/Info.plist"), "secret");
    writeFile(base + QStringLiteral("/x"), "secret");
    QFile::link(base + QStringLiteral("/Info.plist"), root + QStringLiteral("/link.plist"));
    WKURLSchemeHandlerHTTP handler(QUrl::fromLocalFile(root));

    struct Case
    {
        QString url;
        int code; // 200 served, 404 missing, 0 the read error
        QString mime;
        QByteArray body;
    };
    // An empty path and "/" both name the folder itself, which gives the read error and not a 404.
    const QList<Case> cases {
        {QStringLiteral("app-http://localhost:8080/index.html"), 200, QStringLiteral("text/html"),
         "<html></html>"},
        {QStringLiteral("app-http://any-host/a%20b.css"), 200, QStringLiteral("text/css"),
         "body{}"},
        {QStringLiteral("app-http://localhost:8080/assets/app.js?v=1#x"), 200,
         QStringLiteral("application/javascript"), "1"},
        {QStringLiteral("app-http://localhost/data.weird"), 200,
         QStringLiteral("application/octet-stream"), "?"},
        {QStringLiteral("app-http://localhost:8080/"), 0, {}, {}},
        {QStringLiteral("app-http://localhost:8080"), 0, {}, {}},
        {QStringLiteral("app-http://localhost/../Info.plist"), 404, {}, {}},
        {QStringLiteral("app-http://localhost/%2e%2e/x"), 404, {}, {}},
        {QStringLiteral("app-http://localhost/assets/%2E%2E/%2E%2E/x"), 404, {}, {}},
        {QStringLiteral("app-http://localhost/link.plist"), 404, {}, {}},
        {QStringLiteral("app-http://localhost/missing.js"), 404, {}, {}},
    };
    for (const Case &c : cases) {
        auto task = std::make_shared<webtest::FakeTask>(c.url);
        handler.startTask(task);
        const std::string label = c.url.toStdString();
        if (c.code == 200) {
            ASSERT_FALSE(task->error) << label;
            EXPECT_EQ(task->response.statusCode, 200) << label;
            EXPECT_EQ(task->response.httpVersion, QStringLiteral("HTTP/1.1")) << label;
            // Comparing whole lists fixes the number and order of the headers too.
            EXPECT_EQ(task->response.headers,
                      (QList<QPair<QString, QString>> {
                          {QStringLiteral("Content-Type"), c.mime},
                          {QStringLiteral("Content-Length"), QString::number(c.body.size())}}))
                << label;
            EXPECT_EQ(task->data, c.body) << label;
        } else {
            // A fatal check, because the error is dereferenced below.
            ASSERT_TRUE(task->error) << label;
            EXPECT_TRUE(task->data.isEmpty()) << label;
            if (c.code == 404) {
                EXPECT_EQ(task->error->domain, QStringLiteral("WebContentError")) << label;
                EXPECT_EQ(task->error->code, 404) << label;
            } else {
                EXPECT_NE(task->error->domain, QStringLiteral("WebContentError")) << label;
            }
        }
    }
}

} // namespace
