// The start wizard's example data (CDemoInstaller in AppLifecycle.h). The archive is read whole
// into memory first, within the limits, so that a damaged or oversized archive installs nothing;
// only then are the files written, each under a temporary name renamed into place.
#include "AppLifecycle.h"

#include "AppGlobal.h"
#include "FileSystem.h"

#include <minizip/unzip.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct CZipEntry {
    std::string name;
    std::string bytes;
    bool folder = false;
    bool link = false;
};

struct CZipCloser {
    void operator()(void* zip) const { unzClose(zip); }
};

// Reads every entry; false for a damaged archive or one beyond the limits.
bool ReadArchive(const std::string& path, std::vector<CZipEntry>& entries) {
    std::unique_ptr<void, CZipCloser> zip(unzOpen64(path.c_str()));
    if (!zip) return false;
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(zip.get(), &global) != UNZ_OK || global.number_entry > CDemoInstaller::kMaxEntries)
        return false;
    uint64_t inflated = 0;
    for (int status = unzGoToFirstFile(zip.get()); status != UNZ_END_OF_LIST_OF_FILE;
         status = unzGoToNextFile(zip.get())) {
        if (status != UNZ_OK || entries.size() >= static_cast<size_t>(CDemoInstaller::kMaxEntries)) return false;
        unz_file_info64 info{};
        char name[1024];
        if (unzGetCurrentFileInfo64(zip.get(), &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
            return false;
        if (info.size_filename >= sizeof name) return false;
        CZipEntry entry;
        entry.name.assign(name, info.size_filename);
        // Made on Unix: the upper half of the external attributes is the file's mode.
        const unsigned mode = static_cast<unsigned>(info.external_fa >> 16);
        entry.link = (info.version >> 8) == 3 && S_ISLNK(mode);
        entry.folder = !entry.name.empty() && entry.name.back() == '/';
        if (unzOpenCurrentFile(zip.get()) != UNZ_OK) return false;
        char buffer[65536];
        int got = 0;
        while ((got = unzReadCurrentFile(zip.get(), buffer, sizeof buffer)) > 0) {
            inflated += static_cast<uint64_t>(got);
            if (inflated > CDemoInstaller::kMaxInflated) {
                unzCloseCurrentFile(zip.get());
                return false;
            }
            entry.bytes.append(buffer, static_cast<size_t>(got));
        }
        // The check sum is tested when the entry is closed.
        if (unzCloseCurrentFile(zip.get()) != UNZ_OK || got < 0) return false;
        entries.push_back(std::move(entry));
    }
    return true;
}

// The entry's name as clean path parts; empty when it must be refused (an absolute name, a "."
// or ".." part, nothing left).
std::vector<std::string> CleanParts(const std::string& name) {
    std::vector<std::string> parts;
    if (name.empty() || name[0] == '/' || name[0] == '\\') return {};
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        const std::string part = name.substr(start, end - start);
        start = end + 1;
        if (part.empty()) continue;
        if (part == "." || part == "..") return {};
        parts.push_back(CCommonFunctions::MakeValidFileName(CString::FromUtf8(part), u"-").ToUtf8());
        if (parts.back().empty()) return {};
    }
    return parts;
}

// Makes the folder `path` when it is missing; false when something else (a link, a file) stands there.
bool EnsureRealFolder(const std::string& path) {
    const mq::fs::EntryType type = mq::fs::Type(path, false);
    if (type == mq::fs::EntryType::Directory) return true;
    if (type != mq::fs::EntryType::None) return false;
    return mq::fs::MakeDirectory(path) && mq::fs::Type(path, false) == mq::fs::EntryType::Directory;
}

// Writes the bytes under a temporary name in the target's folder and renames them to the target,
// which must not exist. Mode 0644.
bool WriteNewFile(const std::string& target, const std::string& bytes) {
    std::string temp = mq::fs::Join(mq::fs::ParentOf(target), ".mq-demo-XXXXXX");
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fchmod(fd, 0644) == 0;
    for (size_t done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && mq::fs::RenameNoReplace(temp, target);
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

}  // namespace

bool CDemoInstaller::IsVigiletName(const CString& path) {
    static constexpr char16_t kSuffix[] = u".ql_vigilet";
    const int length = static_cast<int>(std::char_traits<char16_t>::length(kSuffix));
    return path.GetLength() > length && path.Right(length).CompareNoCase(kSuffix) == 0;
}

CDemoInstaller::Result CDemoInstaller::Unpack(const CString& zipPath, const CString& documentsFolder) {
    Result result;
    if (zipPath.IsEmpty() || !mq::fs::IsRegularFile(zipPath.ToUtf8())) return result;
    std::vector<CZipEntry> entries;
    if (!ReadArchive(zipPath.ToUtf8(), entries)) return result;
    result.opened = true;

    const std::string root = documentsFolder.ToUtf8();
    if (!EnsureRealFolder(root.substr(0, root.find_last_not_of('/') + 1))) return result;
    for (const CZipEntry& entry : entries) {
        const std::vector<std::string> parts = CleanParts(entry.name);
        if (parts.empty() || entry.link) {
            result.refused.push_back(entry.name);
            continue;
        }
        // Every folder on the way is a real folder inside the documents folder, never a link.
        std::string path = root.substr(0, root.find_last_not_of('/') + 1);
        bool inside = true;
        const size_t folders = entry.folder ? parts.size() : parts.size() - 1;
        for (size_t k = 0; k < folders && inside; ++k) {
            path = mq::fs::Join(path, parts[k]);
            inside = EnsureRealFolder(path);
        }
        if (!inside) {
            result.refused.push_back(entry.name);
            continue;
        }
        if (entry.folder) continue;
        const std::string target = mq::fs::Join(path, parts.back());
        const mq::fs::EntryType type = mq::fs::Type(target, false);
        bool listed = false;
        if (type == mq::fs::EntryType::File) {
            // What is there stays as it is (an edited example vigilet survives).
            ++result.present;
            listed = true;
        } else if (type == mq::fs::EntryType::None && WriteNewFile(target, entry.bytes)) {
            ++result.extracted;
            listed = true;
        } else if (type != mq::fs::EntryType::None) {
            result.refused.push_back(entry.name);
        }
        const CString file(target);
        if (listed && IsVigiletName(file)) result.vigilets.push_back(file);
    }
    return result;
}

CDemoInstaller::Result CDemoInstaller::Install(CAppGlobal& app) {
    // The list is read into a model of its own: the program's list is loaded after this step.
    std::mutex lock;
    CTaskBase model(lock);
    const CString vigiletsFolder =
        app.GetValue(u"VigiletsPath").IsEmpty() ? app.m_strVigiletsFolder : app.GetValue(u"VigiletsPath");
    const bool listRead = model.LoadVigiletList(app.m_strVigiletListPath, vigiletsFolder);
    const bool listThere = mq::fs::Type(app.m_strVigiletListPath.ToUtf8(), false) != mq::fs::EntryType::None;

    Result result = Unpack(app.m_strDocumentsFolder + u"Demofiles.zip", app.m_strDocumentsFolder);
    if (result.extracted + result.present == 0) return result;
    for (const CString& vigilet : result.vigilets) model.UpdateVigiletListEntry(vigilet);
    // A list file that is there but cannot be read is never replaced.
    if (listRead || !listThere) model.SaveVigiletList(app.m_strVigiletListPath);
    app.SetBool(u"InstalledDemoData", true);
    return result;
}
