/*
 * Runs the HTTP client against a local test server that is given its answers by path before the
 * client asks for them. An HTTP error status comes back as an ordinary response, while a broken
 * limit or a refused scheme is thrown as VqHttpError.
 */
#include "Libs/Extensions/http-client.h"
#include "support/http-test-server.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

TEST(HttpClient, AnswersWithAnyStatusAndTheBody)
{
    HttpTestServer server;
    server.setAnswer(QStringLiteral("/invoice.pdf"), {200, "%PDF-1.4", false, "application/pdf"});
    VqHttpClient client({});
    const VqHttpClient::Response found = client.get(server.url(QStringLiteral("/invoice.pdf")));
    EXPECT_EQ(found.statusCode, 200);
    EXPECT_EQ(found.body, QByteArray("%PDF-1.4"));
    // No answer was set for this path; the 404 has to be returned, not thrown.
    EXPECT_EQ(client.get(server.url(QStringLiteral("/missing"))).statusCode, 404);
}

// A remote read ends: an answer too slow or too large, or an address that is no web address,
// is an error that does not name the address.
TEST(HttpClient, TimeOutsSizeCapAndOtherSchemesAreErrors)
{
    HttpTestServer server;
    server.setAnswer(QStringLiteral("/slow"), {200, "late", true});
    server.setAnswer(QStringLiteral("/large"), {200, QByteArray(64 * 1024, 'x'), false});
    VqHttpClient::Limits limits;
    limits.requestTimeout = 300ms;
    limits.resourceTimeout = 1s;
    // The /large body has 65536 bytes, four times this cap of 16384.
    limits.maximumBodySize = 16 * 1024;
    VqHttpClient client(limits);
    const struct
    {
        QUrl url;
        const char *says;
    } cases[] = {
        {server.url(QStringLiteral("/slow?token=secret")), "timed out"},
        {server.url(QStringLiteral("/large?token=secret")), "too large"},
        {QUrl(QStringLiteral("file:///etc/passwd?token=secret")), "protocol"},
        {QUrl(QStringLiteral("data:text/plain,secret")), "protocol"},
    };
    for (const auto &c : cases) {
        try {
            client.get(c.url);
            ADD_FAILURE() << c.url.toString().toStdString();
        } catch (const VqHttpError &error) {
            EXPECT_TRUE(error.message().contains(QLatin1String(c.says))) << error.what();
            // Each address carries the word "secret", in its query or its data, so a message that
            // quoted the address would be caught here.
            EXPECT_FALSE(error.message().contains(QStringLiteral("secret"))) << error.what();
        }
    }
    server.release();
}

} // namespace
