// CCurl: downloads one web resource over HTTP(S) through one libcurl easy handle and hands
// back the body bytes, the name of their character set and whether that is UTF-8.
//
// Every transfer is limited to http and https (also for redirects), verifies TLS, speaks
// HTTP/1.1, gives up connecting after 30 s, aborts when less than 1 byte/s arrives for 60 s,
// ends after a total time limit (120 s unless set), refuses responses larger than 32 MiB
// (counted after decoding a compressed body) and aborts as soon as the caller's stop flag is
// set. Bodies in any content encoding libcurl decodes are accepted and handed out decoded.
//
// Redirects (301, 302, 303, 307, 308) are followed by the class itself, at most 5 in a row,
// each resolved against the address it came from; a loop or a sixth redirect fails. The time
// limit covers the whole chain: a download ends within it however many redirects it takes.
// A 3xx response without a Location header, or with another 3xx code, is the page.
//
// A caller may narrow this: SetHttpsOnly limits the first request and every redirect to https,
// SetMaxResponseBytes lowers the size cap, SetCaFile trusts the certificates of one file in
// place of the system's (a test server's own).
//
// Proxy: when use-proxy is set, the proxy server of the user's Internet settings is used
// (registry store, "ProxyServer"), or failing that the https_proxy / http_proxy environment;
// the login and password go to the proxy as separate options. Without use-proxy no proxy is
// used at all, whatever the environment says. The login and password are never logged.
//
// One object serves one thread. Create a fresh object per download; downloads that share a
// CCurlConnections reuse each other's connections (see below).
#pragma once

#include "CString.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

// A cache of open connections (and of resolved host names) that the downloads of one run
// share: a page's images then come over one kept-alive connection instead of one connection
// each. Only the connections are shared: every download keeps its own handle with all its own
// limits (size, time, redirects, schemes, TLS verification, stop flag), and libcurl hands a
// kept connection only to a download whose server, proxy and TLS settings are those it was
// made with. A connection whose transfer was cut off (a limit passed, a stop, an HTTP error)
// is closed, never kept.
//
// The cache is made for one proxy setting; a download with other proxy settings (another
// login, say) does not use it, so no connection made with one login serves another. It is used
// by one download at a time: a download that starts while another one holds the cache makes
// connections of its own (libcurl does not share kept connections between transfers running at
// once on several threads). The downloads may run on different threads one after another.
// Its connections are closed when it is destroyed, after every download that uses it.
class CCurlConnections {
public:
    CCurlConnections(bool useProxy = false, const CString& proxyLogin = CString(),
                     const CString& proxyPassword = CString());
    ~CCurlConnections();

    CCurlConnections(const CCurlConnections&) = delete;
    CCurlConnections& operator=(const CCurlConnections&) = delete;

private:
    friend class CCurl;
    struct Locks;  // libcurl's lock callbacks (in the source file)

    // The libcurl share for a download with these proxy settings, now taken for it; null when
    // the settings differ, the cache is taken or could not be made. Give it back with Release.
    void* Take(const std::string& proxy, const std::string& login, const std::string& password);
    void Release();

    void* m_pShare = nullptr;  // CURLSH*
    std::string m_strProxy;    // the proxy address (empty: none), login and password it serves
    std::string m_strProxyLogin;
    std::string m_strProxyPassword;
    std::atomic<bool> m_bTaken{false};
    std::mutex m_locks[16];  // one per kind of data libcurl locks
};

class CCurl {
public:
    // Largest response (headers and body) that is accepted.
    static constexpr size_t kMaxResponseBytes = 32u * 1024u * 1024u;
    static constexpr long kConnectTimeoutSeconds = 30;
    static constexpr long kLowSpeedLimitBytes = 1;
    static constexpr long kLowSpeedTimeSeconds = 60;
    // Longest time one transfer of a page, and of an image, may take from start to end.
    static constexpr long kPageTimeLimitSeconds = 120;
    static constexpr long kImageTimeLimitSeconds = 60;
    static constexpr const char* kUserAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1)";
    static constexpr const char* kProtocols = "http,https";
    // Redirects followed in a row; one more fails the download.
    static constexpr int kMaxRedirects = 5;
    // The longest web address a download takes (libcurl's own limit for a text it is given).
    static constexpr size_t kMaxAddressBytes = 8000000;

    CCurl(bool useProxy = false, const CString& proxyLogin = CString(), const CString& proxyPassword = CString());
    virtual ~CCurl();

    CCurl(const CCurl&) = delete;
    CCurl& operator=(const CCurl&) = delete;

    // The run's stop flag (may be null). While a transfer runs, setting it aborts the transfer
    // within about a second; Download then returns false with code 42
    // (CURLE_ABORTED_BY_CALLBACK). The flag must outlive the downloads.
    void SetStopFlag(const std::atomic<bool>* stopFlag) { m_pStopFlag = stopFlag; }

    // Keeps the connections of the next downloads in `connections` and takes kept ones from
    // it (null: none). Used only when its proxy settings are this object's. The cache must
    // outlive the downloads.
    void SetConnections(CCurlConnections* connections) { m_pConnections = connections; }

    // Total time the next downloads may take each, in seconds (kPageTimeLimitSeconds unless
    // set), redirects included; past it a download fails. 0 or less means no limit besides the
    // others.
    void SetTimeLimit(long seconds) { m_nTimeLimitSeconds = seconds; }

    // Only https, for the first request and every redirect: an http address, or a redirect to
    // one, fails without being requested.
    void SetHttpsOnly();
    // The largest response (headers and body) the next downloads accept, at most
    // kMaxResponseBytes; a larger one fails as too large.
    void SetMaxResponseBytes(size_t bytes);
    // Verifies servers against the certificates in this PEM file instead of the system's.
    // Empty: the system's. The name is kept for the object's life.
    void SetCaFile(const std::string& path);

    // Releases the handle; later downloads return false. Safe to call more than once.
    void Cleanup();

    // Downloads `url`. True when the final transfer succeeded and delivered a non-empty body;
    // `body` then holds the body bytes (decoded when the server compressed them, otherwise
    // unchanged), `charset` the declared character set in lower case (empty when none is
    // declared) and `isUtf8` whether the body is UTF-8 (also when no charset is declared and
    // the body is valid UTF-8). On false the out arguments are untouched, GetLastResult /
    // GetErrorText give libcurl's code and message (0 when the response was empty or a redirect
    // failed before a transfer) and GetFailureReason says why in full.
    bool Download(const CString& url, std::string& body, CString& charset, bool& isUtf8);

    // libcurl's result code of the last transfer; 0 before the first.
    int32_t GetLastResult() const { return m_nLastResult; }
    // libcurl's message for the last result code.
    CString GetErrorText() const;
    // Why the last Download returned false, for the user: the address (and the redirect that
    // failed), and libcurl's message, the HTTP status, the limit passed or the redirect that
    // loops. Empty after a success and before the first download.
    CString GetFailureReason() const;

    // The proxy of the user's Internet settings ("ProxyServer" in the registry store) as
    // host:port, or empty when none is configured or the value is unusable.
    static std::string GetIEProxy();
    // Turns a "ProxyServer" value into the proxy address given to libcurl: host:port stays as
    // it is, "http://host" gives "host:80", a per-protocol list ("http=h:1;https=h:2") gives its
    // http entry (else its https entry).
    static std::string ParseProxyServerValue(std::string_view value);
    // The proxy actually used with use-proxy set: GetIEProxy(), else the https_proxy /
    // HTTPS_PROXY / http_proxy environment, else empty.
    static std::string FindSystemProxy();

    // The header block of the last response, without the blank line that ends it.
    std::string SplitHeaders() const;
    // The media type of the last Content-Type header of a header block, in lower case, without
    // its parameters and blanks ("text/html" of "Text/HTML; charset=utf-8"), printable ASCII of
    // at most 100 characters; empty when the block has none.
    static std::string ContentType(std::string_view headers);

    // Character set of a response, the first of: a byte-order mark; a meta element in the
    // page's head (charset="x", quoted or not, or http-equiv="Content-Type" with a content
    // naming a charset); the charset of the Content-Type header. A name the decoder does not
    // know counts as none. The name is returned in lower case (empty when none is declared).
    // `isUtf8` is true when the name says UTF-8, or when no name is found and the body is
    // valid UTF-8 (otherwise the body reads as Windows-1252). "charset=" in the page's text,
    // outside a meta element, never counts.
    static std::string DetectCharset(std::string_view headers, std::string_view body, bool& isUtf8);

    // libcurl write callback: appends to the target's body; returns 0 (abort) without a target,
    // past kMaxResponseBytes or when the bytes cannot be stored.
    static size_t WriteCallback(char* data, size_t size, size_t count, void* target);

private:
    struct Callbacks;  // the header and progress callbacks (in the source file)
    friend struct Callbacks;

    // What went wrong in the last download (see GetFailureReason).
    enum class Failure {
        None,
        Transfer,
        TimeLimit,
        TooLarge,
        HeaderTooLarge,
        HttpStatus,
        ProxyLogin,
        Empty,
        RedirectLoop,
        TooManyRedirects,
        BadRedirect,
        AddressTooLong
    };

    bool Append(std::string& buffer, const char* data, size_t length);
    // Whether the last response's header block has ended (its empty line has arrived).
    bool HeaderBlockEnded() const;
    // One transfer of `url` that may take at most `timeLimitMs` (0: no total limit).
    bool Perform(const std::string& url, long timeLimitMs);
    // The Location value of a redirect response resolved against `requestUrl`, in `target`.
    // False when the response is no redirect or has no Location (it is then the page);
    // true with an empty target when the Location cannot be resolved.
    // `location` receives the Location value as it came.
    bool RedirectTarget(const std::string& requestUrl, std::string& target, std::string& location) const;
    // Records why the transfer of `url` failed from the last result code.
    void FailTransfer(const std::string& url, bool pastTimeLimit);
    void Fail(Failure failure, const std::string& url, std::string detail = std::string());

    void* m_pHandle = nullptr;  // CURL*
    int32_t m_nLastResult = 0;
    std::string m_strProxy;
    std::string m_strProxyLogin;  // UTF-8, for matching a connection cache
    std::string m_strProxyPassword;
    CCurlConnections* m_pConnections = nullptr;
    std::string m_receiveBuffer;  // body of the current response
    std::string m_headerBuffer;   // header block of the current response
    const std::atomic<bool>* m_pStopFlag = nullptr;
    long m_nTimeLimitSeconds = kPageTimeLimitSeconds;
    size_t m_nMaxResponseBytes = kMaxResponseBytes;
    std::string m_strCaFile;
    bool m_bOverCap = false;  // the last transfer passed kMaxResponseBytes
    Failure m_failure = Failure::None;
    std::string m_strRequestUrl;     // the address asked for
    std::string m_strFailedUrl;      // the address whose transfer failed (a redirect's target)
    std::string m_strFailureDetail;  // the status, or the redirect target that failed
};
