// Watches the snapshot archive for runs that appear while the program runs, in place of the
// shell's change notifications: inotify on the archive folder and on every vigilet folder in
// it. A run folder moved into a vigilet folder (a writer builds runs under a temporary name
// and renames them into place) is read into the result store; a vigilet folder that is
// created or moved in gets its own watch and is scanned at once, so a run that arrived before
// the watch is not missed. A lost event queue or a lost watch of the archive folder leads to a
// rescan. Runs the store already holds are not filed again.
//
// Not thread-safe: one thread (the one that runs the scheduling pass) owns the watcher and
// calls ProcessEvents; the descriptor never blocks.
#pragma once

#include "CString.h"
#include "PluginBase.h"

#include <map>
#include <string>
#include <vector>

class CResultArchivePreviewVariants;

class CArchiveWatcher {
public:
    CArchiveWatcher() = default;
    ~CArchiveWatcher();
    CArchiveWatcher(const CArchiveWatcher&) = delete;
    CArchiveWatcher& operator=(const CArchiveWatcher&) = delete;

    // Watches `archiveFolder` and the vigilet folders in it, giving up the watches of an
    // earlier folder (call it again when the archive folder setting changes). False when
    // inotify cannot be set up or the folder is empty; a folder that does not exist yet is
    // watched as soon as ProcessEvents finds it. Nothing is read into a store here: the next
    // ProcessEvents rescans the folder, so that a run that arrived before the watches were
    // set up (after the archive was read) is not missed.
    bool Watch(const CString& archiveFolder);
    // Says that the whole folder is read into the store after Watch: every run is then either
    // read or reported by the watches, and the next ProcessEvents need not go over it again.
    void ReadFollows() { m_bRescanPending = false; }
    // Gives up every watch.
    void Stop();

    // The inotify descriptor (non-blocking, close-on-exec), readable when events wait; -1
    // before Watch.
    int GetDescriptor() const { return m_fd; }
    const CString& GetArchiveFolder() const { return m_strArchiveFolder; }

    // Handles every waiting event without blocking and reads new runs into the store. The
    // result holds the run indexes of the runs added, in the order added (for the archive tree).
    std::vector<int> ProcessEvents(CResultArchivePreviewVariants* store);

private:
    bool ArmRoot();
    void DropWatches();
    void WatchVigiletFolder(const std::string& name);
    void ForgetVigiletFolder(const std::string& name);
    void ScanVigiletFolder(const std::string& name, CResultArchivePreviewVariants* store, std::vector<int>& added);
    void Rescan(CResultArchivePreviewVariants* store, std::vector<int>& added);
    void AddRun(const std::string& runFolder, CResultArchivePreviewVariants* store, std::vector<int>& added);

    int m_fd = -1;
    int m_rootWatch = -1;           // -1 while the archive folder is not watched
    bool m_bRescanPending = false;  // the folder has been watched since the last scan
    CString m_strArchiveFolder;
    std::string m_root;                           // without a trailing "/"
    std::map<int, std::string> m_vigiletWatches;  // watch -> vigilet folder name
    CResultArchiveOperations m_operations;
};
