/*
 * Checks the CCurl download client against a local canned HTTP server and against its static
 * parsers. The helpers Fetch, FetchWithin and FetchOver each build a fresh CCurl, optionally
 * attach it to a shared CCurlConnections, and run one Download through Take, which collects the
 * result flag, libcurl code, error text and failure reason into a Fetched record. The tests cover
 * charset detection, Content-Type parsing, redirect limits and loops, failure reasons, size and
 * time caps, the stop flag, compressed bodies, kept connections and proxy selection. Proxy tests
 * use a fixture that isolates the registry store and clears proxy environment variables before
 * each test.
 */
#include "Curl.h"
#include "MessageText.h"

#include "CannedHttpServer.h"
#include "Registry.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <tuple>

using mq::test::CannedHttpServer;
using mq::test::HttpResponse;
using mq::test::KeptAliveResponse;

namespace {

// These are plain ints so they compare directly with GetLastResult's int32_t; each is set to the
// number libcurl uses for the CURLcode named beside it.
constexpr int kUnsupportedProtocol = 1;  // CURLE_UNSUPPORTED_PROTOCOL
constexpr int kCouldntConnect = 7;       // CURLE_COULDNT_CONNECT
constexpr int kPartialFile = 18;         // CURLE_PARTIAL_FILE
constexpr int kHttpReturnedError = 22;   // CURLE_HTTP_RETURNED_ERROR
constexpr int kWriteError = 23;          // CURLE_WRITE_ERROR
constexpr int kAbortedByCallback = 42;   // CURLE_ABORTED_BY_CALLBACK
constexpr int kUrlMalformat = 3;         // CURLE_URL_MALFORMAT
constexpr int kOperationTimedOut = 28;   // CURLE_OPERATION_TIMEDOUT
constexpr int kTooManyRedirects = 47;    // CURLE_TOO_MANY_REDIRECTS
constexpr int kOutOfMemory = 27;         // CURLE_OUT_OF_MEMORY, also a header line over libcurl's limit

// The outcome of one download. Body and charset start out holding a marker text, so a test can
// tell that Download never wrote them, for example on failure.
struct Fetched {
    bool ok = false;
    // -1 is never a libcurl code, so a value of -1 shows that Take never filled the field in.
    int32_t code = -1;
    CString error;
    std::string reason;  // GetFailureReason, UTF-8
    std::string body = "<untouched>";
    CString charset = CString(u"<untouched>");
    bool utf8 = false;
};

// One download by `curl`, as set up by the caller, and what came of it.
Fetched Take(CCurl& curl, const std::string& url) {
    // Download fills body, charset and utf8 through its reference parameters. The last result,
    // error text and failure reason are read after it returns, so they describe this download.
    Fetched f;
    f.ok = curl.Download(CString(url), f.body, f.charset, f.utf8);
    f.code = curl.GetLastResult();
    f.error = curl.GetErrorText();
    f.reason = curl.GetFailureReason().ToUtf8();
    return f;
}

// Each call builds its own client, so no handle or connection state carries over from one fetch to
// the next.
Fetched Fetch(const std::string& url, bool useProxy = false, const CString& login = CString(),
              const CString& password = CString(), long timeLimitSeconds = CCurl::kPageTimeLimitSeconds) {
    CCurl curl(useProxy, login, password);
    curl.SetTimeLimit(timeLimitSeconds);
    return Take(curl, url);
}

// Runs a direct download with no login and a time limit in seconds instead of the default page
// limit.
Fetched FetchWithin(const std::string& url, long timeLimitSeconds) {
    return Fetch(url, false, CString(), CString(), timeLimitSeconds);
}

// One download as the images of a run are made: a fresh client over the run's kept connections,
// narrowed by `narrow`.
Fetched FetchOver(CCurlConnections& connections, const std::string& url, const std::function<void(CCurl&)>& narrow = {},
                  bool useProxy = false, const CString& login = CString(), const CString& password = CString()) {
    // The client takes a pointer to `connections` and keeps it, so the caller's object must
    // outlive this call. `narrow` runs after the connections are attached and before the download
    // starts, so it can tighten limits for this transfer only.
    CCurl curl(useProxy, login, password);
    curl.SetConnections(&connections);
    if (narrow) narrow(curl);
    return Take(curl, url);
}

// `bytes` compressed in the gzip format (or zlib's deflate format).
std::string Compress(const std::string& bytes, bool gzip = true) {
    // Value-initialising the stream sets zalloc, zfree and opaque to null, which tells zlib to use
    // its default allocator.
    z_stream stream{};
    // A window of 15 plus 16 (that is, 31) makes deflate write a gzip header and trailer, while a
    // plain 15 writes a zlib wrapper. Memory level 9 is zlib's largest.
    EXPECT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, gzip ? 31 : 15, 9, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound gives an upper bound on the output size, so one deflate call with Z_FINISH can
    // always finish into this buffer.
    std::string out(deflateBound(&stream, bytes.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    // The buffer was sized to the bound, so it is cut down to the bytes zlib actually wrote.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Standard base64 with padding, used to build the expected Proxy-Authorization value. For example,
// "ab" packs into n = 0x616200, which yields the digits Y, W and I; because the third byte is
// missing, the fourth place becomes '=', giving "YWI=".
std::string Base64(const std::string& bytes) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t n = static_cast<uint8_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) n |= static_cast<uint8_t>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) n |= static_cast<uint8_t>(bytes[i + 2]);
        out += kDigits[(n >> 18) & 63];
        out += kDigits[(n >> 12) & 63];
        // The third and fourth output digits exist only when the second and third input bytes do.
        // Otherwise they are written as '=' padding.
        out += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
    }
    return out;
}

// Each case gets its own route, and the whole download path is exercised. Expected charsets are in
// lower case even when the header writes them in upper case. An empty charset with utf8 set means
// nothing was named and the bytes happened to be valid UTF-8.
TEST(CurlTest, CharsetFromHeadersAndBody) {
    struct Case {
        const char* name;
        std::string headers;
        std::string body;
        std::u16string charset;
        bool utf8;
    };
    const Case cases[] = {
        {"header charset, more headers after it", "Content-Type: text/html; charset=UTF-8\r\nX-After: 1\r\n",
         "<p>caf\xc3\xa9</p>", u"utf-8", true},
        {"header charset as the last header", "Content-Type: text/html; charset=windows-1251\r\n",
         "<p>\xcf\xf0\xe8</p>", u"windows-1251", false},
        {"quoted header charset with a parameter after it", "Content-Type: text/html; charset=\"ISO-8859-2\"; q=1\r\n",
         "<p>\xb1</p>", u"iso-8859-2", false},
        {"body charset wins over the header", "Content-Type: text/html; charset=utf-8\r\n",
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\"><p>\xcf</p>", u"windows-1251",
         false},
        {"quoted HTML5 meta charset wins over the header", "Content-Type: text/html; charset=iso-8859-1\r\n",
         "<meta charset=\"utf-8\"><p>\xe9</p>", u"utf-8", true},
        {"unquoted HTML5 meta charset", "Content-Type: text/html\r\n",
         "<html><head><META CHARSET=Shift_JIS></head><p>\x82\xa0</p>", u"shift_jis", false},
        {"charset= in the text never counts", "Content-Type: text/html; charset=utf-8\r\n",
         "<html><head><title>t</title></head><body><p>Send charset=koi8-r\" to the server</p></body></html>", u"utf-8",
         true},
        {"byte-order mark wins over everything", "Content-Type: text/html; charset=windows-1251\r\n",
         "\xef\xbb\xbf<meta charset=koi8-r><p>caf\xc3\xa9</p>", u"utf-8", true},
        {"no charset, valid UTF-8", "Content-Type: text/html\r\n", "<p>caf\xc3\xa9</p>", u"", true},
        {"no charset, Latin-1 bytes", "Content-Type: text/html\r\n", "<p>caf\xe9</p>", u"", false},
    };
    CannedHttpServer server;
    // All routes are registered before any fetch, so a later case cannot be affected by when its
    // route was added.
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string path = "/page" + std::to_string(i);
        server.Route(path, HttpResponse("200 OK", cases[i].headers, cases[i].body));
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const Fetched f = Fetch(server.Url("/page" + std::to_string(i)));
        ASSERT_TRUE(f.ok) << f.code;
        EXPECT_EQ(f.code, 0);
        EXPECT_EQ(f.body, cases[i].body);  // bytes unchanged, no headers
        EXPECT_EQ(f.charset.str(), cases[i].charset);
        EXPECT_EQ(f.utf8, cases[i].utf8);
    }
}

// The expectations show the rules: the last Content-Type header wins, the header name is matched
// case-insensitively with or without a space after the colon, parameters and surrounding spaces
// are dropped, a header whose name merely ends in Content-Type does not count, and bytes outside
// printable ASCII come out as '?'.
TEST(CurlTest, ContentTypeIsTheLastHeadersMediaTypeInLowerCase) {
    const std::pair<const char*, const char*> cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Type: Text/HTML; charset=utf-8\r\n", "text/html"},
        {"HTTP/1.1 200 OK\ncontent-type:image/png\nX: y", "image/png"},
        {"Content-Type: text/plain\r\nContent-Type:  application/pdf ;q=1\r\n", "application/pdf"},
        {"HTTP/1.1 200 OK\r\nX-Content-Type: text/html\r\n", ""},
        {"", ""},
        {"Content-Type: \x01\xffx", "??x"},
    };
    for (const auto& [headers, type] : cases) EXPECT_EQ(CCurl::ContentType(headers), type) << headers;
}

// Calls DetectCharset directly with raw header text and body bytes. The case list pins down which
// places in a page may name a charset and which may not.
TEST(CurlTest, DetectCharsetTakesOnlyTheName) {
    struct Case {
        const char* headers;
        std::string body;
        std::string charset;
        bool utf8;
    };
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=UTF8", "x", "utf8", true},
        {"HTTP/1.1 200 OK\nContent-Type: text/html; charset=koi8-r\nX: y", "x", "koi8-r", false},
        {"HTTP/1.1 200 OK\r\nContent-Type: text/html; charset= Shift_JIS \r\n", "x", "shift_jis", false},
        // Only the Content-Type header names the set.
        {"HTTP/1.1 200 OK\r\nX-Note: charset=koi8-r\r\nContent-Type: text/html\r\n", "x", "", true},
        // A meta element without http-equiv names nothing.
        {"", "<meta content=text/html;charset=koi8-r>", "", true},
        {"", "<meta http-equiv=\"content-type\" content=\"text/html; charset = 'KOI8-R'\">", "koi8-r", false},
        {"", "<head><meta http-equiv=Content-Type content=\"text/html;charset=windows-1251\"></head>", "windows-1251",
         false},
        // "charset=" in text, in a comment, in a script, in another element's attribute or after
        // the head never counts.
        {"", "charset=" + std::string(200, 'a') + "\"", "", true},
        {"", "<p>charset=koi8-r\"</p>", "", true},
        {"", "<!-- <meta charset=koi8-r> --><title>x</title>", "", true},
        {"", "<script>document.write('<meta charset=koi8-r>')</script>", "", true},
        {"", "<a title='<meta charset=koi8-r>' href=x>", "", true},
        {"", "<head></head><meta charset=koi8-r>", "", true},
        {"", "<body><meta charset=koi8-r>", "", true},
        // A name the decoder does not know is none: the header decides.
        {"Content-Type: text/html; charset=koi8-r", "<meta charset=x-no-such-set>", "koi8-r", false},
        {"Content-Type: text/html; charset=x-no-such-set", "\xff", "", false},
        // A page read as ASCII that says UTF-16 is UTF-8.
        {"", "<meta charset=utf-16>", "utf-8", true},
        // The first charset attribute of a meta element counts.
        {"", "<meta charset=koi8-r charset=utf-8>", "koi8-r", false},
        {"", "\xff\xfe<\0m\0", "utf-16le", false},
        {"HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=", "\xff", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.headers + std::string(" | ") + c.body.substr(0, 40));
        // utf8 starts out opposite to the expected value, so the check proves that DetectCharset
        // writes the flag on every call rather than leaving it as it was.
        bool utf8 = !c.utf8;
        EXPECT_EQ(CCurl::DetectCharset(c.headers, c.body, utf8), c.charset);
        EXPECT_EQ(utf8, c.utf8);
    }
}

// Covers each following redirect status, relative and lower-case Location headers, responses that
// must not be followed, and the limit of five redirects in a row.
TEST(CurlTest, RedirectsAreFollowedUpToFiveInARow) {
    CannedHttpServer server;
    // The bare base address lets a Location header carry a full absolute URL that points back at
    // this server.
    const std::string base = server.Url("");
    server.Route("/new", HttpResponse("200 OK", "Content-Type: text/html\r\n", "new page"));
    server.Route("/dir/new?x=1", HttpResponse("200 OK", "", "relative target"));
    // Each route is named after the first three characters of its status line, so "301 Moved
    // Permanently" is served at /code301.
    for (const char* status :
         {"301 Moved Permanently", "302 Found", "303 See Other", "307 Temporary Redirect", "308 Permanent Redirect"})
        server.Route("/code" + std::string(status, 3),
                     HttpResponse(status, "Location: " + base + "/new\r\nX-After: 1\r\n", "moved"));
    // The relative target "new?x=1" resolves against the /dir/ folder, so the server should see
    // /dir/new?x=1.
    server.Route("/dir/rel", HttpResponse("301 Moved Permanently", "Location: new?x=1\r\n", "moved"));
    // A lower-case header name and a status line with no reason text must still be followed.
    server.Route("/lower", HttpResponse("302", "location:/new\r\n", "moved"));
    // Neither a 301 without a Location header nor a 300 is followed. The download succeeds with
    // that response's own body.
    server.Route("/noloc", HttpResponse("301 Moved Permanently", "", "no location"));
    server.Route("/multiple", HttpResponse("300 Multiple Choices", "Location: /new\r\n", "choices"));
    // A chain of five redirects ends at /hop5; one of six goes on to /hop6.
    for (int i = 0; i < 6; ++i)
        server.Route("/hop" + std::to_string(i),
                     HttpResponse("307 Temporary Redirect", "Location: /hop" + std::to_string(i + 1) + "\r\n", "hop"));
    server.Route("/hop5", HttpResponse("200 OK", "", "after five redirects"));
    // This adds one more hop in front of the five-hop chain, so the chain from here needs six
    // redirects.
    server.Route("/six0", HttpResponse("302 Found", "Location: /hop0\r\n", "hop"));

    struct Case {
        const char* path;
        const char* body;
        const char* requested;  // a target the server must have seen
    };
    const Case cases[] = {
        {"/code301", "new page", "/new"},   {"/code302", "new page", "/new"},
        {"/code303", "new page", "/new"},   {"/code307", "new page", "/new"},
        {"/code308", "new page", "/new"},   {"/dir/rel", "relative target", "/dir/new?x=1"},
        {"/lower", "new page", "/new"},     {"/hop0", "after five redirects", "/hop4"},
        {"/noloc", "no location", nullptr}, {"/multiple", "choices", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const Fetched f = Fetch(server.Url(c.path));
        EXPECT_TRUE(f.ok) << f.code << " " << f.reason;
        EXPECT_EQ(f.code, 0);
        EXPECT_EQ(f.body, c.body);
        EXPECT_EQ(f.reason, "");
        // Routes that are not followed have no target to check, so they leave `requested` null.
        if (c.requested) {
            EXPECT_TRUE(server.WasRequested(c.requested));
        }
    }

    // The sixth redirect in a row is not followed.
    const Fetched six = Fetch(server.Url("/six0"));
    EXPECT_FALSE(six.ok);
    EXPECT_EQ(six.code, kTooManyRedirects);
    EXPECT_EQ(six.body, "<untouched>");
    // Tracing the chain: /six0 leads to /hop0 (1), /hop0 to /hop1 (2), and so on up to /hop3 to
    // /hop4 (5). Following /hop4 to /hop5 would be the sixth redirect, so the reason names /hop4
    // as the last address reached and /hop5 as the next one.
    EXPECT_EQ(six.reason, server.Url("/six0") + " (redirected to " + server.Url("/hop4") +
                              "): more than 5 redirects in a row; the next one leads to " + server.Url("/hop5") + ".");
}

// A redirect back to an address already visited fails as too many redirects and names the loop. A
// Location that cannot be parsed, or that uses a scheme other than http or https, also fails. In
// every case the body is never handed out.
TEST(CurlTest, RedirectLoopsAndBadRedirectsFail) {
    CannedHttpServer server;
    server.Route("/self", HttpResponse("301 Moved Permanently", "Location: /self\r\n", "self"));
    server.Route("/a", HttpResponse("302 Found", "Location: /b\r\n", "a"));
    server.Route("/b", HttpResponse("303 See Other", "Location: /a\r\n", "b"));
    // The IPv6 host has no closing bracket, so the target cannot be parsed and the failure is
    // reported as a malformed URL.
    server.Route("/bad", HttpResponse("301 Moved Permanently", "Location: http://[::1\r\n", "bad"));
    server.Route("/to-file", HttpResponse("301 Moved Permanently", "Location: file:///etc/passwd\r\n", "moved"));

    struct Case {
        const char* path;
        int code;
        std::string reason;
    };
    const Case cases[] = {
        {"/self", kTooManyRedirects,
         server.Url("/self") + ": the redirects run in a loop back to " + server.Url("/self") + "."},
        {"/a", kTooManyRedirects,
         server.Url("/a") + " (redirected to " + server.Url("/b") + "): the redirects run in a loop back to " +
             server.Url("/a") + "."},
        {"/bad", kUrlMalformat,
         server.Url("/bad") + ": the redirect leads to an address that cannot be read: http://[::1"},
        {"/to-file", kUnsupportedProtocol,
         server.Url("/to-file") + " (redirected to file:///etc/passwd) could not be downloaded: Unsupported protocol."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const Fetched f = Fetch(server.Url(c.path));
        EXPECT_FALSE(f.ok);
        EXPECT_EQ(f.code, c.code);
        EXPECT_EQ(f.reason, c.reason);
        EXPECT_EQ(f.body, "<untouched>");
    }
    // The server sees /self once, /a and /b once each, /bad once and /to-file once, which makes
    // five. The loop is caught before any address is asked for a second time, and neither the
    // malformed target nor the file target ever reaches the server.
    EXPECT_EQ(server.Targets().size(), 5u);  // each address of a loop is asked once
}

// Every case must return false and leave body and charset untouched. The reason text names the
// address, any redirect target, and a cause written for a reader rather than in libcurl's words.
TEST(CurlTest, FailuresReturnFalseWithTheLibcurlCode) {
    CannedHttpServer server;
    server.Route("/missing", HttpResponse("404 Not Found", "Content-Type: text/html\r\n", "<p>gone</p>"));
    server.Route("/to-missing", HttpResponse("301 Moved Permanently", "Location: /missing\r\n", ""));
    // A raw response whose status text holds a control byte. The reason shows that byte as '?'.
    server.Route("/odd-status", "HTTP/1.1 503 Busy\x01now\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    server.Route("/to-gopher", HttpResponse("301 Moved Permanently", "Location: gopher://127.0.0.1/\r\n", "moved"));
    server.Route("/empty", HttpResponse("200 OK", "", ""));
    // The redirected transfer breaks off after part of the body: no page, not a truncated one.
    server.Route("/to-cut", HttpResponse("301 Moved Permanently", "Location: /cut\r\n", "moved"));
    // Content-Length promises 1000 bytes but the connection closes after "partial", so libcurl
    // reports a partial file instead of returning the short body.
    server.Route("/cut", "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\npartial");
    // One byte over the cap, sent with a Content-Length header. The unsized variant below sends
    // the same length without one, so the cap must also hold while bytes are still arriving.
    server.Route("/huge", HttpResponse("200 OK", "", std::string(CCurl::kMaxResponseBytes + 1, 'x')));
    // One header line of 200 KiB: more than libcurl takes.
    server.Route("/big-header", "HTTP/1.1 200 OK\r\nX-Big: " + std::string(200 * 1024, 'a') +
                                    "\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
    server.Route("/huge-unsized",
                 "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(CCurl::kMaxResponseBytes + 1, 'x'));

    // A port that is bound but not listening refuses connections.
    const int closedSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Binding to port 0 on loopback lets the kernel choose a free port. Because nothing ever
    // listens on it, connecting there is refused.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(closedSocket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ::getsockname(closedSocket, reinterpret_cast<sockaddr*>(&address), &length);
    // getsockname reads back the port the kernel chose.
    const std::string closedUrl = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";

    // A reason names a redirected address in this form, placed after the address that was asked
    // for.
    const std::string cut = " (redirected to " + server.Url("/cut") + ")";
    struct Case {
        std::string url;
        int code;
        std::string reason;
    };
    const Case cases[] = {
        {server.Url("/missing"), kHttpReturnedError,
         server.Url("/missing") + ": the server answered with HTTP status 404 Not Found."},
        {server.Url("/to-missing"), kHttpReturnedError,
         server.Url("/to-missing") + " (redirected to " + server.Url("/missing") +
             "): the server answered with HTTP status 404 Not Found."},
        {server.Url("/odd-status"), kHttpReturnedError,
         server.Url("/odd-status") + ": the server answered with HTTP status 503 Busy?now."},
        {closedUrl, kCouldntConnect, closedUrl + " could not be downloaded: Couldn't connect to server."},
        {"file:///etc/hostname", kUnsupportedProtocol,
         "file:///etc/hostname could not be downloaded: Unsupported protocol."},
        {"ftp://127.0.0.1/", kUnsupportedProtocol, "ftp://127.0.0.1/ could not be downloaded: Unsupported protocol."},
        {server.Url("/to-gopher"), kUnsupportedProtocol,
         server.Url("/to-gopher") +
             " (redirected to gopher://127.0.0.1/) could not be downloaded: Unsupported protocol."},
        {server.Url("/empty"), 0, server.Url("/empty") + ": the server sent an empty page."},
        {server.Url("/to-cut"), kPartialFile,
         server.Url("/to-cut") + cut + " could not be downloaded: " + curl_easy_strerror(CURLE_PARTIAL_FILE) + "."},
        {server.Url("/huge"), kWriteError, server.Url("/huge") + " is larger than 32 MiB."},
        {server.Url("/huge-unsized"), kWriteError, server.Url("/huge-unsized") + " is larger than 32 MiB."},
        {server.Url("/big-header"), kOutOfMemory,
         server.Url("/big-header") + ": the server sent a header line larger than 100 KiB."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const Fetched f = Fetch(c.url);
        EXPECT_FALSE(f.ok);
        EXPECT_EQ(f.code, c.code);
        EXPECT_EQ(f.reason, c.reason);
        // For HTTP errors the libcurl error text stays libcurl's own message, while the reason
        // carries the server's status.
        if (c.code == kHttpReturnedError) {
            EXPECT_EQ(f.error.str(), u"HTTP response code said error");
        }
        // Nothing is handed out on failure.
        EXPECT_EQ(f.body, "<untouched>");
        EXPECT_EQ(f.charset.str(), u"<untouched>");
    }
    EXPECT_FALSE(server.WasRequested("/new"));
    ::close(closedSocket);

    // No handle, empty URL.
    CCurl released;
    // Calling Cleanup twice must be harmless. A Download on a client that has been cleaned up
    // returns false.
    released.Cleanup();
    released.Cleanup();
    std::string body;
    CString charset;
    bool utf8 = false;
    EXPECT_FALSE(released.Download(CString(server.Url("/empty")), body, charset, utf8));
    CCurl curl;
    // An empty address fails before libcurl is asked to do anything, so the last result stays 0.
    EXPECT_FALSE(curl.Download(CString(), body, charset, utf8));
    EXPECT_EQ(curl.GetLastResult(), 0);
}

// Addresses in a failure's reason are cut to a readable length; an address longer than a
// download takes is named as too long, not as a bad argument to libcurl.
TEST(CurlTest, LongAddressesAreCutInTheReasonAndOneTooLongIsSaidToBeSo) {
    CannedHttpServer server;
    // The redirect target is about 1000 characters long: long enough that the reason must shorten
    // it, but still downloadable, so the 404 is what ends the transfer.
    const std::string longPath = "/long" + std::string(1000, 'q');
    server.Route("/to-long", HttpResponse("301 Moved Permanently", "Location: " + longPath + "\r\n", ""));
    server.Route(longPath, HttpResponse("404 Not Found", "Content-Type: text/html\r\n", "<p>gone</p>"));
    const std::string longUrl = server.Url(longPath);
    // A path of 10 MiB (10 << 20 bytes) is over the 8000000-byte limit the reason quotes, so the
    // download is refused as too long.
    const std::string hugeUrl = server.Url("/" + std::string(10u << 20, 'q'));
    const struct {
        std::string url;
        int code;
        std::string reason;
    } cases[] = {
        {longUrl, kHttpReturnedError,
         mq::ShortForMessage(longUrl) + ": the server answered with HTTP status 404 Not Found."},
        {server.Url("/to-long"), kHttpReturnedError,
         server.Url("/to-long") + " (redirected to " + mq::ShortForMessage(longUrl) +
             "): the server answered with HTTP status 404 Not Found."},
        {hugeUrl, kUrlMalformat,
         mq::ShortForMessage(hugeUrl) + ": the web address is too long (" + std::to_string(hugeUrl.size()) +
             " bytes; a download takes at most 8000000)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.substr(0, 60));
        const Fetched f = Fetch(c.url);
        EXPECT_FALSE(f.ok);
        EXPECT_EQ(f.code, c.code);
        EXPECT_EQ(f.reason, c.reason);
        // Even the 10 MiB address gives a reason under 400 bytes, because ShortForMessage cuts it.
        EXPECT_LT(f.reason.size(), 400u);
    }
}

// Runs two downloads on one client. The second response has no charset, and the check shows that
// none carries over from the first.
TEST(CurlTest, EachDownloadStandsAlone) {
    CannedHttpServer server;
    server.Route("/a", HttpResponse("200 OK", "Content-Type: text/html; charset=iso-8859-1\r\n", "first"));
    server.Route("/b", HttpResponse("200 OK", "", "second"));
    CCurl curl;
    std::string body;
    CString charset;
    bool utf8 = false;
    ASSERT_TRUE(curl.Download(CString(server.Url("/a")), body, charset, utf8));
    EXPECT_EQ(body, "first");
    ASSERT_TRUE(curl.Download(CString(server.Url("/b")), body, charset, utf8));
    EXPECT_EQ(body, "second");
    // The first page said iso-8859-1. An empty charset with utf8 true here shows that the output
    // parameters are reset on every download.
    EXPECT_EQ(charset.str(), u"");
    EXPECT_TRUE(utf8);

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // rfind with position 0 only matches at the start, so this checks that the request line is the
    // first line of the request.
    EXPECT_EQ(requests[0].rfind("GET /a HTTP/1.1\r\n", 0), 0u) << requests[0];
    EXPECT_NE(requests[0].find("\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1)\r\n"),
              std::string::npos);
}

// SetHttpsOnly and SetMaxResponseBytes each narrow one client's downloads.
TEST(CurlTest, HttpsOnlyAndASmallerCapNarrowADownload) {
    CannedHttpServer server;
    server.Route("/page", HttpResponse("200 OK", "", std::string(2000, 'a')));
    server.Route("/unsized", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(5000, 'b'));
    std::string body;
    CString charset;
    bool utf8 = false;
    {
        // An http address is refused before anything is sent.
        CCurl curl;
        curl.SetHttpsOnly();
        EXPECT_FALSE(curl.Download(CString(server.Url("/page")), body, charset, utf8));
        EXPECT_EQ(curl.GetLastResult(), kUnsupportedProtocol);
        EXPECT_TRUE(server.Targets().empty());
    }
    // A 2000-byte page fits a 4096-byte cap but not a 1024-byte one. The 5000-byte unsized body
    // must also trip the cap, with no Content-Length to give the size away in advance.
    const struct {
        const char* path;
        size_t cap;
        bool ok;
    } cases[] = {{"/page", 4096, true}, {"/page", 1024, false}, {"/unsized", 1024, false}};
    for (const auto& c : cases) {
        CCurl curl;
        // The failure reason states the lowered cap (1 KiB) rather than the default one.
        curl.SetMaxResponseBytes(c.cap);
        EXPECT_EQ(curl.Download(CString(server.Url(c.path)), body, charset, utf8), c.ok) << c.path << " " << c.cap;
        if (!c.ok) {
            EXPECT_EQ(curl.GetFailureReason().ToUtf8(), server.Url(c.path) + " is larger than 1 KiB.") << c.path;
        }
    }
    // The cap can only be lowered.
    CCurl curl;
    curl.SetMaxResponseBytes(CCurl::kMaxResponseBytes * 2);
    EXPECT_TRUE(curl.Download(CString(server.Url("/page")), body, charset, utf8));
}

// Setting the stop flag from another thread must end a transfer that is waiting on the server.
TEST(CurlTest, StopFlagAbortsAStalledTransfer) {
    CannedHttpServer server;
    server.Stall("/stall", "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nConnection: close\r\n\r\nthe start");
    std::atomic<bool> stop{false};
    auto download = std::async(std::launch::async, [&] {
        CCurl curl;
        curl.SetStopFlag(&stop);
        return Take(curl, server.Url("/stall"));
    });
    // Waiting until the request has arrived makes sure the flag is set during the transfer, not
    // before it has started.
    EXPECT_TRUE(server.WaitForRequest("/stall", std::chrono::seconds(20)));
    stop = true;
    if (download.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "the download did not return after the stop flag was set";
        server.Stop();  // ends the stall so that the thread can finish
    }
    // get() blocks until the download thread returns. The server.Stop() above ensures it returns
    // even if the flag was ignored.
    const Fetched f = download.get();
    EXPECT_FALSE(f.ok);
    EXPECT_EQ(f.code, kAbortedByCallback);
    EXPECT_EQ(f.error.str(), u"Operation was aborted by an application callback");
    EXPECT_EQ(f.body, "<untouched>");
}

// The time limit must end a transfer that trickles, one that stalls, and a redirect chain whose
// hops are each slow but not too slow on their own.
TEST(CurlTest, EveryTransferEndsWithinItsTimeLimit) {
    CannedHttpServer server;
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nConnection: close\r\n\r\n";
    // One byte every 200 ms stays above the low-speed limit for ever.
    server.Trickle("/trickle", head + "<html>", std::chrono::milliseconds(200));
    server.Stall("/stall", head + "the start");
    // The limit covers a chain of redirects as a whole: each hop here stays under it.
    server.Route("/hop", HttpResponse("302 Found", "Location: /slow-hop\r\n", ""));
    // The slow redirect's own response completes, so the chain reaches /trickle and the reason
    // names /trickle as the address that failed.
    server.Trickle("/slow-hop",
                   "HTTP/1.1 302 Found\r\nLocation: /trickle\r\nContent-Length: 3\r\nConnection: close\r\n\r\n",
                   std::chrono::milliseconds(400));

    struct Case {
        const char* path;
        std::string failed;  // the address named as the one that failed
    };
    const Case cases[] = {
        {"/trickle", ""},
        {"/stall", ""},
        {"/hop", " (redirected to " + server.Url("/trickle") + ")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // A 2-second limit keeps the test short. The reason quotes the number of seconds that was
        // set.
        const Fetched f = FetchWithin(server.Url(c.path), 2);
        EXPECT_FALSE(f.ok);
        EXPECT_EQ(f.code, kOperationTimedOut);
        EXPECT_EQ(f.reason, server.Url(c.path) + c.failed + " did not arrive within its time limit of 2 seconds.");
        EXPECT_EQ(f.body, "<untouched>");
    }
}

// Checks that downloads sharing one CCurlConnections reuse a single server connection, that
// per-download limits still apply on it, and that nothing left over from one response leaks into
// the next.
TEST(CurlTest, DownloadsSharingKeptConnectionsUseOneConnectionAndKeepEveryLimit) {
    CannedHttpServer server;
    server.KeepAlive();
    server.Route("/a", KeptAliveResponse("200 OK", "", "first"));
    server.Route("/b", KeptAliveResponse("200 OK", "Content-Type: text/plain; charset=iso-8859-1\r\n", "second"));
    server.Route("/moved", KeptAliveResponse("302 Found", "Location: /b\r\n", ""));
    server.Route("/missing", KeptAliveResponse("404 Not Found", "", "not here"));
    server.Route("/big", KeptAliveResponse("200 OK", "", std::string(4096, 'x')));
    // There is no Connection: close header, so these responses stay on the kept connection while
    // they trickle or stall.
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n";
    server.Trickle("/trickle", head + "<html>", std::chrono::milliseconds(200));
    server.Stall("/stall", head + "the start");
    CCurlConnections connections;

    // One download after another, a redirect among them, over one connection; nothing of one
    // response (its charset, say) reaches the next.
    const struct {
        const char* path;
        const char* body;
        const char16_t* charset;
    } fetched[] = {{"/a", "first", u""},
                   {"/b", "second", u"iso-8859-1"},
                   {"/moved", "second", u"iso-8859-1"},
                   {"/a", "first", u""}};
    for (const auto& c : fetched) {
        SCOPED_TRACE(c.path);
        // Each call builds a new CCurl but passes the same connections object, so any reuse has to
        // come from that object.
        const Fetched f = FetchOver(connections, server.Url(c.path));
        ASSERT_TRUE(f.ok) << f.reason;
        EXPECT_EQ(f.body, c.body);
        EXPECT_EQ(f.charset.str(), c.charset);
    }
    // Four downloads, including the redirect from /moved to /b, are served over one accepted
    // connection.
    EXPECT_EQ(server.Connections(), 1);

    // Every limit holds on a kept connection and says why; the download after a failed one gets
    // its own answer, not what was left of the failed one.
    const struct {
        const char* path;
        std::function<void(CCurl&)> narrow;
        int code;
        std::string reason;
    } failing[] = {
        {"/missing", {}, kHttpReturnedError, ": the server answered with HTTP status 404 Not Found."},
        {"/big", [](CCurl& c) { c.SetMaxResponseBytes(1024); }, CURLE_FILESIZE_EXCEEDED, " is larger than 1 KiB."},
        {"/trickle", [](CCurl& c) { c.SetTimeLimit(1); }, kOperationTimedOut,
         " did not arrive within its time limit of 1 seconds."},
        {"/a", [](CCurl& c) { c.SetHttpsOnly(); }, kUnsupportedProtocol, " could not be downloaded: "},
    };
    // Each failing download is followed by a plain /a download on the same connections. If that
    // download got the rest of the failed response instead of "first", the kept connection would
    // be out of step.
    for (const auto& c : failing) {
        SCOPED_TRACE(c.path);
        const Fetched f = FetchOver(connections, server.Url(c.path), c.narrow);
        EXPECT_FALSE(f.ok);
        EXPECT_EQ(f.code, c.code);
        // Only the start of the reason is compared, because the https-only case ends with
        // libcurl's own text.
        EXPECT_EQ(f.reason.rfind(server.Url(c.path) + c.reason, 0), 0u) << f.reason;
        EXPECT_EQ(f.body, "<untouched>");
        const Fetched next = FetchOver(connections, server.Url("/a"));
        ASSERT_TRUE(next.ok) << next.reason;
        EXPECT_EQ(next.body, "first");
    }

    // The run's stop flag cuts a transfer on a kept connection.
    const int connectionsBefore = server.Connections();
    std::atomic<bool> stop{false};
    // The stop flag is set through narrow, so it applies to this one transfer on the shared
    // connections.
    auto stalled = std::async(std::launch::async, [&] {
        return FetchOver(connections, server.Url("/stall"), [&](CCurl& c) { c.SetStopFlag(&stop); });
    });
    EXPECT_TRUE(server.WaitForRequest("/stall", std::chrono::seconds(20)));
    // The stalled download runs on the connection that was already open, so the server has
    // accepted no new one.
    EXPECT_EQ(server.Connections(), connectionsBefore);
    stop = true;
    if (stalled.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "the download did not return after the stop flag was set";
        server.Stop();
    }
    const Fetched f = stalled.get();
    EXPECT_FALSE(f.ok);
    EXPECT_EQ(f.code, kAbortedByCallback);
    const Fetched next = FetchOver(connections, server.Url("/a"));
    ASSERT_TRUE(next.ok) << next.reason;
    EXPECT_EQ(next.body, "first");
}

// libcurl does not share kept connections between transfers running at once: a download that
// starts while another one holds them connects on its own.
TEST(CurlTest, ADownloadWhileTheKeptConnectionsAreInUseMakesItsOwn) {
    // Hold keeps the /held response back until Release, so the first connection stays busy for as
    // long as the test needs.
    CannedHttpServer server;
    server.KeepAlive();
    server.Route("/a", KeptAliveResponse("200 OK", "", "first"));
    server.Route("/held", KeptAliveResponse("200 OK", "", "held"));
    server.Hold("/held");
    CCurlConnections connections;
    ASSERT_TRUE(FetchOver(connections, server.Url("/a")).ok);
    auto held = std::async(std::launch::async, [&] { return FetchOver(connections, server.Url("/held")); });
    ASSERT_TRUE(server.WaitForRequest("/held", std::chrono::seconds(20)));
    // The held download reused the connection opened for the first /a.
    EXPECT_EQ(server.Connections(), 1);

    const Fetched meanwhile = FetchOver(connections, server.Url("/a"));
    EXPECT_TRUE(meanwhile.ok) << meanwhile.reason;
    // While that connection is busy, the concurrent download has to open a second one.
    EXPECT_EQ(server.Connections(), 2);
    server.Release("/held");
    const Fetched f = held.get();
    EXPECT_TRUE(f.ok) << f.reason;
    EXPECT_EQ(f.body, "held");
    // Given back, the kept connection serves the next download.
    EXPECT_TRUE(FetchOver(connections, server.Url("/a")).ok);
    // Once the held download has returned its connection, the next download reuses one of the two,
    // so no third connection is opened.
    EXPECT_EQ(server.Connections(), 2);
}

// Gzip and deflate bodies must arrive decoded, an unknown encoding must fail, and the size cap
// applies to the decoded size, including after a redirect.
TEST(CurlTest, CompressedBodiesArriveDecodedWithinTheCap) {
    // About 100 KB of repeated text compresses to a small body, so a correct result shows the
    // bytes really were decoded.
    const std::string page = "<html><body><p>" + std::string(100000, 'z') + "</p></body></html>";
    CannedHttpServer server;
    server.Route("/gzip",
                 HttpResponse("200 OK", "Content-Encoding: gzip\r\nContent-Type: text/html\r\n", Compress(page)));
    server.Route("/deflate", HttpResponse("200 OK", "Content-Encoding: deflate\r\n", Compress(page, false)));
    server.Route("/unknown", HttpResponse("200 OK", "Content-Encoding: x-packed\r\n", "packed bytes"));
    // 64 MiB of zeros in about 64 KiB: decoding stops at the cap.
    server.Route("/bomb", HttpResponse("200 OK", "Content-Encoding: gzip\r\n",
                                       Compress(std::string(2 * CCurl::kMaxResponseBytes, '\0'))));
    server.Route("/to-bomb", HttpResponse("308 Permanent Redirect", "Location: /bomb\r\n", ""));

    for (const char* path : {"/gzip", "/deflate"}) {
        SCOPED_TRACE(path);
        const Fetched f = Fetch(server.Url(path));
        ASSERT_TRUE(f.ok) << f.reason;
        EXPECT_EQ(f.body, page);
        EXPECT_TRUE(f.utf8);
    }
    const auto requests = server.Requests();
    ASSERT_FALSE(requests.empty());
    // The first request must carry an Accept-Encoding header, which is what invites the server to
    // compress.
    EXPECT_NE(requests[0].find("\r\nAccept-Encoding: "), std::string::npos) << requests[0];

    // An encoding libcurl cannot decode fails with libcurl's reason instead of returning the raw
    // bytes.
    const Fetched unknown = Fetch(server.Url("/unknown"));
    EXPECT_FALSE(unknown.ok);
    EXPECT_TRUE(Contains(unknown.reason, server.Url("/unknown") + " could not be downloaded: ")) << unknown.reason;

    // The bomb fails with a write error and the 32 MiB reason whether it is fetched directly or
    // through a 308.
    for (const char* path : {"/bomb", "/to-bomb"}) {
        SCOPED_TRACE(path);
        const Fetched f = Fetch(server.Url(path));
        EXPECT_FALSE(f.ok);
        EXPECT_EQ(f.code, kWriteError);
        EXPECT_TRUE(Contains(f.reason, " is larger than 32 MiB.")) << f.reason;
        EXPECT_EQ(f.body, "<untouched>");
    }
}

// Proxy tests: a private registry store and a clean proxy environment.
class CurlProxyTest : public ::testing::Test {
protected:
    // The registry key under which ProxyServer is read and written in these tests.
    static constexpr const char16_t* kKey = u"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

    // mkdtemp replaces the XXXXXX in place, which is why the pattern is a writable array.
    // XDG_CONFIG_HOME points at the new folder for the whole suite, and the folder is removed with
    // everything in it after the last test.
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/mq-curl-test-XXXXXX";
        const char* folder = ::mkdtemp(pattern);
        ASSERT_NE(folder, nullptr);
        s_folder = folder;
        ::setenv("XDG_CONFIG_HOME", folder, 1);
    }
    static void TearDownTestSuite() {
        std::error_code ignored;
        std::filesystem::remove_all(s_folder, ignored);
    }

    // Clears every proxy variable in both cases and the stored ProxyServer value, so each test
    // starts with no proxy configured at all.
    void SetUp() override {
        for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "HTTP_PROXY", "all_proxy", "ALL_PROXY",
                                 "no_proxy", "NO_PROXY"})
            ::unsetenv(name);
        mq::registry::DeleteValue(mq::registry::Root::CurrentUser, CString(kKey), CString(u"ProxyServer"));
    }

    // Creates the key first so that writing the value cannot fail merely because the key is
    // missing.
    static void SetProxyServer(const std::string& value) {
        ASSERT_TRUE(mq::registry::CreateKey(mq::registry::Root::CurrentUser, CString(kKey)));
        ASSERT_TRUE(mq::registry::WriteString(mq::registry::Root::CurrentUser, CString(kKey), CString(u"ProxyServer"),
                                              CString(value)));
    }

    // Returns the value of the header `name` in a raw request, or an empty string if it is absent.
    // The 4 skips the leading CRLF plus the ": " after the name. If no CRLF follows, the value
    // runs to the end of the request.
    static std::string HeaderOf(const std::string& request, const std::string& name) {
        const size_t at = request.find("\r\n" + name + ": ");
        if (at == std::string::npos) return std::string();
        const size_t start = at + name.size() + 4;
        return request.substr(start, request.find("\r\n", start) - start);
    }

    // Static, so the folder created in SetUpTestSuite is still known in TearDownTestSuite.
    static inline std::string s_folder;
};

// The expected values show the parsing rules: a scheme is dropped and its default port added when
// no port is given, a trailing slash is dropped, bracketed IPv6 is kept, a per-protocol list
// yields the http= entry or else https=, a list with neither yields nothing, a socks5 value is
// passed through whole, and blanks give an empty result.
TEST_F(CurlProxyTest, ProxyServerValueForms) {
    const std::pair<const char*, const char*> forms[] = {
        {"proxy.example:8080", "proxy.example:8080"},
        {"http://proxy.example", "proxy.example:80"},
        {"http://proxy.example:3128/", "proxy.example:3128"},
        {"HTTPS://proxy.example", "proxy.example:443"},
        {"http://[::1]:3128", "[::1]:3128"},
        {"http=web:80;https=secure:443;ftp=f:21", "web:80"},
        {"ftp=f:21;https=secure:443", "secure:443"},
        {"ftp=f:21", ""},
        {"socks5://s:1080", "socks5://s:1080"},
        {"  ", ""},
    };
    for (const auto& [value, expected] : forms) EXPECT_EQ(CCurl::ParseProxyServerValue(value), expected) << value;

    // SetUp deleted the stored value, so no proxy is read back.
    EXPECT_EQ(CCurl::GetIEProxy(), "");
    SetProxyServer("http://proxy.example");
    EXPECT_EQ(CCurl::GetIEProxy(), "proxy.example:80");
    SetProxyServer("p:" + std::string(2083, '1'));  // 2085 characters: longer than the buffer allows
    EXPECT_EQ(CCurl::GetIEProxy(), "");
}

// The login contains a colon and a backslash, and the password a non-ASCII letter. Sending them as
// separate values means the Basic credentials are the UTF-8 login, one colon, then the password,
// with nothing split or escaped.
TEST_F(CurlProxyTest, RegistryProxyGetsLoginAndPasswordSeparately) {
    CannedHttpServer proxy;
    proxy.Default(HttpResponse("200 OK", "Content-Type: text/html; charset=utf-8\r\n", "via proxy"));
    // The stored ProxyServer value points at the canned server, which answers every request with
    // the same page.
    SetProxyServer("127.0.0.1:" + std::to_string(proxy.Port()));
    ::setenv("http_proxy", "http://127.0.0.1:1", 1);  // the registry comes first

    // Names under .invalid never resolve, so a successful download can only have come through the
    // proxy.
    const Fetched f = Fetch("http://mq-test.invalid/page", true, CString(u"do:main\\user"), CString(u"p\u00e4ss:word"));
    ASSERT_TRUE(f.ok) << f.code;
    EXPECT_EQ(f.body, "via proxy");
    ASSERT_EQ(proxy.Targets().size(), 1u);
    EXPECT_EQ(proxy.Targets()[0], "http://mq-test.invalid/page");
    // The proxy sees the absolute URL as the request target, and the credentials encoded in UTF-8.
    EXPECT_EQ(HeaderOf(proxy.Requests()[0], "Proxy-Authorization"),
              "Basic " + Base64("do:main\\user:p\xc3\xa4ss:word"));
}

// With no ProxyServer stored, the http_proxy environment variable is used.
TEST_F(CurlProxyTest, EnvironmentProxyWhenTheRegistryHasNone) {
    CannedHttpServer proxy;
    proxy.Default(HttpResponse("200 OK", "", "via proxy"));
    ::setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(proxy.Port())).c_str(), 1);

    const Fetched f = Fetch("http://mq-test.invalid/page", true);
    ASSERT_TRUE(f.ok) << f.code;
    EXPECT_EQ(f.body, "via proxy");
    ASSERT_EQ(proxy.Requests().size(), 1u);
    // No login and no password: no credentials are sent.
    EXPECT_EQ(HeaderOf(proxy.Requests()[0], "Proxy-Authorization"), "");
}

// A 407 from the proxy, whether for a plain request or for an https tunnel, is reported as a
// refused login. The reason never includes the password.
TEST_F(CurlProxyTest, ProxyRefusingTheLoginIsNamed) {
    CannedHttpServer proxy;
    proxy.Default(HttpResponse("407 Proxy Authentication Required", "Proxy-Authenticate: Basic realm=\"x\"\r\n",
                               "login required"));
    SetProxyServer("127.0.0.1:" + std::to_string(proxy.Port()));

    // A plain request, and the tunnel an https address asks the proxy for.
    for (const std::string url : {"http://mq-test.invalid/page", "https://mq-test.invalid/page"}) {
        SCOPED_TRACE(url);
        const Fetched f = Fetch(url, true, CString(u"user"), CString(u"wrong"));
        EXPECT_FALSE(f.ok);
        EXPECT_EQ(f.reason, url + ": the proxy server refused the login (HTTP status 407).");
        EXPECT_FALSE(Contains(f.reason, "wrong"));
    }
    // For https the last thing the proxy was asked for is a tunnel to host:443, not the page's
    // URL.
    EXPECT_EQ(proxy.Targets().back(), "mq-test.invalid:443");
}

// A connection made with one proxy login never serves a download with another.
TEST_F(CurlProxyTest, KeptConnectionsServeOnlyTheLoginTheyWereMadeFor) {
    CannedHttpServer proxy;
    proxy.KeepAlive();
    proxy.Default(KeptAliveResponse("200 OK", "", "via proxy"));
    SetProxyServer("127.0.0.1:" + std::to_string(proxy.Port()));
    // The connections object is built for alice/secret. The cases trace the count: a repeat of
    // alice/secret reuses the first connection (1), bob needs a new one (2), alice with another
    // password needs a new one (3), and alice/secret again reuses an existing one, so the count
    // stays at 3.
    CCurlConnections connections(true, CString(u"alice"), CString(u"secret"));
    const struct {
        const char16_t* login;
        const char16_t* password;
        int connections;  // accepted by the proxy after the download
    } cases[] = {{u"alice", u"secret", 1},
                 {u"alice", u"secret", 1},
                 {u"bob", u"secret", 2},
                 {u"alice", u"other", 3},
                 {u"alice", u"secret", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(CString(c.login).ToUtf8() + ":" + CString(c.password).ToUtf8());
        const Fetched f =
            FetchOver(connections, "http://mq-test.invalid/page", {}, true, CString(c.login), CString(c.password));
        ASSERT_TRUE(f.ok) << f.reason;
        EXPECT_EQ(proxy.Connections(), c.connections);
        // Every download, whether it reused a connection or not, sends the credentials it was
        // given for that download.
        EXPECT_EQ(HeaderOf(proxy.Requests().back(), "Proxy-Authorization"),
                  "Basic " + Base64(CString(c.login).ToUtf8() + ":" + CString(c.password).ToUtf8()));
    }
}

// With useProxy false, neither the environment variables nor the stored ProxyServer value are
// used.
TEST_F(CurlProxyTest, NoProxyAtAllWhenSwitchedOff) {
    CannedHttpServer proxy;
    CannedHttpServer direct;
    direct.Route("/page", HttpResponse("200 OK", "", "direct"));
    const std::string proxyUrl = "http://127.0.0.1:" + std::to_string(proxy.Port());
    for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "ALL_PROXY"})
        ::setenv(name, proxyUrl.c_str(), 1);
    SetProxyServer("127.0.0.1:" + std::to_string(proxy.Port()));

    // A login and password are passed in, yet the direct server receives no Proxy-Authorization
    // header and the proxy receives nothing.
    const Fetched f = Fetch(direct.Url("/page"), false, CString(u"login"), CString(u"password"));
    ASSERT_TRUE(f.ok) << f.code;
    EXPECT_EQ(f.body, "direct");
    EXPECT_TRUE(proxy.Requests().empty());
    ASSERT_EQ(direct.Requests().size(), 1u);
    EXPECT_EQ(HeaderOf(direct.Requests()[0], "Proxy-Authorization"), "");
}

}  // namespace
