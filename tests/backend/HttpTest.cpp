/*
 * Tests the HttpClient from kaso::platform against real servers on 127.0.0.1. These are plain
 * LoopbackServer instances, plus a TlsLoopbackServer with its own certificate when https is
 * involved. Each test starts its own servers, registers a handler per path, builds a client from
 * short_options, and then checks the response, or the error message and its HttpFailure kind. The
 * cases cover status and body, the body cap (failing or truncating), scheme limits including those
 * on redirects, the https-to-http downgrade, the total time-out, a closed port, POST bodies and
 * headers, the redirect limit and content encoding. The free helpers percent_encode, query_string,
 * is_http_url and redirect_protocols are tested as well.
 */
#include <atomic>
#include <chrono>
#include <memory>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "kaso/platform/Http.h"
#include "tests/backend/LoopbackServer.h"
#include "tests/backend/TlsLoopback.h"

namespace {

using kaso::platform::AcceptEncoding;
using kaso::platform::BodyOverflow;
using kaso::platform::HttpClient;
using kaso::platform::HttpFailure;
using kaso::platform::HttpMethod;
using kaso::platform::HttpOptions;
using kaso::platform::HttpRequest;
using vexa::testing::LoopbackServer;
using vexa::testing::TlsLoopbackServer;
using namespace std::chrono_literals;

// Short time-outs keep a broken test from hanging. The default cap of 1024 * 1024 = 1048576 bytes
// is the number the "exceeds 1048576 bytes" messages below search for.
HttpOptions short_options(size_t max_body = 1024 * 1024)
{
    HttpOptions options;
    // The first test checks this value against the User-Agent the server recorded.
    options.user_agent = "vexa-test/1";
    options.connect_timeout = 1s;
    options.total_timeout = 2s;
    options.max_body_bytes = max_body;
    return options;
}

TEST(HttpClient, GetsABodyWithItsStatusAndUserAgent)
{
    LoopbackServer server;
    server.serve("/hello", 200, "hi there", "text/plain");
    server.serve("/missing", 404, "nope", "text/plain");
    HttpClient client(short_options());

    // get returns a value for any HTTP answer and an error carrying a message otherwise, so a test
    // prints the message when it expected a response.
    auto response = client.get(server.origin() + "/hello");
    ASSERT_TRUE(response.has_value()) << response.error().message;
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, "hi there");
    EXPECT_EQ(server.requests_to("/hello").at(0).user_agent, "vexa-test/1");

    // A 404 is still a successful get. Only get_success_body turns a non-success status into an
    // error, and that error names the status.
    auto missing = client.get(server.origin() + "/missing");
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(missing->status, 404);
    auto as_body = client.get_success_body(server.origin() + "/missing");
    ASSERT_FALSE(as_body.has_value());
    EXPECT_NE(as_body.error().message.find("HTTP status 404"), std::string::npos) << as_body.error().message;
}

TEST(HttpClient, AHundredMegabyteBodyFailsAtTheCapWithoutReadingItAll)
{
    // Shared with the handler, which runs on the server thread, so the test can read how many
    // bytes were written after the client gave up.
    auto written = std::make_shared<std::atomic<size_t>>(0);
    LoopbackServer server;
    server.handle("/huge", [written](httplib::Request const&, httplib::Response& response) {
        // 100u << 20 is 100 MiB, a hundred times the default cap.
        vexa::testing::stream_bytes(response, 100u << 20, 200, written);
    });
    HttpClient client(short_options());
    auto response = client.get(server.origin() + "/huge");
    ASSERT_FALSE(response.has_value());
    EXPECT_NE(response.error().message.find("exceeds 1048576 bytes"), std::string::npos) << response.error().message;
    // The server gets ahead of the client only by what the socket buffers hold, never most of it.
    EXPECT_LT(written->load(), 64u << 20);
}

TEST(HttpClient, TruncatingClientKeepsTheFirstBytes)
{
    LoopbackServer server;
    server.handle("/huge", [](httplib::Request const&, httplib::Response& response) { vexa::testing::stream_bytes(response, 100u << 20); });
    // With a 2048-byte cap and Truncate, the client stops reading at the cap and returns success,
    // marking the body as truncated instead of failing.
    auto options = short_options(2048);
    options.overflow = BodyOverflow::Truncate;
    HttpClient client(options);
    auto response = client.get(server.origin() + "/huge");
    ASSERT_TRUE(response.has_value()) << response.error().message;
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body.size(), 2048u);
    EXPECT_TRUE(response->truncated);
}

TEST(HttpClient, SpeaksOnlyHttpAndHttpsAlsoOnRedirects)
{
    LoopbackServer server;
    server.serve("/target", 200, "landed", "text/plain");
    // Redirects to non-HTTP schemes must fail rather than be followed, even though the first
    // request was plain http.
    server.handle("/to-file", [](httplib::Request const&, httplib::Response& response) { response.set_redirect("file:///etc/passwd"); });
    server.handle("/to-ftp", [](httplib::Request const&, httplib::Response& response) { response.set_redirect("ftp://127.0.0.1/x"); });
    server.handle("/to-target", [&](httplib::Request const&, httplib::Response& response) { response.set_redirect(server.origin() + "/target"); });
    HttpClient client(short_options());

    auto followed = client.get(server.origin() + "/to-target");
    ASSERT_TRUE(followed.has_value()) << followed.error().message;
    EXPECT_EQ(followed->body, "landed");

    for (auto const* path : { "/to-file", "/to-ftp" }) {
        auto response = client.get(server.origin() + path);
        EXPECT_FALSE(response.has_value()) << path;
    }
    // These addresses, including the empty string, are rejected by scheme with "refused a non-HTTP
    // address" instead of being sent.
    for (auto const* address : { "file:///etc/passwd", "ftp://127.0.0.1/", "gopher://x", "javascript:alert(1)", "" }) {
        auto response = client.get(address);
        ASSERT_FALSE(response.has_value()) << address;
        EXPECT_NE(response.error().message.find("refused a non-HTTP address"), std::string::npos);
    }
}

// A request started over https never follows a redirect to plain http, which would send its
// address (a video id in the query) in the clear; https to https, and http to either, still
// follow.
TEST(HttpClient, ARequestOverHttpsFollowsOnlyRedirectsToHttps)
{
    TlsLoopbackServer secure;
    LoopbackServer plain;
    plain.serve("/target", 200, "in the clear", "text/plain");
    plain.handle("/to-secure", [&](httplib::Request const&, httplib::Response& response) { response.set_redirect(secure.origin() + "/target"); });
    secure.handle("/target", [](httplib::Request const&, httplib::Response& response) { response.set_content("secure", "text/plain"); });
    secure.handle("/to-plain", [&](httplib::Request const&, httplib::Response& response) { response.set_redirect(plain.origin() + "/target?videoID=abc"); });
    secure.handle("/to-secure", [&](httplib::Request const&, httplib::Response& response) { response.set_redirect(secure.origin() + "/target"); });
    auto options = short_options();
    // The client must trust the server's self-signed certificate, so the PEM file the server wrote
    // is given as the CA file.
    options.ca_file = secure.ca_file();
    HttpClient client(options);

    // send takes method, address, headers and body, and reports a HttpFailure kind next to the
    // response-or-error, which get does not expose.
    auto downgraded = client.send({ HttpMethod::Get, secure.origin() + "/to-plain", {}, {} });
    ASSERT_FALSE(downgraded.response.has_value());
    EXPECT_EQ(downgraded.failure, HttpFailure::Refused);
    // The plain server recorded no request, so the redirect was refused before it was followed,
    // not after its answer came back.
    EXPECT_TRUE(plain.requests_to("/target").empty());

    for (auto const& address : { secure.origin() + "/to-secure", plain.origin() + "/to-secure" }) {
        auto followed = client.get(address);
        ASSERT_TRUE(followed.has_value()) << address << ": " << followed.error().message;
        EXPECT_EQ(followed->body, "secure") << address;
    }
    // redirect_protocols reads the scheme of the starting address regardless of case, so "HTTPS"
    // still yields https only.
    EXPECT_STREQ(kaso::platform::redirect_protocols("HTTPS://host/"), "https");
    EXPECT_STREQ(kaso::platform::redirect_protocols("http://host/"), "http,https");
}

TEST(HttpClient, ASlowServerHitsTheTotalTimeOut)
{
    LoopbackServer server;
    server.handle("/slow", [](httplib::Request const&, httplib::Response& response) {
        // Sleeps five times the 300 ms total time-out set below, so only a time-out can end the
        // request before the answer.
        std::this_thread::sleep_for(1500ms);
        response.set_content("late", "text/plain");
    });
    auto options = short_options();
    // The connection itself opens at once, so only the total time-out, not the connect one, can
    // stop this transfer.
    options.total_timeout = 300ms;
    HttpClient client(options);
    // The answer comes five times later than the time-out: a response means it was not honoured.
    auto outcome = client.send(HttpRequest { HttpMethod::Get, server.origin() + "/slow", {}, {} });
    EXPECT_FALSE(outcome.response.has_value());
    EXPECT_EQ(outcome.failure, HttpFailure::TimedOut);
}

TEST(HttpClient, NothingListeningIsATransportError)
{
    // Bind and release a port so that nothing listens there.
    int port = 0;
    {
        LoopbackServer server;
        port = std::stoi(server.origin().substr(server.origin().rfind(':') + 1));
    }
    HttpClient client(short_options());
    auto response = client.get("http://127.0.0.1:" + std::to_string(port) + "/x");
    ASSERT_FALSE(response.has_value());
    // A transport failure's message names the address it was sending to.
    EXPECT_NE(response.error().message.find("request to http://127.0.0.1"), std::string::npos) << response.error().message;
}

TEST(HttpClient, PostsItsBodyWithTheRequestHeaders)
{
    LoopbackServer server;
    server.handle("/echo", [](httplib::Request const& request, httplib::Response& response) {
        response.set_content(request.method + "|" + request.get_header_value("Content-Type") + "|" + request.get_header_value("X-Probe") + "|"
                + request.body,
            "text/plain");
    });
    HttpClient client(short_options());
    // The spaces, quotes and ampersand check that the body is passed through unchanged rather than
    // form-encoded.
    std::string body = R"({"query": "cats & dogs"})";
    body.push_back('\0'); // the length is sent, not a C string
    body += "tail";

    // Headers are given as whole "Name: value" lines.
    auto posted = client.post(server.origin() + "/echo", body, { "Content-Type: application/json", "X-Probe: one" });
    ASSERT_TRUE(posted.has_value()) << posted.error().message;
    EXPECT_EQ(posted->body, "POST|application/json|one|" + body);

    // The same handle asked next for a GET sends no body and none of the earlier headers.
    auto got = client.get(server.origin() + "/echo");
    ASSERT_TRUE(got.has_value()) << got.error().message;
    // The empty Content-Type, X-Probe and body fields show that nothing from the POST carried over
    // to this GET.
    EXPECT_EQ(got->body, "GET|||");
}

TEST(HttpClient, AFailedTransferSaysWhy)
{
    LoopbackServer server;
    server.serve("/missing", 404, "nope", "text/plain");
    // 4 MiB, four times the default cap, so the transfer is ended as too large.
    server.handle("/huge", [](httplib::Request const&, httplib::Response& response) { vexa::testing::stream_bytes(response, 4u << 20); });
    server.handle("/slow", [](httplib::Request const&, httplib::Response& response) {
        std::this_thread::sleep_for(1500ms);
        response.set_content("late", "text/plain");
    });
    server.handle("/to-file", [](httplib::Request const&, httplib::Response& response) { response.set_redirect("file:///etc/passwd"); });
    // Same release-the-port trick as above, giving an address where the connection is refused.
    int closed_port = 0;
    {
        LoopbackServer gone;
        closed_port = std::stoi(gone.origin().substr(gone.origin().rfind(':') + 1));
    }
    auto options = short_options();
    // 300 ms is enough for every case to finish except /slow, which then times out instead of
    // waiting 1500 ms.
    options.total_timeout = 300ms;
    HttpClient client(options);

    struct Case {
        std::string url;
        HttpFailure failure;
        std::string_view message;
    };
    // message is a substring to search for. The /missing case expects HttpFailure::None and a 404
    // response, because a status is not a failure. The redirect to file and the slow answer share
    // the "request to " prefix and differ only in their failure kind.
    Case const cases[] = {
        { server.origin() + "/missing", HttpFailure::None, "" },
        { "ftp://127.0.0.1/x", HttpFailure::Refused, "refused a non-HTTP address \"ftp://127.0.0.1/x\"" },
        { server.origin() + "/to-file", HttpFailure::Refused, "request to " },
        { server.origin() + "/slow", HttpFailure::TimedOut, "request to " },
        { server.origin() + "/huge", HttpFailure::BodyTooLarge, "exceeds 1048576 bytes" },
        { "http://127.0.0.1:" + std::to_string(closed_port) + "/x", HttpFailure::Transport, "request to http://127.0.0.1:" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.url);
        // Each case runs as both GET and POST with body "{}", twelve sends on one client, so the
        // classification cannot depend on the method or on state left by an earlier send.
        for (auto method : { HttpMethod::Get, HttpMethod::Post }) {
            auto outcome = client.send(HttpRequest { method, c.url, {}, "{}" });
            EXPECT_EQ(outcome.failure, c.failure);
            if (c.failure == HttpFailure::None) {
                ASSERT_TRUE(outcome.response.has_value()) << outcome.response.error().message;
                EXPECT_EQ(outcome.response->status, 404);
            } else {
                ASSERT_FALSE(outcome.response.has_value());
                EXPECT_NE(outcome.response.error().message.find(c.message), std::string::npos) << outcome.response.error().message;
            }
        }
    }
}

TEST(HttpClient, AClientAllowingNoRedirectsAnswersWithTheRedirectItself)
{
    LoopbackServer server;
    server.serve("/target", 200, "landed", "text/plain");
    server.handle("/moved", [&](httplib::Request const&, httplib::Response& response) { response.set_redirect(server.origin() + "/target"); });
    auto options = short_options();
    // With zero redirects allowed, the redirect answer itself comes back as the response and
    // /target is never asked for.
    options.max_redirects = 0;
    HttpClient client(options);
    auto response = client.get(server.origin() + "/moved");
    ASSERT_TRUE(response.has_value()) << response.error().message;
    EXPECT_EQ(response->status, 302);
    EXPECT_TRUE(server.requests_to("/target").empty());
}

TEST(HttpClient, AcceptingAnyEncodingHandsOverTheDecodedBody)
{
    LoopbackServer server;
    std::string text;
    // 2000 short JSON lines give a large, repetitive body that the server compresses when the
    // request allows it.
    for (int line = 0; line < 2000; ++line)
        text += "{\"line\": " + std::to_string(line) + "}\n";
    // Any non-empty starting value would make the Identity check fail if the handler never ran.
    std::string seen_encoding = "unset";
    server.handle("/text", [&](httplib::Request const& request, httplib::Response& response) {
        seen_encoding = request.get_header_value("Accept-Encoding");
        response.set_content(text, "application/json"); // compressed when the client allows it
    });
    for (auto encoding : { AcceptEncoding::Identity, AcceptEncoding::Any }) {
        auto options = short_options();
        options.accept_encoding = encoding;
        HttpClient client(options);
        auto response = client.get(server.origin() + "/text");
        ASSERT_TRUE(response.has_value()) << response.error().message;
        EXPECT_EQ(response->body, text);
        // Identity sends no Accept-Encoding header and Any sends some value. Either way the body
        // must equal the original text, so the client hands over decoded bytes.
        EXPECT_EQ(seen_encoding.empty(), encoding == AcceptEncoding::Identity) << seen_encoding;
    }
}

TEST(PercentEncoding, EncodesEverythingButUnreservedCharacters)
{
    struct Case {
        std::string_view input;
        std::string_view expected;
    };
    // Letters, digits and "-_.~" pass through, and every other byte becomes %XX in uppercase hex,
    // one escape per UTF-8 byte. For example, é is C3 A9, giving "%C3%A9". The last case builds
    // its string_view with an explicit length so the NUL is part of the input.
    for (auto const& [input, expected] : std::initializer_list<Case> {
             { "dQw4w9WgXcQ", "dQw4w9WgXcQ" },
             { "a-b_c.d~e", "a-b_c.d~e" },
             { "a b&c=d", "a%20b%26c%3Dd" },
             { "../x?y#z", "..%2Fx%3Fy%23z" },
             { "é", "%C3%A9" },
             { std::string_view("\0\n", 2), "%00%0A" },
         }) {
        EXPECT_EQ(kaso::platform::percent_encode(input), expected) << input;
    }
    // Pairs are joined in order with "=" and "&", and each value is percent-encoded, so "a&b"
    // becomes "a%26b".
    EXPECT_EQ(kaso::platform::query_string({ { "videoID", "a&b" }, { "categories", R"(["x"])" } }),
        "videoID=a%26b&categories=%5B%22x%22%5D");
}

TEST(HttpUrls, OnlyHttpSchemesCount)
{
    // The scheme is matched without regard to case and must be exactly http or https, so "httpx"
    // and scheme-relative "//cdn" addresses do not count.
    EXPECT_TRUE(kaso::platform::is_http_url("http://a"));
    EXPECT_TRUE(kaso::platform::is_http_url("HTTPS://a/b"));
    EXPECT_FALSE(kaso::platform::is_http_url("file:///a"));
    EXPECT_FALSE(kaso::platform::is_http_url("httpx://a"));
    EXPECT_FALSE(kaso::platform::is_http_url("//cdn/a.jpg"));
}

}
