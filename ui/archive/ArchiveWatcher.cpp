/*
 * Watches the archive folder with inotify and turns run folders that appear into store entries.
 * Watch opens a non-blocking descriptor, watches the root for vigilet folders coming and going,
 * and watches each vigilet folder for run folders moved in. ProcessEvents drains the waiting
 * events, appends runs through m_operations and returns the store indexes it added. After Watch,
 * an event overflow or the root coming back, a full rescan reloads the archive instead.
 * m_vigiletWatches maps watch descriptors to folder names, and m_rootWatch is -1 while the root is
 * not watched.
 */
#include "ArchiveWatcher.h"

#include "ArchiveFolders.h"
#include "ResultStore.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace {

// IN_ONLYDIR makes arming fail when the path is not a directory.
constexpr uint32_t kRootMask =
    IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// Only IN_MOVED_TO is asked for, so a run folder is noticed when it is moved in, not when it is
// created.
constexpr uint32_t kVigiletMask = IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;

using mq::archive::IsTempFolderName;
using mq::archive::ListRunHolders;

bool IsRealFolder(const std::string& path) { return mq::fs::Type(path, false) == mq::fs::EntryType::Directory; }

}  // namespace

CArchiveWatcher::~CArchiveWatcher() { Stop(); }

bool CArchiveWatcher::Watch(const CString& archiveFolder) {
    Stop();
    std::string root = CCommonFunctions::ToUtf8(archiveFolder);
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    if (root.empty()) return false;
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0) return false;
    m_strArchiveFolder = archiveFolder;
    m_root = root;
    // A missing root still returns true: ProcessEvents keeps trying ArmRoot. The pending rescan
    // loads the runs that already existed before the watches were set.
    if (ArmRoot()) {
        for (const std::string& name : ListRunHolders(m_root)) WatchVigiletFolder(name);
        m_bRescanPending = true;
    }
    return true;
}

void CArchiveWatcher::Stop() {
    if (m_fd >= 0) ::close(m_fd);  // closing drops every watch
    m_fd = -1;
    m_rootWatch = -1;
    m_bRescanPending = false;
    m_vigiletWatches.clear();
    m_root.clear();
    m_strArchiveFolder.Empty();
}

bool CArchiveWatcher::ArmRoot() {
    if (!mq::fs::IsDirectory(m_root)) return false;
    m_rootWatch = ::inotify_add_watch(m_fd, m_root.c_str(), kRootMask);
    return m_rootWatch >= 0;
}

void CArchiveWatcher::DropWatches() {
    for (const auto& [watch, name] : m_vigiletWatches) ::inotify_rm_watch(m_fd, watch);
    m_vigiletWatches.clear();
    if (m_rootWatch >= 0) ::inotify_rm_watch(m_fd, m_rootWatch);
    m_rootWatch = -1;
}

void CArchiveWatcher::WatchVigiletFolder(const std::string& name) {
    if (IsTempFolderName(name)) return;
    const std::string path = mq::fs::Join(m_root, name);
    if (!IsRealFolder(path)) return;
    const int watch = ::inotify_add_watch(m_fd, path.c_str(), kVigiletMask);
    if (watch >= 0) m_vigiletWatches[watch] = name;
}

void CArchiveWatcher::ForgetVigiletFolder(const std::string& name) {
    for (auto it = m_vigiletWatches.begin(); it != m_vigiletWatches.end(); ++it) {
        if (it->second != name) continue;
        ::inotify_rm_watch(m_fd, it->first);
        m_vigiletWatches.erase(it);
        return;
    }
}

void CArchiveWatcher::AddRun(const std::string& runFolder, CResultArchivePreviewVariants* store,
                             std::vector<int>& added) {
    int index = -1;
    // An index is reported only when AddRunInfoFile succeeds.
    if (m_operations.AddRunInfoFile(m_strArchiveFolder, CCommonFunctions::FromUtf8(runFolder), store, &index))
        added.push_back(index);
}

void CArchiveWatcher::ScanVigiletFolder(const std::string& name, CResultArchivePreviewVariants* store,
                                        std::vector<int>& added) {
    const std::string folder = mq::fs::Join(m_root, name);
    for (const std::string& run : ListRunHolders(folder)) AddRun(mq::fs::Join(folder, run), store, added);
}

void CArchiveWatcher::Rescan(CResultArchivePreviewVariants* store, std::vector<int>& added) {
    for (const std::string& name : ListRunHolders(m_root)) WatchVigiletFolder(name);
    if (!store) return;
    // The whole archive once more: the runs the store holds are passed over, the others appended.
    int before = 0;
    {
        std::lock_guard lock(store->GetLock());
        // The old snapshot count is read under the lock, and LoadArchive runs after the lock is
        // released.
        before = static_cast<int>(store->m_Snapshots.size());
    }
    m_operations.LoadArchive(m_strArchiveFolder, store);
    std::lock_guard lock(store->GetLock());
    // Appended runs sit past the old count, e.g. 10 before and 13 after reports 10, 11 and 12.
    for (int i = before; i < static_cast<int>(store->m_Snapshots.size()); ++i) added.push_back(i);
}

std::vector<int> CArchiveWatcher::ProcessEvents(CResultArchivePreviewVariants* store) {
    std::vector<int> added;
    if (m_fd < 0) return added;

    bool rescan = m_bRescanPending;
    m_bRescanPending = false;
    if (m_rootWatch < 0 && ArmRoot()) rescan = true;  // the archive folder is back, or there at last

    // The alignment lets the records be read in place as inotify_event.
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
        if (length < 0 && errno == EINTR) continue;
        if (length <= 0) break;  // EAGAIN: nothing more waits
        // A record is its header plus len name bytes; the condition stops before a header that
        // would not fit.
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            // The name is null-terminated inside its len bytes.
            const std::string name = event->len ? std::string(event->name) : std::string();
            const bool folder = (event->mask & IN_ISDIR) != 0;

            if (event->mask & IN_Q_OVERFLOW) {
                rescan = true;
            } else if (event->wd == m_rootWatch) {
                // IN_IGNORED also arrives once the kernel has dropped the root watch.
                if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) {
                    // The archive folder went away: watch it again once it is back.
                    DropWatches();
                } else if (folder && (event->mask & (IN_CREATE | IN_MOVED_TO)) && !IsTempFolderName(name)) {
                    WatchVigiletFolder(name);
                    // Scanning picks up runs moved in before this folder's watch was set.
                    ScanVigiletFolder(name, store, added);
                } else if (folder && (event->mask & (IN_MOVED_FROM | IN_DELETE))) {
                    ForgetVigiletFolder(name);
                }
            } else if (const auto it = m_vigiletWatches.find(event->wd); it != m_vigiletWatches.end()) {
                if (event->mask & IN_IGNORED) {
                    // The kernel has dropped this watch, so its map entry is stale.
                    m_vigiletWatches.erase(it);
                } else if (folder && (event->mask & IN_MOVED_TO) && !IsTempFolderName(name)) {
                    AddRun(mq::fs::Join(mq::fs::Join(m_root, it->second), name), store, added);
                }
            }
        }
    }

    // The root may have gone and come back within this batch of events.
    if (m_rootWatch < 0 && ArmRoot()) rescan = true;
    // A rescan waits while the root is missing and stays owed through the root-back check.
    if (rescan && m_rootWatch >= 0) Rescan(store, added);
    return added;
}
