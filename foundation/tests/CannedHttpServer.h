// A tiny HTTP server on 127.0.0.1 for tests: it answers each request target with a canned,
// raw response (status line, headers, body) and closes the connection; with KeepAlive it waits
// for the next request on the connection instead, unless the response says "Connection: close".
// It counts the connections it accepted and records every
// request it receives, so it also serves as a loopback proxy (requests then carry absolute
// targets). A "stalled" route sends the start of its response and then holds the connection
// open until the server stops or a minute has passed; a "trickling" one sends one more byte
// after each interval for as long. A "held" target is recorded when requested but answered only
// once it is released (or the server stops, or a minute has passed).
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace mq::test {

// A response with Content-Length that leaves the connection open for the next request;
// `headers` (each ending in CRLF) come last, so a header placed there is the last of the block.
inline std::string KeptAliveResponse(const std::string& status, const std::string& headers, const std::string& body) {
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + headers + "\r\n" +
           body;
}

// The same with "Connection: close" before `headers`.
inline std::string HttpResponse(const std::string& status, const std::string& headers, const std::string& body) {
    return KeptAliveResponse(status, "Connection: close\r\n" + headers, body);
}

// A listening socket on 127.0.0.1 with a port of the system's choosing; `port` stays 0 when it
// cannot listen.
inline int ListenOnLoopback(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0) return fd;
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

class CannedHttpServer {
public:
    CannedHttpServer() {
        m_listen = ListenOnLoopback(m_port);
        if (m_port == 0) return;
        if (::pipe2(m_wake, O_CLOEXEC) != 0) return;
        m_acceptThread = std::thread([this] { AcceptLoop(); });
    }

    ~CannedHttpServer() { Stop(); }

    CannedHttpServer(const CannedHttpServer&) = delete;
    CannedHttpServer& operator=(const CannedHttpServer&) = delete;

    int Port() const { return m_port; }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

    // The raw response for a request target ("/path?query", or an absolute URL through a proxy).
    void Route(const std::string& target, std::string response) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_routes[target] = Canned{std::make_shared<const std::string>(std::move(response)), false};
    }
    // Sends `start` and then stalls.
    void Stall(const std::string& target, std::string start) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_routes[target] = Canned{std::make_shared<const std::string>(std::move(start)), true};
    }
    // Sends `start`, then one byte ('x') per `interval`.
    void Trickle(const std::string& target, std::string start, std::chrono::milliseconds interval) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_routes[target] = Canned{std::make_shared<const std::string>(std::move(start)), true, interval};
    }
    // Requests of `target` wait for Release before they are answered.
    void Hold(const std::string& target) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_held.insert(target);
    }
    void Release(const std::string& target) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_held.erase(target);
        }
        m_changed.notify_all();
    }
    // Connections stay open after a response that does not close them.
    void KeepAlive() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_keepAlive = true;
    }
    // The answer to every target without a route (by default a 404).
    void Default(std::string response) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_default = std::make_shared<const std::string>(std::move(response));
    }

    // Every request received so far (request line and headers).
    std::vector<std::string> Requests() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }
    // The connections accepted so far.
    int Connections() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_accepted;
    }
    std::vector<std::string> Targets() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_targets;
    }
    bool WasRequested(const std::string& target) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& t : m_targets)
            if (t == target) return true;
        return false;
    }
    bool WaitForRequest(const std::string& target, std::chrono::seconds bound) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, bound, [&] {
            for (const auto& t : m_targets)
                if (t == target) return true;
            return false;
        });
    }

    void Stop() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stopping) return;
            m_stopping = true;
        }
        m_changed.notify_all();
        if (m_wake[1] >= 0) {
            const char byte = 0;
            [[maybe_unused]] auto written = ::write(m_wake[1], &byte, 1);
        }
        if (m_acceptThread.joinable()) m_acceptThread.join();
        std::vector<std::thread> connections;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            connections.swap(m_connections);
        }
        for (auto& t : connections) t.join();
        for (int fd : {m_listen, m_wake[0], m_wake[1]})
            if (fd >= 0) ::close(fd);
        m_listen = m_wake[0] = m_wake[1] = -1;
    }

private:
    struct Canned {
        std::shared_ptr<const std::string> response;
        bool stall = false;
        std::chrono::milliseconds trickle{0};  // with stall: one byte per interval
    };

    void AcceptLoop() {
        for (;;) {
            pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) continue;
            if (fds[1].revents != 0) return;
            const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_accepted;
            m_connections.emplace_back([this, client] { Serve(client); });
        }
    }

    // Whether a response leaves its connection open in keep-alive mode.
    static bool KeepsConnection(const std::string& response) {
        std::string head = response.substr(0, response.find("\r\n\r\n"));
        for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return head.find("\r\nconnection: close") == std::string::npos;
    }

    // Waits for the start of the next request on a kept connection; false when the server
    // stops, the client closes or a minute passes.
    bool AwaitRequest(int client) {
        pollfd fds[2] = {{client, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        return ::poll(fds, 2, 60000) > 0 && fds[1].revents == 0 && fds[0].revents != 0;
    }

    void Serve(int client) {
        // A client that neither sends nor closes cannot hold the server up for long.
        timeval timeout{5, 0};
        ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        char buffer[4096];
        std::string pending;  // bytes received past the requests answered
        for (bool first = true;; first = false) {
            if (!first && pending.empty() && !AwaitRequest(client)) break;
            std::string request = std::move(pending);
            pending.clear();
            while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
                const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                request.append(buffer, static_cast<size_t>(n));
            }
            const size_t headEnd = request.find("\r\n\r\n");
            if (!first && headEnd == std::string::npos) break;  // the client closed a kept connection
            if (headEnd != std::string::npos) {
                pending = request.substr(headEnd + 4);
                request.erase(headEnd + 4);
            }
            if (!Answer(client, request)) break;
        }
        ::shutdown(client, SHUT_WR);
        // Let the client read everything before the socket goes away.
        while (::recv(client, buffer, sizeof buffer, 0) > 0) {
        }
        ::close(client);
    }

    // Answers one request; true when the connection stays open for the next one.
    bool Answer(int client, const std::string& request) {
        const size_t firstSpace = request.find(' ');
        const size_t secondSpace = request.find(' ', firstSpace == std::string::npos ? 0 : firstSpace + 1);
        const std::string target = (firstSpace != std::string::npos && secondSpace != std::string::npos)
                                       ? request.substr(firstSpace + 1, secondSpace - firstSpace - 1)
                                       : std::string();
        Canned canned;
        bool keepAlive = false;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_requests.push_back(request);
            m_targets.push_back(target);
            m_changed.notify_all();
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            m_changed.wait_until(lock, until, [&] { return m_stopping || m_held.count(target) == 0; });
            const auto route = m_routes.find(target);
            canned = route != m_routes.end() ? route->second : Canned{m_default, false};
            keepAlive = m_keepAlive;
        }

        size_t sent = 0;
        const std::string& response = *canned.response;
        while (sent < response.size()) {
            const ssize_t n = ::send(client, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<size_t>(n);
        }
        if (canned.stall) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            std::unique_lock<std::mutex> lock(m_mutex);
            while (!m_stopping && std::chrono::steady_clock::now() < until) {
                if (canned.trickle.count() == 0) {
                    m_changed.wait_until(lock, until, [this] { return m_stopping; });
                    continue;
                }
                if (m_changed.wait_for(lock, canned.trickle, [this] { return m_stopping; })) break;
                if (::send(client, "x", 1, MSG_NOSIGNAL) != 1) break;
            }
            return false;
        }
        return keepAlive && KeepsConnection(response);
    }

    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    int m_port = 0;
    std::thread m_acceptThread;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stopping = false;
    bool m_keepAlive = false;
    int m_accepted = 0;
    std::map<std::string, Canned> m_routes;
    std::set<std::string> m_held;
    std::shared_ptr<const std::string> m_default =
        std::make_shared<const std::string>(HttpResponse("404 Not Found", "Content-Type: text/plain\r\n", "not found"));
    std::vector<std::string> m_requests;
    std::vector<std::string> m_targets;
    std::vector<std::thread> m_connections;
};

}  // namespace mq::test
