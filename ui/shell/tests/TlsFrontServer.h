// An HTTPS server on 127.0.0.1 for tests: a TLS front with a certificate made at test time (by
// the openssl tool, for the address 127.0.0.1) that hands each request to a CannedHttpServer and
// its answer back, so the canned routes, stalls and request records serve https too. The
// certificate file is what a client under test is told to trust.
#pragma once

#include "CannedHttpServer.h"
#include "Process.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace mq::test {

class TlsFrontServer {
public:
    // `folder`: where the key and certificate are written.
    explicit TlsFrontServer(const std::string& folder)
        : m_certFile(folder + "/cert.pem"), m_keyFile(folder + "/key.pem") {
        // A client that goes away mid-answer must not end the test program (OpenSSL writes with
        // plain write()).
        std::signal(SIGPIPE, SIG_IGN);
        int exitCode = -1;
        const bool made =
            mq::process::Spawn({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                "-nodes", "-keyout", m_keyFile, "-out", m_certFile, "-days", "2", "-subj",
                                "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-batch"},
                               true, &exitCode, true);
        if (!made || exitCode != 0) return;
        m_ctx = SSL_CTX_new(TLS_server_method());
        if (!m_ctx || SSL_CTX_use_certificate_file(m_ctx, m_certFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
            SSL_CTX_use_PrivateKey_file(m_ctx, m_keyFile.c_str(), SSL_FILETYPE_PEM) != 1)
            return;
        m_listen = ListenOnLoopback(m_port);
        if (m_port == 0) return;
        m_accept = std::thread([this] { AcceptLoop(); });
    }

    ~TlsFrontServer() {
        m_stopping = true;
        if (m_accept.joinable()) m_accept.join();
        for (auto& t : m_connections) t.join();
        m_backend.Stop();
        if (m_listen >= 0) ::close(m_listen);
        if (m_ctx) SSL_CTX_free(m_ctx);
    }

    TlsFrontServer(const TlsFrontServer&) = delete;
    TlsFrontServer& operator=(const TlsFrontServer&) = delete;

    bool IsReady() const { return m_port != 0; }
    int Port() const { return m_port; }
    std::string Url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(m_port) + path; }
    const std::string& CertificateFile() const { return m_certFile; }
    // The routes and the record of requests.
    CannedHttpServer& Backend() { return m_backend; }

private:
    void AcceptLoop() {
        while (!m_stopping) {
            pollfd fd{m_listen, POLLIN, 0};
            if (::poll(&fd, 1, 100) <= 0) continue;
            const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) m_connections.emplace_back([this, client] { Serve(client); });
        }
    }

    void Serve(int client) {
        timeval timeout{5, 0};
        ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        SSL* ssl = SSL_new(m_ctx);
        SSL_set_fd(ssl, client);
        if (SSL_accept(ssl) == 1) Relay(ssl);
        SSL_shutdown(ssl);
        SSL_free(ssl);
        ::close(client);
    }

    // One request in, the backend's whole answer out (as it arrives).
    void Relay(SSL* ssl) {
        std::string request;
        char buffer[16384];
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
            const int n = SSL_read(ssl, buffer, sizeof buffer);
            if (n <= 0) return;
            request.append(buffer, static_cast<size_t>(n));
        }
        const int backend = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(m_backend.Port()));
        if (::connect(backend, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::send(backend, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
            while (!m_stopping) {
                pollfd fd{backend, POLLIN, 0};
                const int ready = ::poll(&fd, 1, 100);
                if (ready < 0) break;
                if (ready == 0) continue;
                const ssize_t n = ::recv(backend, buffer, sizeof buffer, 0);
                if (n <= 0 || SSL_write(ssl, buffer, static_cast<int>(n)) <= 0) break;
            }
        }
        ::close(backend);
    }

    CannedHttpServer m_backend;
    std::string m_certFile;
    std::string m_keyFile;
    SSL_CTX* m_ctx = nullptr;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_accept;
    std::vector<std::thread> m_connections;
};

}  // namespace mq::test
