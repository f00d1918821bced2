// The standard error of a window test, watched: everything written to it (by the test, the
// toolkit, the libraries below it and the processes it starts, such as the web engine's) passes
// through a pipe and on to the real standard error, and the lines that tell of a window fault (a
// Gtk-CRITICAL, pixman's complaint about a rectangle of negative size, a Gtk-WARNING that a widget
// was given a negative size) are kept for the test that is running, which the test main then fails.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mq::test {

// Whether a line of standard error tells of a fault of the windows. The notices a test machine
// prints at start-up (the web engine without a GPU, no session bus) are not faults.
bool IsWindowFaultLine(const std::string& line);

class CStandardErrorWatch {
public:
    // Puts the pipe in place of file descriptor 2; false (nothing changed) when it cannot.
    bool Start();
    // Everything written to standard error before the call has been read (or a bound passed):
    // the fault lines among it that were not taken yet.
    std::vector<std::string> TakeFaultLines();

private:
    void Read();
    void Take(const std::string& line);

    int m_nOriginal = -1;  // the real standard error
    int m_nRead = -1;
    std::thread m_Reader;
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    std::vector<std::string> m_Faults;
    unsigned long m_nMarksSent = 0, m_nMarksSeen = 0;
};

}  // namespace mq::test
