// Files and folders. Paths are UTF-8 byte strings with "/" as the separator.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace mq::fs {

enum class EntryType { None, File, Directory, Symlink, Other };

struct DirEntry {
    std::string name;                  // the entry's name, not a path
    EntryType type = EntryType::None;  // lstat type: a symbolic link is Symlink, never followed
    bool linkToDirectory = false;      // for a Symlink: its target is a folder
    uint64_t size = 0;
};

EntryType Type(const std::string& path, bool followLinks = true);
bool Exists(const std::string& path);         // follows links
bool IsDirectory(const std::string& path);    // follows links
bool IsRegularFile(const std::string& path);  // follows links
bool FileSize(const std::string& path, uint64_t& size);
// Whether nothing is at the path (links followed): the system says there is no such file, or a
// part of the path is not a folder. A path it cannot look at, such as one too long for it, is not
// missing: what is there is not known.
bool IsMissing(const std::string& path);
// Why the path names no regular file (links followed): empty when it does; else "it does not
// exist", "it is not a regular file", "its path is too long for the system" or the system's own
// words. It only looks, so a FIFO or a device is never waited on.
std::string RegularFileProblem(const std::string& path);

// Lists a folder, sorted by name ignoring ASCII case, then exactly. "." and ".." are left out.
bool ListDirectory(const std::string& path, std::vector<DirEntry>& entries);
// The same, for the entries whose name `accept` takes; the others are not looked at, so that
// finding a few names in a folder costs no stat per entry.
bool ListDirectory(const std::string& path, std::vector<DirEntry>& entries,
                   const std::function<bool(std::string_view name)>& accept);

// Creates one folder (mode 0755). True when it exists as a folder afterwards.
bool MakeDirectory(const std::string& path);
// Creates every missing folder of the path. True only when the whole path is a folder afterwards.
bool MakeDirectories(const std::string& path);

// Reads a whole regular file. False (and `bytes` empty) for anything else, for a read error and
// for a file larger than `maxBytes`; a FIFO or device is refused without blocking.
bool ReadFile(const std::string& path, std::string& bytes, uint64_t maxBytes = UINT64_MAX);

// Writes the bytes to a temporary file in the same folder, checks every write, flushes,
// syncs and renames it over `path`. On any failure the old file stays as it was, the
// temporary file is removed and the result is false.
bool WriteFileAtomic(const std::string& path, std::string_view bytes, unsigned mode = 0644);
// Whether `name` is exactly of the form WriteFileAtomic gives its temporary files: ".mq-tmp-"
// followed by 12 lower-case hexadecimal digits.
bool IsAtomicWriteTempName(std::string_view name);
// The clock the file system stamps files with, in nanoseconds since 1970.
int64_t FileClockNow();
// Removes from `folder` (not below it) the regular files named as WriteFileAtomic names its
// temporary files that were last changed before `beforeNs` (FileClockNow): what writes cut off
// by a kill or a crash left. Nothing else is touched; links are not followed. The number removed.
int RemoveInterruptedWrites(const std::string& folder, int64_t beforeNs);

bool RemoveFile(const std::string& path);  // a file or a symbolic link, never a folder
// Deletes a file or a folder tree. Never follows a symbolic link (a link is removed, not its
// target), never leaves the tree. False when the path does not exist or anything could not be removed.
bool RemoveTree(const std::string& path);
bool Rename(const std::string& from, const std::string& to);
// rename(2) that refuses to replace an existing target (renameat2 RENAME_NOREPLACE).
bool RenameNoReplace(const std::string& from, const std::string& to);

// realpath(3); empty when the path does not exist.
std::string RealPath(const std::string& path);
// True when `path`, resolved as far as it exists, lies inside `folder` (also resolved).
bool IsInside(const std::string& folder, const std::string& path);
// Joins with exactly one "/" between the parts.
std::string Join(std::string_view a, std::string_view b);
std::string ParentOf(const std::string& path);  // "" for a path without "/"
std::string BaseName(const std::string& path);

// A new empty folder under $TMPDIR (or /tmp); empty on failure.
std::string MakeTempDirectory(const std::string& prefix = "mq");

// The path of the running program (/proc/self/exe, read whole).
std::string ExecutablePath();

// XDG folders, without a trailing "/".
std::string HomeDirectory();  // $HOME, else the password database
std::string ConfigHome();     // $XDG_CONFIG_HOME, default ~/.config
std::string DataHome();       // $XDG_DATA_HOME, default ~/.local/share
std::string CacheHome();      // $XDG_CACHE_HOME, default ~/.cache
// XDG_DOCUMENTS_DIR of user-dirs.dirs in ConfigHome() ("$HOME/..." or absolute), default ~/Documents
// (also when the entry is the home folder itself, which means "no folder of its own").
std::string DocumentsDirectory();
// XDG_DOWNLOAD_DIR in the same way, default ~/Downloads.
std::string DownloadsDirectory();

// Test seam: when set, every write in WriteFileAtomic and WriteFileChecked asks it first,
// with the target path; returning true makes that write fail. An empty function removes it.
void SetWriteFailureForTesting(std::function<bool(const std::string& path)> fail);

// Writes the bytes to a new file (created or truncated) with checked I/O, no rename.
// Used where a folder is being built under a temporary name anyway.
bool WriteFileChecked(const std::string& path, std::string_view bytes, unsigned mode = 0644);

// A file written as WriteFileChecked writes it, piece by piece, so that a large file never has
// to be held whole. Open creates or truncates it; Write appends; Close reports whether every
// step succeeded (errno tells why one did not). Ended without Close, the file is left as written.
class CheckedFileWriter {
public:
    CheckedFileWriter() = default;
    ~CheckedFileWriter();
    CheckedFileWriter(const CheckedFileWriter&) = delete;
    CheckedFileWriter& operator=(const CheckedFileWriter&) = delete;

    bool Open(const std::string& path, unsigned mode = 0644);
    bool Write(std::string_view bytes);
    bool Close();

private:
    std::string m_Path;
    int m_fd = -1;
    bool m_bFailed = false;
    bool m_bWrote = false;
    int m_nError = 0;
};

}  // namespace mq::fs
