#include "StandardErrorWatch.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string_view>

namespace mq::test {

namespace {

// Written to standard error to learn when the reader has caught up; never passed on.
constexpr std::string_view kMark =
    "\x1e"
    "mq-standard-error-mark\x1e";

// Start-up notices of a machine without a GPU, a session bus or an accessibility bus; they say
// nothing about the windows under test.
constexpr std::string_view kNotices[] = {
    "libEGL warning",
    "MESA: error",
    "Failed to create GBM buffer",
    "Failed to get connection to xdg-desktop-portal",
    "Error retrieving accessibility bus address",
    "Unable to autolaunch a dbus-daemon",
    "Could not connect to the session bus",
};

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// A Gtk-WARNING that a widget was given a negative size ("Negative content width -19 ...",
// "attempt to allocate widget with width -5 and height 17"): a window laid out before it had room.
bool IsNegativeSizeWarning(std::string_view line) {
    if (line.find("Gtk-WARNING") == std::string_view::npos) return false;
    if (line.find("Negative content ") != std::string_view::npos) return true;
    for (std::string_view side : {std::string_view("width -"), std::string_view("height -")}) {
        for (size_t at = line.find(side); at != std::string_view::npos; at = line.find(side, at + 1)) {
            const size_t digit = at + side.size();
            if (digit < line.size() && line[digit] >= '0' && line[digit] <= '9') return true;
        }
    }
    return false;
}

}  // namespace

bool IsWindowFaultLine(const std::string& line) {
    for (std::string_view notice : kNotices) {
        if (line.find(notice) != std::string::npos) return false;
    }
    // pixman says "In pixman_region32_init_rect: Invalid rectangle passed", then where to break.
    return line.find("Gtk-CRITICAL") != std::string::npos ||
           (line.find("pixman_") != std::string::npos && line.find("_pixman_log_error") == std::string::npos) ||
           IsNegativeSizeWarning(line);
}

bool CStandardErrorWatch::Start() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return false;
    m_nOriginal = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
    // The write end becomes descriptor 2 (inherited by the processes the test starts).
    if (m_nOriginal < 0 || ::dup2(ends[1], 2) < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        if (m_nOriginal >= 0) ::close(m_nOriginal);
        m_nOriginal = -1;
        return false;
    }
    ::close(ends[1]);
    m_nRead = ends[0];
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    m_Reader = std::thread(&CStandardErrorWatch::Read, this);
    // It reads until the process ends.
    m_Reader.detach();
    return true;
}

void CStandardErrorWatch::Read() {
    std::string pending;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(m_nRead, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return;
        pending.append(buffer, static_cast<size_t>(got));
        unsigned long marks = 0;
        for (size_t at; (at = pending.find(kMark)) != std::string::npos;) {
            pending.erase(at, kMark.size());
            ++marks;
        }
        // Whole lines go on; a mark may still be arriving at the end.
        size_t end = pending.rfind('\n');
        if (end != std::string::npos) {
            const std::string lines = pending.substr(0, end + 1);
            pending.erase(0, end + 1);
            WriteAll(m_nOriginal, lines.data(), lines.size());
            for (size_t from = 0, to; (to = lines.find('\n', from)) != std::string::npos; from = to + 1)
                Take(lines.substr(from, to - from));
        }
        if (marks > 0) {
            // What came before a mark belongs to the test that sent it, also without its line end.
            if (!pending.empty() && pending.find(kMark[0]) == std::string::npos) {
                Take(pending);
                pending += '\n';
                WriteAll(m_nOriginal, pending.data(), pending.size());
                pending.clear();
            }
            std::lock_guard<std::mutex> guard(m_Lock);
            m_nMarksSeen += marks;
            m_Changed.notify_all();
        }
    }
}

void CStandardErrorWatch::Take(const std::string& line) {
    if (!IsWindowFaultLine(line)) return;
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Faults.push_back(line);
}

std::vector<std::string> CStandardErrorWatch::TakeFaultLines() {
    std::unique_lock<std::mutex> lock(m_Lock);
    if (m_nRead >= 0) {
        const unsigned long mark = ++m_nMarksSent;
        lock.unlock();
        WriteAll(2, kMark.data(), kMark.size());
        lock.lock();
        m_Changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_nMarksSeen >= mark; });
    }
    std::vector<std::string> faults;
    faults.swap(m_Faults);
    return faults;
}

}  // namespace mq::test
