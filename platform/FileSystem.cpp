/*
 * Provides POSIX file helpers under mq::fs: type and size queries, sorted directory listings,
 * whole-file reads, replacement of a file through a temporary and rename, a CheckedFileWriter that
 * keeps its first error, tree removal through descriptors, path string helpers and XDG folder
 * lookups. Every write goes through WriteAll, which asks the test seam in g_writeFailure before
 * each chunk. SetWriteFailureForTesting sets that seam under g_seamMutex. WriteFileAtomic names
 * its temporaries with RandomSuffix, and IsAtomicWriteTempName and RemoveInterruptedWrites
 * recognise exactly that name form to delete leftovers.
 */
#include "FileSystem.h"
#include "UniqueFd.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace mq::fs {
namespace {

std::mutex g_seamMutex;
std::function<bool(const std::string&)> g_writeFailure;

// Copies the seam under the lock and calls it outside the lock, so the seam may call
// SetWriteFailureForTesting itself. It receives the path the caller passes, which for
// WriteFileAtomic is the destination rather than the temporary.
bool SeamSaysFail(const std::string& path) {
    std::function<bool(const std::string&)> seam;
    {
        std::lock_guard lock(g_seamMutex);
        seam = g_writeFailure;
    }
    return seam && seam(path);
}

// Sockets, FIFOs and devices all come out as Other.
EntryType TypeOf(mode_t mode) {
    if (S_ISREG(mode)) return EntryType::File;
    if (S_ISDIR(mode)) return EntryType::Directory;
    if (S_ISLNK(mode)) return EntryType::Symlink;
    return EntryType::Other;
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Ignoring ASCII case first, then exactly (bytes as unsigned), so the order is total and stable.
bool NameLess(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(LowerAscii(a[i]));
        const auto y = static_cast<unsigned char>(LowerAscii(b[i]));
        if (x != y) return x < y;
    }
    // Names that are equal when case is ignored fall back to length and then to exact bytes. So
    // "B" sorts before "b", and "abc" before "ABD".
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
}

// A lone "/" is kept: "/" stays "/", while "a//" becomes "a".
std::string StripTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

bool WriteAll(int fd, const std::string& path, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        if (SeamSaysFail(path)) {
            errno = EIO;
            return false;
        }
        // Writes at most 1 MiB per call; a short write loops for the rest.
        const ssize_t n = ::write(fd, bytes.data() + done, std::min<std::size_t>(bytes.size() - done, 1 << 20));
        if (n < 0) {
            // An interrupted write is tried again, and the seam is asked again first.
            if (errno == EINTR) continue;
            return false;
        }
        // A write of 0 bytes ends the loop as a failure instead of spinning.
        if (n == 0) return false;
        done += static_cast<std::size_t>(n);
    }
    // An empty file still passes the seam once, so that a test can fail it.
    if (bytes.empty() && SeamSaysFail(path)) {
        errno = EIO;
        return false;
    }
    return true;
}

// Gives 12 lowercase hex digits from the low 48 bits, the form IsAtomicWriteTempName expects.
// Without getrandom, the process id shifted left is used, and XOR-ing the counter makes successive
// calls in one process differ.
std::string RandomSuffix() {
    static std::atomic<unsigned> counter{0};
    uint64_t r = 0;
    if (getrandom(&r, sizeof r, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof r))
        r = static_cast<uint64_t>(::getpid()) << 20;
    r ^= counter.fetch_add(1);
    char buf[24];
    std::snprintf(buf, sizeof buf, "%012llx", static_cast<unsigned long long>(r & 0xFFFFFFFFFFFFull));
    return buf;
}

// Deletes everything inside the open folder `dirFd`. Never follows a link: a sub-folder is opened
// with O_NOFOLLOW relative to its parent, so a folder swapped for a link is removed as a link.
bool RemoveContents(int dirFd) {
    std::vector<std::string> names;
    {
        // Opens a separate descriptor for the listing because closedir closes the one fdopendir
        // took, and dirFd must stay open for the deletions. All names are gathered and the listing
        // closed before anything is removed.
        const int listFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (listFd < 0) return false;
        DIR* dir = ::fdopendir(listFd);
        if (!dir) {
            ::close(listFd);
            return false;
        }
        while (dirent* e = ::readdir(dir)) {
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
        }
        ::closedir(dir);
    }
    bool ok = true;
    for (const auto& name : names) {
        struct stat st {};
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // An entry that vanished since the listing does not count as a failure.
            if (errno != ENOENT) ok = false;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            UniqueFd sub(::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (sub.Valid()) {
                if (!RemoveContents(sub.Get())) ok = false;
                // Closes the sub-folder's descriptor before that folder itself is removed.
                sub.Reset();
                if (::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0) ok = false;
                continue;
            }
            // ELOOP or ENOTDIR goes on to the plain unlink below.
            if (errno != ELOOP && errno != ENOTDIR) {
                ok = false;
                continue;
            }
            // Replaced by something that is no folder since we looked: remove it as a file.
        }
        if (::unlinkat(dirFd, name.c_str(), 0) != 0 && errno != ENOENT) ok = false;
    }
    return ok;
}

std::string FromEnvironment(const char* name) {
    const char* v = std::getenv(name);
    // An unset variable and an empty one both give an empty string.
    return v ? std::string(v) : std::string();
}

// An XDG base folder: the variable when it holds an absolute path, else the default under home.
std::string XdgFolder(const char* variable, const char* fallback) {
    std::string v = FromEnvironment(variable);
    // Ignores a relative value: XDG_CONFIG_HOME="conf" gives ~/.config. If HomeDirectory is empty,
    // Join returns the fallback alone, which is a relative path.
    if (!v.empty() && v[0] == '/') return StripTrailingSlashes(v);
    return Join(HomeDirectory(), fallback);
}

// The value of one line of user-dirs.dirs: KEY="value" with $HOME allowed at the start.
bool ParseUserDir(const std::string& line, std::string_view key, std::string& value) {
    std::size_t i = line.find_first_not_of(" \t");
    // After the key, the next non-blank character must be '=', so a longer key that starts with
    // the same letters does not match.
    if (i == std::string::npos || line.compare(i, key.size(), key) != 0) return false;
    i = line.find_first_not_of(" \t", i + key.size());
    if (i == std::string::npos || line[i] != '=') return false;
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line[i] != '"') return false;
    std::string raw;
    bool closed = false;
    for (++i; i < line.size(); ++i) {
        // A backslash takes the next character as it stands.
        if (line[i] == '\\' && i + 1 < line.size()) {
            raw += line[++i];
        } else if (line[i] == '"') {
            closed = true;
            break;
        } else {
            raw += line[i];
        }
    }
    if (!closed) return false;
    // "$HOME/Docs" becomes the home folder plus "/Docs". "$HOMEX" is not expanded and then fails
    // as a relative path.
    if (raw.rfind("$HOME", 0) == 0 && (raw.size() == 5 || raw[5] == '/')) raw = HomeDirectory() + raw.substr(5);
    if (raw.empty() || raw[0] != '/') return false;
    value = StripTrailingSlashes(raw);
    return true;
}

}  // namespace

EntryType Type(const std::string& path, bool followLinks) {
    struct stat st {};
    // Without following links, a symbolic link reports Symlink. Any stat failure gives None.
    const int r = followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    return r == 0 ? TypeOf(st.st_mode) : EntryType::None;
}

bool Exists(const std::string& path) { return !path.empty() && Type(path) != EntryType::None; }
bool IsDirectory(const std::string& path) { return !path.empty() && Type(path) == EntryType::Directory; }
bool IsRegularFile(const std::string& path) { return !path.empty() && Type(path) == EntryType::File; }

bool FileSize(const std::string& path, uint64_t& size) {
    struct stat st {};
    // Follows links. A folder has no size here, but a FIFO or device reports its st_size.
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    size = static_cast<uint64_t>(st.st_size);
    return true;
}

bool IsMissing(const std::string& path) {
    struct stat st {};
    // Only ENOENT or ENOTDIR count as missing. A path that can't be checked for another reason,
    // such as EACCES, gives false here, although it is not known to exist either.
    return ::stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

std::string RegularFileProblem(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return "it does not exist";
        if (errno == ENAMETOOLONG) return "its path is too long for the system";
        return std::strerror(errno);
    }
    // Follows links; an empty string means the path is a regular file.
    return S_ISREG(st.st_mode) ? std::string() : "it is not a regular file";
}

bool ListDirectory(const std::string& path, std::vector<DirEntry>& entries) { return ListDirectory(path, entries, {}); }

bool ListDirectory(const std::string& path, std::vector<DirEntry>& entries,
                   const std::function<bool(std::string_view name)>& accept) {
    // entries is cleared first, so it is empty when the folder can't be opened.
    entries.clear();
    // One descriptor for the listing and the entries' stats: archives list thousands of folders.
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return false;
    const int dirFd = ::dirfd(dir);
    while (dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        if (accept && !accept(e->d_name)) continue;
        DirEntry entry;
        entry.name = e->d_name;
        // A DT_DIR entry gets no stat, so its size and linkToDirectory keep DirEntry's defaults. A
        // file system that reports DT_UNKNOWN goes through fstatat instead.
        if (e->d_type == DT_DIR) {  // readdir says all there is to know: no lstat
            entry.type = EntryType::Directory;
            entries.push_back(std::move(entry));
            continue;
        }
        struct stat st {};
        if (::fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
        entry.type = TypeOf(st.st_mode);
        entry.size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
        if (entry.type == EntryType::Symlink) {
            struct stat target {};
            // The second fstatat follows the link, so a dangling link gives false.
            entry.linkToDirectory = ::fstatat(dirFd, e->d_name, &target, 0) == 0 && S_ISDIR(target.st_mode);
        }
        entries.push_back(std::move(entry));
    }
    ::closedir(dir);
    // Sorts with NameLess, so the order does not depend on readdir.
    std::sort(entries.begin(), entries.end(),
              [](const DirEntry& a, const DirEntry& b) { return NameLess(a.name, b.name); });
    return true;
}

bool MakeDirectory(const std::string& path) {
    if (path.empty()) return false;
    if (::mkdir(path.c_str(), 0755) == 0) return true;
    // Follows links. An existing folder counts as success, while an existing file fails.
    return errno == EEXIST && IsDirectory(path);
}

bool MakeDirectories(const std::string& path) {
    if (path.empty()) return false;
    const std::string full = StripTrailingSlashes(path);
    // The search starts at index 1, so a leading "/" is never made. "/a/b/c" makes "/a", "/a/b"
    // and then "/a/b/c"; "a/b" makes "a" and then "a/b".
    for (std::size_t pos = full.find('/', 1); pos != std::string::npos; pos = full.find('/', pos + 1)) {
        if (full[pos - 1] == '/') continue;  // "a//b"
        if (!MakeDirectory(full.substr(0, pos))) return false;
    }
    return MakeDirectory(full);
}

bool ReadFile(const std::string& path, std::string& bytes, uint64_t maxBytes) {
    bytes.clear();
    // O_NONBLOCK keeps a FIFO from blocking the open; only regular files are read.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat st {};
    if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // A file that stat reports as larger than maxBytes fails without being read. The check inside
    // the loop catches a file that grows while it is read.
    if (static_cast<uint64_t>(st.st_size) > maxBytes) return false;
    std::string data;
    data.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd.Get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) break;
        if (data.size() + static_cast<uint64_t>(n) > maxBytes) return false;
        data.append(buf, static_cast<std::size_t>(n));
    }
    // bytes changes only on success, so after a failure it stays empty.
    bytes.swap(data);
    return true;
}

bool WriteFileAtomic(const std::string& path, std::string_view bytes, unsigned mode) {
    if (path.empty() || path.back() == '/') return false;
    // A bare file name has no parent, so the temporary goes in ".". Keeping the temporary in the
    // destination's folder keeps the rename within one file system.
    std::string folder = ParentOf(path);
    if (folder.empty()) folder = ".";
    std::string temp;
    UniqueFd fd;
    for (int attempt = 0; attempt < 100 && !fd.Valid(); ++attempt) {
        temp = Join(folder, ".mq-tmp-" + RandomSuffix());
        // O_EXCL with O_NOFOLLOW never reuses an existing file or link. Only a name clash (EEXIST)
        // tries another name, up to 100 times; `mode` is reduced by the umask as open does.
        fd.Reset(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, static_cast<mode_t>(mode)));
        if (!fd.Valid() && errno != EEXIST) return false;
    }
    if (!fd.Valid()) return false;
    // fsync runs before rename, so the data is on disk before the destination name points at it.
    const bool written = WriteAll(fd.Get(), path, bytes) && ::fsync(fd.Get()) == 0;
    if (!fd.Close() || !written || ::rename(temp.c_str(), path.c_str()) != 0) {
        // Keeps the errno of the failing step across the unlink.
        const int saved = errno;
        ::unlink(temp.c_str());
        errno = saved;
        return false;
    }
    // Make the rename itself durable; the new file is in place either way.
    UniqueFd dirFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.Valid()) ::fsync(dirFd.Get());
    return true;
}

bool IsAtomicWriteTempName(std::string_view name) {
    constexpr std::string_view prefix = ".mq-tmp-";
    // Matches exactly ".mq-tmp-" followed by 12 lowercase hex digits, which is what RandomSuffix
    // produces.
    if (name.size() != prefix.size() + 12 || !name.starts_with(prefix)) return false;
    return std::all_of(name.begin() + prefix.size(), name.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

int64_t FileClockNow() {
    // File times come from the kernel's coarse clock, which may lag the fine one a little.
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    // Returns nanoseconds since the epoch, the unit RemoveInterruptedWrites compares with st_mtim.
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

int RemoveInterruptedWrites(const std::string& folder, int64_t beforeNs) {
    std::vector<DirEntry> entries;
    if (!ListDirectory(folder, entries, [](std::string_view name) { return IsAtomicWriteTempName(name); })) return 0;
    const UniqueFd dirFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dirFd.Valid()) return 0;
    int removed = 0;
    for (const DirEntry& entry : entries) {
        struct stat st {};
        // Only regular files count; a link or folder with a temporary's name is left alone.
        if (::fstatat(dirFd.Get(), entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        const int64_t changed = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        // A temporary changed at or after beforeNs is kept, so a write still in progress is not
        // removed. The count is also 0 when the folder can't be listed or opened.
        if (changed < beforeNs && ::unlinkat(dirFd.Get(), entry.name.c_str(), 0) == 0) ++removed;
    }
    return removed;
}

bool WriteFileChecked(const std::string& path, std::string_view bytes, unsigned mode) {
    CheckedFileWriter file;
    // Close runs only after Open and Write succeed; otherwise the destructor closes the
    // descriptor. Empty bytes still pass the seam once, inside Close.
    return file.Open(path, mode) && file.Write(bytes) && file.Close();
}

CheckedFileWriter::~CheckedFileWriter() {
    if (m_fd >= 0) ::close(m_fd);
}

bool CheckedFileWriter::Open(const std::string& path, unsigned mode) {
    // Reopening closes the earlier descriptor and clears the failure state.
    if (m_fd >= 0) ::close(m_fd);
    m_Path = path;
    m_bFailed = false;
    m_bWrote = false;
    // An empty path fails with ENOENT without calling open. O_TRUNC empties an existing file.
    m_fd = path.empty()
               ? -1
               : ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, static_cast<mode_t>(mode));
    if (m_fd < 0) {
        m_bFailed = true;
        m_nError = path.empty() ? ENOENT : errno;
    }
    return !m_bFailed;
}

bool CheckedFileWriter::Write(std::string_view bytes) {
    // After the first failure, every call returns false and m_nError keeps that first error.
    if (m_bFailed) return false;
    // An empty write does not set m_bWrote, so Close still passes the seam once.
    if (bytes.empty()) return true;
    m_bWrote = true;
    if (!WriteAll(m_fd, m_Path, bytes)) {
        m_bFailed = true;
        m_nError = errno;
    }
    return !m_bFailed;
}

bool CheckedFileWriter::Close() {
    // An empty file still passes the seam once, so that a test can fail it.
    if (!m_bFailed && !m_bWrote && !WriteAll(m_fd, m_Path, std::string_view())) {
        m_bFailed = true;
        m_nError = errno;
    }
    // Sets m_fd to -1 so the destructor does not close the descriptor a second time.
    const int fd = std::exchange(m_fd, -1);
    // A close error is recorded only when nothing failed earlier.
    if (fd >= 0 && ::close(fd) != 0 && !m_bFailed) {
        m_bFailed = true;
        m_nError = errno;
    }
    // On failure, errno holds the first error recorded.
    if (m_bFailed) errno = m_nError;
    return !m_bFailed;
}

bool RemoveFile(const std::string& path) {
    struct stat st {};
    // Uses lstat, so a link is removed itself and never its target. Folders and missing paths give
    // false.
    if (path.empty() || ::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    return ::unlink(path.c_str()) == 0;
}

bool RemoveTree(const std::string& path) {
    if (path.empty()) return false;
    const std::string target = StripTrailingSlashes(path);
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0) return false;
    // Unlinks anything that is not a folder, including a link to a folder.
    if (!S_ISDIR(st.st_mode)) return ::unlink(target.c_str()) == 0;
    UniqueFd dirFd(::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dirFd.Valid()) return false;
    struct stat opened {};
    // The opened folder must have the same device and inode that lstat saw, so a folder swapped in
    // between is refused.
    if (::fstat(dirFd.Get(), &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) return false;
    const bool contents = RemoveContents(dirFd.Get());
    // Closes the descriptor before rmdir. The result is false if either the contents or the folder
    // itself remain.
    dirFd.Reset();
    return ::rmdir(target.c_str()) == 0 && contents;
}

bool Rename(const std::string& from, const std::string& to) {
    // rename replaces an existing destination.
    return !from.empty() && !to.empty() && ::rename(from.c_str(), to.c_str()) == 0;
}

bool RenameNoReplace(const std::string& from, const std::string& to) {
    if (from.empty() || to.empty()) return false;
#ifdef SYS_renameat2
    // Flag 1 makes the call fail with EEXIST when `to` exists. Only EINVAL and ENOSYS, from a
    // kernel or file system without the flag, fall back below.
    if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 1u /* RENAME_NOREPLACE */) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
#endif
    // A file system without the flag: a hard link never replaces, so link and unlink a file.
    struct stat st {};
    if (::lstat(from.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) {
        // link fails with EEXIST when `to` exists, so an existing file is never replaced.
        if (::link(from.c_str(), to.c_str()) != 0) return false;
        ::unlink(from.c_str());
        return true;
    }
    // Folders cannot be hard-linked, so an existing destination is checked with lstat and then the
    // folder is renamed.
    if (::lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}

std::string RealPath(const std::string& path) {
    if (path.empty()) return {};
    // With nullptr, realpath allocates the result, which is freed below. Any failure gives an
    // empty string.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return {};
    std::string result(resolved);
    std::free(resolved);
    return result;
}

namespace {

// `path` made absolute with every existing part resolved through realpath and the missing parts
// taken by name; empty when a part cannot be resolved (a dangling link could point anywhere).
std::string ResolveExistingParts(const std::string& path) {
    // A relative path starts from the resolved working folder. path must not be empty, since
    // path[0] is read.
    std::string current = path[0] == '/' ? std::string("/") : RealPath(".");
    if (current.empty()) return {};
    std::size_t pos = 0;
    while (pos <= path.size()) {
        std::size_t end = path.find('/', pos);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(pos, end - pos);
        pos = end + 1;
        if (part.empty() || part == ".") continue;
        // ".." works on the resolved path, so after a link it goes to the parent of the link's
        // target. Going above "/" stays at "/".
        if (part == "..") {
            current = ParentOf(current);
            if (current.empty()) current = "/";
            continue;
        }
        const std::string next = Join(current, part);
        struct stat st {};
        // A missing part is appended by name: with /tmp present and "new" missing, "/tmp/new/x"
        // becomes realpath("/tmp") followed by "/new/x".
        if (::lstat(next.c_str(), &st) != 0) {
            current = next;
            continue;
        }
        current = RealPath(next);
        // An existing part that realpath cannot resolve, such as a dangling link, makes the whole
        // result empty.
        if (current.empty()) return {};
    }
    return current;
}

}  // namespace

// `folder` must exist; `path` need not.
bool IsInside(const std::string& folder, const std::string& path) {
    const std::string root = RealPath(folder);
    if (root.empty() || path.empty()) return false;
    // A path that exists all along resolves in one go to what the walk part by part gives.
    std::string current = RealPath(path);
    if (current.empty()) current = ResolveExistingParts(path);
    if (current.empty()) return false;
    if (root == "/") return true;
    // The prefix must end at a '/': root "/a/b" contains "/a/b" and "/a/b/c" but not "/a/bc".
    return current == root ||
           (current.size() > root.size() && current.compare(0, root.size(), root) == 0 && current[root.size()] == '/');
}

// Example: Join("/a/", "/b") gives "/a/b", and Join("/", "x") gives "/x" because a lone "/" is
// kept. An empty side returns the other one unchanged.
std::string Join(std::string_view a, std::string_view b) {
    if (a.empty()) return std::string(b);
    if (b.empty()) return std::string(a);
    while (a.size() > 1 && a.back() == '/') a.remove_suffix(1);
    while (!b.empty() && b.front() == '/') b.remove_prefix(1);
    std::string out(a);
    if (out.back() != '/') out += '/';
    out += b;
    return out;
}

// "/a/b/" gives "/a" and "/a" gives "/"; both "a" and "/" give an empty string.
std::string ParentOf(const std::string& path) {
    const std::string p = StripTrailingSlashes(path);
    const auto slash = p.rfind('/');
    if (slash == std::string::npos || p == "/") return {};
    if (slash == 0) return "/";
    return StripTrailingSlashes(p.substr(0, slash));
}

// "/a/b/" gives "b"; "/" gives an empty string.
std::string BaseName(const std::string& path) {
    const std::string p = StripTrailingSlashes(path);
    const auto slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string MakeTempDirectory(const std::string& prefix) {
    std::string base = FromEnvironment("TMPDIR");
    if (base.empty() || base[0] != '/') base = "/tmp";
    // A prefix containing '/' is replaced by "mq", so the folder is made directly in base. mkdtemp
    // fills in the XXXXXX in place.
    std::string templ = Join(base, (prefix.find('/') == std::string::npos ? prefix : std::string("mq")) + "-XXXXXX");
    if (!::mkdtemp(templ.data())) return {};
    return templ;
}

std::string ExecutablePath() {
    std::string buf(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return {};
        // readlink adds no terminator and truncates without error, so a result that fills the
        // buffer is retried with twice the size.
        if (static_cast<std::size_t>(n) < buf.size()) {
            buf.resize(static_cast<std::size_t>(n));
            return buf;
        }
        buf.resize(buf.size() * 2);
    }
}

std::string HomeDirectory() {
    std::string home = FromEnvironment("HOME");
    // A set, non-empty HOME wins; otherwise the password database is used; failing both, the
    // result is empty.
    if (!home.empty()) return StripTrailingSlashes(home);
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* result = nullptr;
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_dir) {
        return StripTrailingSlashes(result->pw_dir);
    }
    return {};
}

std::string ConfigHome() { return XdgFolder("XDG_CONFIG_HOME", ".config"); }
std::string DataHome() { return XdgFolder("XDG_DATA_HOME", ".local/share"); }
std::string CacheHome() { return XdgFolder("XDG_CACHE_HOME", ".cache"); }

namespace {

// A folder of user-dirs.dirs in ConfigHome() by its key; ~/<fallback> when the file names none
// or names the home folder itself ("no folder of its own").
std::string UserDirectory(std::string_view key, const char* fallback) {
    std::string text;
    std::string value;
    // Reads the file up to 1 MiB; a missing or larger file leads to the fallback.
    if (ReadFile(Join(ConfigHome(), "user-dirs.dirs"), text, 1 << 20)) {
        std::size_t pos = 0;
        while (pos < text.size()) {
            std::size_t end = text.find('\n', pos);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(pos, end - pos);
            pos = end + 1;
            std::string candidate;
            if (ParseUserDir(line, key, candidate)) value = candidate;  // the last one counts, as in a shell
        }
    }
    // A value equal to the home folder also leads to the fallback.
    if (value.empty() || value == HomeDirectory()) value = Join(HomeDirectory(), fallback);
    return value;
}

}  // namespace

std::string DocumentsDirectory() { return UserDirectory("XDG_DOCUMENTS_DIR", "Documents"); }

std::string DownloadsDirectory() { return UserDirectory("XDG_DOWNLOAD_DIR", "Downloads"); }

void SetWriteFailureForTesting(std::function<bool(const std::string& path)> fail) {
    std::lock_guard lock(g_seamMutex);
    // An empty function removes the seam.
    g_writeFailure = std::move(fail);
}

}  // namespace mq::fs
