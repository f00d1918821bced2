// Helpers of the archive-loading tests: run folders written as the archive writer leaves them.
#pragma once

#include "ClockTestKit.h"
#include "CommonFunctionsTestHelpers.h"
#include "DateTime.h"
#include "FileSystem.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace archivetest {

using mqtest::ReadText;
using mqtest::TempDir;
using mqtest::W;
using mqtest::WriteText;

// A description with one File per (file name, param) pair.
inline std::string InfoXml(const std::string& name, const std::string& gtid, const std::string& date,
                           const std::vector<std::pair<std::string, std::string>>& files) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\n<TaskResult date=\"" + date +
                      "\" gtid=\"" + gtid + "\" name=\"" + name + "\" success=\"yes\" shown=\"no\">\n";
    for (const auto& [file, param] : files)
        xml += "    <File type=\"Html\" name=\"" + file + "\" param=\"" + param + "\" filename=\"" + file + "\" />\n";
    return xml + "</TaskResult>\n";
}

// Writes a run folder whole under a temporary name and renames it into place, as the writer
// does; the vigilet folder is created when missing. The run folder's path.
inline std::string WriteRun(const std::string& root, const std::string& vigilet, const std::string& run,
                            const std::string& name, const std::string& gtid,
                            const std::string& date = "03/07/2010 09:05:03") {
    const std::string vigiletFolder = root + "/" + vigilet;
    mq::fs::MakeDirectories(vigiletFolder);
    const std::string temp = vigiletFolder + "/.corlix-tmp-" + run.substr(0, 2) + std::to_string(::getpid());
    mq::fs::MakeDirectory(temp);
    WriteText(temp + "/page.html", "\xEF\xBB\xBF<p>page</p>");
    WriteText(temp + "/" + name + ".ql_info", InfoXml(name, gtid, date, {{"page.html", "http://a.example/"}}));
    const std::string target = vigiletFolder + "/" + run;
    if (!mq::fs::RenameNoReplace(temp, target)) return {};
    return target;
}

// Every path below `root` with its type and, for files, its bytes: equal snapshots mean an
// unchanged tree.
inline std::vector<std::string> TreeSnapshot(const std::string& root, const std::string& relative = "") {
    std::vector<std::string> out;
    std::vector<mq::fs::DirEntry> entries;
    mq::fs::ListDirectory(relative.empty() ? root : root + "/" + relative, entries);
    for (const auto& e : entries) {
        const std::string path = relative.empty() ? e.name : relative + "/" + e.name;
        if (e.type == mq::fs::EntryType::Directory) {
            out.push_back("D " + path);
            for (std::string& inner : TreeSnapshot(root, path)) out.push_back(std::move(inner));
        } else {
            out.push_back("F " + path + " " + ReadText(root + "/" + path));
        }
    }
    return out;
}

}  // namespace archivetest
