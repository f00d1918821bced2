// CCurl: downloads one web resource over HTTP(S) through one libcurl easy handle and hands
// back the body bytes, the name of their character set and whether that is UTF-8.
//
// Every transfer is limited to http and https (also for redirects), verifies TLS, speaks
// HTTP/1.1, gives up connecting after 30 s, aborts when less than 1 byte/s arrives for 60 s,
// refuses responses larger than 32 MiB and aborts as soon as the caller's stop flag is set.
// One permanent redirect (301) is followed by the class itself.
//
// Proxy: when use-proxy is set, the proxy server of the user's Internet settings is used
// (registry store, "ProxyServer"), or failing that the https_proxy / http_proxy environment;
// the login and password go to the proxy as separate options. Without use-proxy no proxy is
// used at all, whatever the environment says. The login and password are never logged.
//
// One object serves one thread. Create a fresh object per download.
#pragma once

#include "CString.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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

    CCurl(bool useProxy = false, const CString& proxyLogin = CString(), const CString& proxyPassword = CString());
    virtual ~CCurl();

    CCurl(const CCurl&) = delete;
    CCurl& operator=(const CCurl&) = delete;

    // The run's stop flag (may be null). While a transfer runs, setting it aborts the transfer
    // within about a second; Download then returns false with code 42
    // (CURLE_ABORTED_BY_CALLBACK). The flag must outlive the downloads.
    void SetStopFlag(const std::atomic<bool>* stopFlag) { m_pStopFlag = stopFlag; }

    // Total time the next downloads may take each, in seconds (kPageTimeLimitSeconds unless
    // set); past it a download fails. 0 or less means no limit besides the others.
    void SetTimeLimit(long seconds) { m_nTimeLimitSeconds = seconds; }

    // Releases the handle; later downloads return false. Safe to call more than once.
    void Cleanup();

    // Downloads `url`. True when the final transfer succeeded and delivered a non-empty body;
    // `body` then holds the body bytes unchanged, `charset` the declared character set in
    // lower case (empty when none is declared) and `isUtf8` whether the body is UTF-8 (also
    // when no charset is declared and the body is valid UTF-8). On false the out arguments are
    // untouched and GetLastResult / GetErrorText tell why (0 when the response was empty).
    bool Download(const CString& url, std::string& body, CString& charset, bool& isUtf8);

    // libcurl's result code of the last transfer; 0 before the first.
    int32_t GetLastResult() const { return m_nLastResult; }
    // libcurl's message for the last result code.
    CString GetErrorText() const;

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

    // Character set of a response: the body's "charset=" up to the next double quote wins;
    // otherwise the headers' "charset=" up to the end of its line. The name is returned in lower
    // case and trimmed to the characters a charset name can hold. `isUtf8` is true when the name
    // says UTF-8, or when no name is found and the body is valid UTF-8.
    static std::string DetectCharset(std::string_view headers, std::string_view body, bool& isUtf8);

    // libcurl write callback: appends to the target's body; returns 0 (abort) without a target,
    // past kMaxResponseBytes or when the bytes cannot be stored.
    static size_t WriteCallback(char* data, size_t size, size_t count, void* target);

private:
    struct Callbacks;  // the header and progress callbacks (in the source file)
    friend struct Callbacks;

    bool Append(std::string& buffer, const char* data, size_t length);
    bool Perform(const std::string& url);
    // The Location value of a 301 response resolved against `requestUrl`; empty when there is
    // none or it cannot be resolved.
    std::string RedirectTarget(const std::string& requestUrl) const;

    void* m_pHandle = nullptr;  // CURL*
    int32_t m_nLastResult = 0;
    std::string m_strProxy;
    std::string m_receiveBuffer;  // body of the current response
    std::string m_headerBuffer;   // header block of the current response
    const std::atomic<bool>* m_pStopFlag = nullptr;
    long m_nTimeLimitSeconds = kPageTimeLimitSeconds;
};
