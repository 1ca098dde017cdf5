#include "PDF/pdf-page-renderer.h"
#include "Platform/Foundation/qeb-log.h"
#include "Platform/PDF/pdf-document.h"
#include "Platform/PDF/pdf-page.h"
#include "pdf-bytes.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

namespace {

// A PDF of A6 pages whose content streams are `contents`, each with Helvetica as /F1.
QByteArray pdfOfContents(const QList<QByteArray> &contents)
{
    QList<QByteArray> objects {"<< /Type /Catalog /Pages 2 0 R >>", QByteArray(),
                               "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    QByteArray kids;
    for (const QByteArray &content : contents) {
        objects.append("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n"
                       + content + "\nendstream");
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 298 420] /Resources << /Font "
                       "<< /F1 3 0 R >> >> /Contents "
                       + QByteArray::number(objects.size()) + " 0 R >>");
        kids += QByteArray::number(objects.size()) + " 0 R ";
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count "
        + QByteArray::number(contents.size()) + " >>";
    return pdftest::pdfOfObjects(objects);
}

// Holds the first thread other than the main one that logs a line containing `marker`, until
// released or `limit` has passed (so that a render that blocks the main thread cannot hang the
// test). The engine reports what it skips while drawing through the log, from inside the
// drawing, so this holds a render in the middle of its work.
class RenderHold : public platform::QebLogHandler
{
public:
    explicit RenderHold(QByteArray marker) : m_marker(std::move(marker)) { }

    void log(const platform::QebLogEntry &entry) override
    {
        if (QThread::currentThread() == QCoreApplication::instance()->thread()
            || !entry.message.contains(QString::fromLatin1(m_marker)))
            return;
        std::unique_lock lock(m_mutex);
        if (m_held)
            return;
        m_held = true;
        m_changed.notify_all();
        if (!m_changed.wait_for(lock, limit, [this] { return m_released; }))
            m_outwaited = true;
    }

    bool waitUntilHeld()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, [this] { return m_held; });
    }
    // Whether the render is still held: released by nobody and not outwaited.
    bool holding()
    {
        std::lock_guard lock(m_mutex);
        return m_held && !m_released && !m_outwaited;
    }
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

    static constexpr std::chrono::seconds limit {10};

private:
    const QByteArray m_marker;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_released = false;
    bool m_outwaited = false;
};

} // namespace

TEST(PDFPageRenderer, ShownPageIsReadWhileARenderOfItsFileIsHeld)
{
    // The engine's report of a missing picture is logged once per thread and name in a row:
    // the name is new for every run of the test.
    static int run = 0;
    const QByteArray marker = "HeldRender" + QByteArray::number(++run);
    const std::unique_ptr<platform::PDFDocument> document = platform::PDFDocument::fromData(
        pdfOfContents({"BT /F1 12 Tf 20 380 Td (first) Tj ET /" + marker + " Do",
                       "BT /F1 12 Tf 20 380 Td (second page) Tj ET"}));
    ASSERT_TRUE(document);
    ASSERT_EQ(document->pageCount(), 2);
    const auto hold = std::make_shared<RenderHold>(marker);
    platform::QebLog::sharedObject().addHandler(hold);

    PDFPageRenderer renderer;
    QSignalSpy rendered(&renderer, &PDFPageRenderer::pageRendered);
    renderer.setPages({document->page(0), document->page(1)});
    renderer.request({0}, 1.0);
    ASSERT_TRUE(hold->waitUntilHeld());

    // The user's page: reading it does not wait for the held drawing of its file.
    EXPECT_EQ(document->page(1)->string().trimmed(), QStringLiteral("second page"));
    EXPECT_TRUE(hold->holding());
    EXPECT_TRUE(rendered.isEmpty());

    hold->release();
    EXPECT_TRUE(rendered.wait(10000));
    EXPECT_FALSE(renderer.image(0, 1.0).isNull());
    platform::QebLog::sharedObject().removeHandler(hold.get());
}

TEST(PDFPageRenderer, RenderFromItsOwnOpeningDrawsWhatTheFileDraws)
{
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const std::unique_ptr<platform::PDFDocument> document = platform::PDFDocument::fromData(
        pdfOfContents({"0.8 0.1 0.1 rg 30 40 200 100 re f BT /F1 30 Tf 20 300 Td (Total) Tj ET"}));
    ASSERT_TRUE(document);
    struct Case
    {
        const char *name;
        std::shared_ptr<platform::PDFPage> page;
    };
    const Case cases[] = {
        {"page of a file", document->page(0)},
        // Made in memory: there is no file to open again, the page's own document draws.
        {"picture page",
         std::make_shared<platform::PDFPage>(*platform::PDFPageContent::fromImage(picture))},
    };
    for (const Case &item : cases) {
        SCOPED_TRACE(item.name);
        const QImage own = renderPDFPage(*item.page, 2.0);
        ASSERT_FALSE(own.isNull());
        QImage shared(own.size(), own.format());
        shared.fill(Qt::white);
        item.page->drawContent(shared,
                               item.page->transform(platform::PDFDisplayBox::cropBox)
                                   * QTransform::fromScale(2.0, 2.0));
        EXPECT_EQ(own, shared);
    }
}
