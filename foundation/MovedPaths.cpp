/*
 * Finds a file or folder, named by a path written on Windows, under a local archive folder. The
 * stored path is split into components, its last three or last two are joined under the archive
 * folder with "/", and the result is kept only if it exists on disk as the expected kind and lies
 * inside the archive folder.
 */
#include "MovedPaths.h"

#include "FileSystem.h"

#include <vector>

namespace mq {

namespace {

// The path's components, split at "\" and "/", empty ones dropped.
std::vector<CString> Components(const CString& path) {
    std::vector<CString> parts;
    int start = 0;
    // Running up to the length flushes the last component, and skipping empty runs drops doubled
    // or leading separators: "C:\a\\b" gives C:, a and b.
    for (int at = 0; at <= path.GetLength(); ++at) {
        if (at == path.GetLength() || path[at] == u'\\' || path[at] == u'/') {
            if (at > start) parts.push_back(path.Mid(start, at - start));
            start = at + 1;
        }
    }
    return parts;
}

bool IsCleanName(const CString& name) { return !name.IsEmpty() && name != u"." && name != u".."; }

}  // namespace

bool IsWindowsFormPath(const CString& path) {
    const bool driveLetter = path.GetLength() >= 2 && path[1] == u':' &&
                             ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z'));
    return driveLetter || path.Find(u'\\') >= 0;
}

CString LastPathComponent(const CString& path) {
    // Scans back to the last separator; a path ending in one gives an empty text.
    int at = path.GetLength();
    while (at > 0 && path[at - 1] != u'\\' && path[at - 1] != u'/') --at;
    return path.Mid(at);
}

CString FindMovedSnapshotPath(const CString& stored, const CString& archiveFolder) {
    if (!IsWindowsFormPath(stored) || archiveFolder.IsEmpty()) return CString();
    const std::vector<CString> parts = Components(stored);
    const std::string root = archiveFolder.ToUtf8();
    // A page of a run (vigilet folder, run folder, file), else the run folder itself.
    for (const size_t count : {size_t{3}, size_t{2}}) {
        if (parts.size() < count) continue;
        CString joined = archiveFolder;
        if (joined[joined.GetLength() - 1] != u'/') joined += u"/";
        bool clean = true;
        // For "C:\x\Vig\Run1\p.html" with three components, this joins archive/Vig/Run1/p.html.
        for (size_t k = parts.size() - count; k < parts.size(); ++k) {
            clean = clean && IsCleanName(parts[k]);
            joined += parts[k];
            if (k + 1 < parts.size()) joined += u"/";
        }
        if (!clean) continue;
        const std::string path = joined.ToUtf8();
        // Three components must name a regular file and two a directory, so a stored run-folder
        // path is matched by its last two names.
        const bool found = count == 3 ? fs::IsRegularFile(path) : fs::IsDirectory(path);
        if (found && fs::IsInside(root, path)) return joined;
    }
    return CString();
}

}  // namespace mq
