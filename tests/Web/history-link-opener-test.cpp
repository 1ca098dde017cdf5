// What the history page may open: web and mail addresses and document files, nothing that
// the desktop would run.
#include "Library/qk-folvara-library.h"
#include "Web/Vue/History/history-link-opener.h"
#include "support/alert-recorder.h"
#include "support/test-environment.h"
#include "support/url-recorder.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Creates or overwrites the file and returns its full path. Without the flag the file keeps the
// permissions it was created with.
QString writeFile(const QString &folder, const QString &name, const QByteArray &bytes,
                  bool executable = false)
{
    const QString path = folder + QLatin1Char('/') + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    // The owner's execute bit is added to the existing permissions, so the file stays readable.
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    return path;
}

} // namespace

TEST(HistoryLinks, OnlyWebMailAndDocumentFilesOpen)
{
    AlertRecorderScope alerts;
    // One recorder for each scheme, alive through the whole loop, so the end of the test can tell
    // which addresses were handed on and by which way.
    UrlRecorder web(QStringLiteral("https"));
    UrlRecorder plainWeb(QStringLiteral("http"));
    UrlRecorder mail(QStringLiteral("mailto"));
    UrlRecorder files(QStringLiteral("file"));

    const QString folder = testenv::makeTempFolder(QStringLiteral("links"));
    QFile pdf(QStringLiteral(FOLVARA_FIXTURES_DIR "/pdf/annotated.pdf"));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    // The same genuine PDF bytes go into invoice.pdf and scan.pdf, so these two differ in name and
    // execute bit but not in content.
    const QByteArray pdfBytes = pdf.readAll();
    const QString document = writeFile(folder, QStringLiteral("invoice.pdf"), pdfBytes);
    const QString script
        = writeFile(folder, QStringLiteral("run.sh"), "#!/bin/sh\necho hi\n", true);
    // Not executable, so the refusal cannot rest on the permission bit alone.
    const QString plainScript = writeFile(folder, QStringLiteral("setup.sh"), "#!/bin/sh\nrm x\n");
    const QString entry = writeFile(folder, QStringLiteral("app.desktop"),
                                    "[Desktop Entry]\nType=Application\nExec=/bin/true\n");
    // A PDF by name but a shell script by content: the ending alone must not be enough to open a
    // file.
    const QString disguised = writeFile(folder, QStringLiteral("bill.pdf"), "#!/bin/sh\necho hi\n");
    // The reverse case: real PDF content, refused because the file may be executed.
    const QString program = writeFile(folder, QStringLiteral("scan.pdf"), pdfBytes, true);

    struct Case
    {
        QString url;
        HistoryLinkOpener::Verdict verdict;
    };
    using V = HistoryLinkOpener::Verdict;
    // Two cases are easy to misread. An https address with an empty host is refused although its
    // scheme is allowed, and a folder counts as a missing file although it exists.
    const QList<Case> cases {
        {QStringLiteral("https://example.com/receipt"), V::open},
        {QStringLiteral("http://example.com/"), V::open},
        {QStringLiteral("mailto:office@example.com"), V::open},
        {QUrl::fromLocalFile(document).toString(), V::open},
        {QStringLiteral("javascript:alert(1)"), V::refused},
        {QStringLiteral("ftp://example.com/x.pdf"), V::refused},
        {QStringLiteral("https:///nohost"), V::refused},
        {QUrl::fromLocalFile(script).toString(), V::refused},
        {QUrl::fromLocalFile(plainScript).toString(), V::refused},
        {QUrl::fromLocalFile(entry).toString(), V::refused},
        {QUrl::fromLocalFile(disguised).toString(), V::refused},
        {QUrl::fromLocalFile(program).toString(), V::refused},
        {QUrl::fromLocalFile(folder).toString(), V::missingFile},
        {QUrl::fromLocalFile(folder + QStringLiteral("/gone.pdf")).toString(), V::missingFile},
    };
    for (const Case &c : cases) {
        // The list is cleared before both calls, so the count below covers them together:
        // verdict() must raise no alert, and openUrl() exactly one for a link it does not open.
        alerts->alerts.clear();
        EXPECT_EQ(HistoryLinkOpener::verdict(QUrl(c.url)), c.verdict) << c.url.toStdString();
        const bool opened = HistoryLinkOpener::openUrl(c.url);
        EXPECT_EQ(opened, c.verdict == V::open) << c.url.toStdString();
        EXPECT_EQ(alerts->alerts.size(), opened ? 0 : 1) << c.url.toStdString();
        if (c.verdict == V::refused) {
            // The recorder joins an alert's two texts with a bar. value(0) yields an empty string
            // if no alert came, which fails the comparison instead of reading past the end.
            EXPECT_EQ(alerts->alerts.value(0),
                      QStringLiteral("The link could not be opened.|") + c.url);
        }
    }
    EXPECT_EQ(web.opened, (QList<QUrl> {QUrl(QStringLiteral("https://example.com/receipt"))}));
    EXPECT_EQ(plainWeb.opened.size(), 1);
    EXPECT_EQ(mail.opened.size(), 1);
    // Of the eight file addresses tried, just invoice.pdf may get through.
    EXPECT_EQ(files.opened, (QList<QUrl> {QUrl::fromLocalFile(document)}))
        << "no script, entry or program reached the desktop";
}

TEST(HistoryLinks, AMissingFileIsNamedByItsPlace)
{
    AlertRecorderScope alerts;
    const QString home = QDir::homePath();
    // A plain "~", so that the path can be copied into a shell.
    const QString tilde(QLatin1Char('~'));
    struct Case
    {
        QString path;
        QString shown;
    };
    // The second case needs the ".." resolved before the home folder is shortened. In the last,
    // with a home of /home/me the path is /home/mex/gone.pdf: it begins with the same letters but
    // lies outside the home, so it must stay as it is.
    const QList<Case> cases {
        {home + QStringLiteral("/Documents/gone.pdf"),
         tilde + QStringLiteral("/Documents/gone.pdf")},
        {home + QStringLiteral("/a/../b.pdf"), tilde + QStringLiteral("/b.pdf")},
        {QStringLiteral("/Users/x/Library/Mobile Documents/com~apple~CloudDocs/Tax/2026.pdf"),
         QStringLiteral("iCloud Drive/Tax/2026.pdf")},
        {QStringLiteral("/srv/archive/gone.pdf"), QStringLiteral("/srv/archive/gone.pdf")},
        {home + QStringLiteral("x/gone.pdf"), home + QStringLiteral("x/gone.pdf")},
    };
    for (const Case &c : cases) {
        const QUrl url = QUrl::fromLocalFile(c.path);
        EXPECT_EQ(HistoryLinkOpener::displayPath(url), c.shown) << c.path.toStdString();
        alerts->alerts.clear();
        EXPECT_FALSE(HistoryLinkOpener::openUrl(url.toString()));
        // Comparing the whole list also proves that there was a single alert, and that it names
        // the same shortened path as displayPath().
        EXPECT_EQ(alerts->alerts,
                  QStringList {QStringLiteral("The file does not exist.|") + c.shown});
    }
}

TEST(HistoryLinks, AssetsOpenOnlyFromTheirLibrary)
{
    // A null library must give a plain false, even for a well-formed asset address.
    EXPECT_FALSE(HistoryLinkOpener::openAsset(nullptr, QStringLiteral("asset://c/1/x.pdf")));
    UrlRecorder files(QStringLiteral("file"));
    // This library is constructed but never opened.
    const auto closed = std::make_shared<QKFolvaraLibrary>();
    // This file exists on ordinary Unix systems, so the refusal cannot be put down to its absence.
    EXPECT_FALSE(HistoryLinkOpener::openAsset(closed, QStringLiteral("file:///etc/passwd")));
    EXPECT_FALSE(HistoryLinkOpener::openAsset(closed, QStringLiteral("https://example.com/x.pdf")));
    EXPECT_TRUE(files.opened.isEmpty());
}
