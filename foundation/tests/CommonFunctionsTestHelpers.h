// Small helpers shared by the foundation tests.
#pragma once

#include "CString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

inline void PrintTo(const CString& s, std::ostream* os) { *os << '"' << s.ToUtf8() << '"'; }

namespace mqtest {

// A fresh folder under the temporary folder, removed with everything in it (links are not followed).
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "mqtest-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

inline void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline CString W(const std::string& utf8) { return CString::FromUtf8(utf8); }

// The HTML pages in `folder` (with `recursive`, in its subfolders too), sorted; none when the
// folder is missing.
inline std::vector<std::filesystem::path> HtmlPagesIn(const std::filesystem::path& folder, bool recursive) {
    std::vector<std::filesystem::path> pages;
    std::error_code error;
    const auto take = [&pages](const std::filesystem::directory_entry& entry) {
        if (entry.path().extension() == ".html") pages.push_back(entry.path());
    };
    if (recursive) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) take(entry);
    } else {
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) take(entry);
    }
    std::sort(pages.begin(), pages.end());
    return pages;
}

// Waits (up to a generous bound) until `done` holds; true when it did.
inline bool WaitFor(const std::function<bool()>& done, std::chrono::seconds bound = std::chrono::seconds(20)) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace mqtest
