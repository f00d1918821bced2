/*
 * Deletes result pages and run folders from the archive, and copies stored pages, working through
 * open folder descriptors instead of paths. Both removals first go through OpenRunFolder. It
 * checks the run path's shape and its resolved root, then opens the vigilet and run folders by
 * name with O_NOFOLLOW, so every later call acts relative to those descriptors. RemoveRunFolder
 * empties the run folder with the recursive RemoveContents before removing the folder itself
 * through the vigilet descriptor. SaveSnapshotCopy copies a regular file into a newly created
 * target and deletes that target again on any failure.
 */
#include "ArchiveFiles.h"
#include "UniqueFd.h"

#include "FileSystem.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mq::archive {

namespace {

// A lone "/" is kept, so the root stays "/"; "/arch/v/r//" becomes "/arch/v/r".
std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// A plain name of one folder entry: no separator, not "." or "..".
bool IsPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// The run folder `runFolder` (archive/vigilet/run) opened without following a link below the
// archive folder, whose own path may hold links and is resolved once. `vigiletFd` stays open on
// the vigilet folder for removing the run folder itself. False when the path is not such a
// folder; `missing` tells a run folder that is not there at all.
bool OpenRunFolder(const std::string& archiveFolder, const std::string& runFolder, UniqueFd& vigiletFd, UniqueFd& runFd,
                   std::string& runName, bool& missing) {
    missing = false;
    // For "/arch/v/r" the run name is "r", the vigilet folder is "/arch/v" and the root is
    // "/arch", which must resolve to the same path as the archive folder.
    const std::string run = WithoutTrailingSlashes(runFolder);
    const std::string vigilet = mq::fs::ParentOf(run);
    const std::string root = mq::fs::ParentOf(vigilet);
    runName = mq::fs::BaseName(run);
    const std::string vigiletName = mq::fs::BaseName(vigilet);
    // Both names must be plain so that each openat below takes exactly one step; a root that comes
    // out empty is refused.
    if (!IsPlainName(runName) || !IsPlainName(vigiletName) || root.empty()) return false;
    const std::string archive = mq::fs::RealPath(archiveFolder);
    // Only the archive folder and the root are resolved, so links above them are accepted; the two
    // levels below are opened with O_NOFOLLOW, which fails on a link.
    if (archive.empty() || mq::fs::RealPath(root) != archive) return false;

    UniqueFd rootFd(::open(archive.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!rootFd.Valid()) return false;
    vigiletFd.Reset(::openat(rootFd.Get(), vigiletName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!vigiletFd.Valid()) {
        // Only ENOENT counts as missing; a link in the folder's place or any other error makes the
        // caller refuse.
        missing = errno == ENOENT;
        return false;
    }
    runFd.Reset(::openat(vigiletFd.Get(), runName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!runFd.Valid()) {
        missing = errno == ENOENT;
        return false;
    }
    return true;
}

// Empties a folder: links go as links, folders on another file system are left (a failure).
bool RemoveContents(int dirFd, dev_t device) {
    // The names are gathered and the listing is closed before anything is removed, so no deletion
    // runs while readdir walks the same folder.
    std::vector<std::string> names;
    {
        // A fresh descriptor for "." is opened because closedir also closes the descriptor that
        // fdopendir takes, and dirFd must stay open for the removals below.
        const int listFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (listFd < 0) return false;
        DIR* dir = ::fdopendir(listFd);
        if (!dir) {
            ::close(listFd);
            return false;
        }
        while (dirent* e = ::readdir(dir))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
        ::closedir(dir);
    }
    bool ok = true;
    for (const std::string& name : names) {
        struct stat st {};
        // AT_SYMLINK_NOFOLLOW examines a link as itself, so a link to a folder is unlinked below
        // and never entered; an entry that vanished meanwhile is not a failure.
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) ok = false;
            continue;
        }
        if (!S_ISDIR(st.st_mode)) {
            if (::unlinkat(dirFd, name.c_str(), 0) != 0 && errno != ENOENT) ok = false;
            continue;
        }
        // A folder on another device, such as a mount point, is kept and the result turns false,
        // so the caller does not remove the run folder either.
        if (st.st_dev != device) {
            ok = false;
            continue;
        }
        UniqueFd sub(::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat opened {};
        // The opened folder must have the device and inode that fstatat saw; an entry swapped
        // between the two calls is left alone.
        if (!sub.Valid() || ::fstat(sub.Get(), &opened) != 0 || opened.st_dev != device || opened.st_ino != st.st_ino) {
            ok = false;
            continue;
        }
        if (!RemoveContents(sub.Get(), device)) ok = false;
        // The child's descriptor is closed before its folder is removed; the recursion holds one
        // open descriptor per level.
        sub.Reset();
        if (::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0) ok = false;
    }
    return ok;
}

// Loops over short writes and retries on EINTR; a write of zero bytes counts as a failure so the
// loop cannot spin forever.
bool WriteAllChecked(int fd, const char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

ERemoveResult RemoveResultFile(const std::string& archiveFolder, const std::string& runFolder,
                               const std::string& fileName) {
    if (!IsPlainName(fileName)) return ERemoveResult::kRefused;
    UniqueFd vigiletFd, runFd;
    std::string runName;
    bool missing = false;
    if (!OpenRunFolder(archiveFolder, runFolder, vigiletFd, runFd, runName, missing))
        return missing ? ERemoveResult::kMissing : ERemoveResult::kRefused;
    // A page that is already gone gives kMissing, which the remover treats like a removal.
    struct stat st {};
    if (::fstatat(runFd.Get(), fileName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? ERemoveResult::kMissing : ERemoveResult::kFailed;
    // Only a regular file is deleted; a folder, a link or any other entry under that name is
    // refused.
    if (!S_ISREG(st.st_mode)) return ERemoveResult::kRefused;
    return ::unlinkat(runFd.Get(), fileName.c_str(), 0) == 0 ? ERemoveResult::kRemoved : ERemoveResult::kFailed;
}

ERemoveResult RemoveRunFolder(const std::string& archiveFolder, const std::string& runFolder) {
    UniqueFd vigiletFd, runFd;
    std::string runName;
    bool missing = false;
    if (!OpenRunFolder(archiveFolder, runFolder, vigiletFd, runFd, runName, missing))
        return missing ? ERemoveResult::kMissing : ERemoveResult::kRefused;
    struct stat st {};
    if (::fstat(runFd.Get(), &st) != 0) return ERemoveResult::kFailed;
    // The run descriptor is closed before the folder is removed through the vigilet descriptor; a
    // partial emptying returns kFailed and leaves the folder in place.
    const bool emptied = RemoveContents(runFd.Get(), st.st_dev);
    runFd.Reset();
    if (!emptied) return ERemoveResult::kFailed;
    return ::unlinkat(vigiletFd.Get(), runName.c_str(), AT_REMOVEDIR) == 0 ? ERemoveResult::kRemoved
                                                                           : ERemoveResult::kFailed;
}

ESaveResult SaveSnapshotCopy(const std::string& source, const std::string& target) {
    if (target.empty()) return ESaveResult::kInvalidTarget;
    // O_NONBLOCK keeps the open from waiting on a FIFO; such a source then fails the regular-file
    // test below.
    UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat from {};
    if (!in.Valid() || ::fstat(in.Get(), &from) != 0 || !S_ISREG(from.st_mode)) return ESaveResult::kFailed;
    // The same file under another name (a link, another spelling) is no place to save to.
    struct stat to {};
    // stat follows links, so a link to the source is caught as well; a target that does not exist
    // yet passes.
    if (::stat(target.c_str(), &to) == 0 && to.st_dev == from.st_dev && to.st_ino == from.st_ino)
        return ESaveResult::kInvalidTarget;

    // O_EXCL turns an existing target into kFailed and O_NOFOLLOW refuses a link there; the new
    // file gets mode 0644, reduced by the umask.
    UniqueFd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644));
    if (!out.Valid()) return ESaveResult::kFailed;
    bool ok = true;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t n = ::read(in.Get(), buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        if (n == 0) break;
        if (!WriteAllChecked(out.Get(), buffer.data(), static_cast<std::size_t>(n))) {
            ok = false;
            break;
        }
    }
    // fsync runs before close so that a write error reported late still counts; a failing close
    // counts too.
    if (ok) ok = ::fsync(out.Get()) == 0;
    if (!out.Close()) ok = false;
    // The target was created by this call because of O_EXCL, so unlinking it leaves nothing
    // behind.
    if (!ok) {
        ::unlink(target.c_str());
        return ESaveResult::kFailed;
    }
    return ESaveResult::kSaved;
}

}  // namespace mq::archive
