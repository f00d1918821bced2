// A private home for one test: HOME and the XDG folders point into a new temporary tree, so the
// registry store, the data folder and the documents folder are the test's own.
#pragma once

#include "CString.h"
#include "FileSystem.h"
#include "Registry.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class CTempHome {
public:
    CTempHome() {
        m_root = mq::fs::MakeTempDirectory("mq-core-test");
        EXPECT_FALSE(m_root.empty());
        m_home = m_root + "/home";
        m_config = m_home + "/.config";
        m_data = m_home + "/.local/share";
        m_documents = m_home + "/Documents";
        mq::fs::MakeDirectories(m_config);
        mq::fs::MakeDirectories(m_data);
        setenv("HOME", m_home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", m_config.c_str(), 1);
        setenv("XDG_DATA_HOME", m_data.c_str(), 1);
        setenv("XDG_CACHE_HOME", (m_home + "/.cache").c_str(), 1);
        unsetenv("XDG_DOCUMENTS_DIR");
    }
    ~CTempHome() {
        if (!m_root.empty()) mq::fs::RemoveTree(m_root);
    }
    CTempHome(const CTempHome&) = delete;
    CTempHome& operator=(const CTempHome&) = delete;

    const std::string& Root() const { return m_root; }
    const std::string& Home() const { return m_home; }
    const std::string& Config() const { return m_config; }
    const std::string& Data() const { return m_data; }
    const std::string& Documents() const { return m_documents; }

private:
    std::string m_root;
    std::string m_home;
    std::string m_config;
    std::string m_data;
    std::string m_documents;
};

inline std::string ReadText(const std::string& path) {
    std::string bytes;
    mq::fs::ReadFile(path, bytes);
    return bytes;
}

inline bool WriteText(const std::string& path, const std::string& text) {
    return mq::fs::MakeDirectories(mq::fs::ParentOf(path)) && mq::fs::WriteFileChecked(path, text);
}

// Writes a file at a path of at least `atLeast` bytes under `folder`, longer than the system takes
// in one go: the folders are made one by one, each from the last. The path; empty on failure.
inline std::string WriteAtLongPath(const std::string& folder, std::size_t atLeast, const std::string& name,
                                   const std::string& text) {
    const std::string part(200, 'd');
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (dir >= 0 && path.size() + 1 + name.size() < atLeast) {
        const int next = ::mkdirat(dir, part.c_str(), 0755) == 0 || errno == EEXIST
                             ? ::openat(dir, part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                             : -1;
        ::close(dir);
        dir = next;
        path += "/" + part;
    }
    if (dir < 0) return std::string();
    const int file = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ::close(dir);
    if (file < 0) return std::string();
    const bool written = ::write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return ::close(file) == 0 && written ? path + "/" + name : std::string();
}

// Copies a built fake plug-in into a folder under another name.
inline bool CopyFakePlugin(const std::string& builtName, const std::string& folder, const std::string& name) {
#ifdef MQ_FAKE_PLUGIN_DIR
    std::string bytes;
    return mq::fs::ReadFile(std::string(MQ_FAKE_PLUGIN_DIR) + "/" + builtName, bytes) &&
           mq::fs::MakeDirectories(folder) && mq::fs::WriteFileChecked(folder + "/" + name, bytes, 0755);
#else
    return false;
#endif
}

// One entry of a plug-in list: (file name, listed code).
using PluginListEntry = std::pair<std::string, int>;

inline std::string PluginList(std::initializer_list<PluginListEntry> entries) {
    std::ostringstream xml;
    xml << "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<Config>\n  <Modules>\n";
    for (const auto& [file, code] : entries) {
        xml << "    <Module filename=\"" << file << "\" name=\"" << file << "\" description=\"d\" ver=\"1.0\" "
            << "release_date=\"01/01/2024\" code=\"" << code << "\" />\n";
    }
    xml << "  </Modules>\n</Config>\n";
    return xml.str();
}

// The lines the fake plug-ins logged since the log was last cleared.
inline std::vector<std::string> ReadLog(const std::string& path) {
    std::vector<std::string> lines;
    std::istringstream in(ReadText(path));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}
