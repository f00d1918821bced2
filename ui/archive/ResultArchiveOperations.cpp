// The program's reading of the snapshot archive into the result store. Reading never changes
// anything under the archive folder: folders that hold no usable run are skipped and left as
// they are, and the temporary folders of runs still being written are passed over.
#include "ArchiveFolders.h"
#include "PluginBase.h"
#include "ResultStore.h"

#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

using KnownFolders = std::unordered_set<std::string>;

std::string Utf8(const CString& text) { return CCommonFunctions::ToUtf8(text); }

// A folder path without trailing separators, the form runs are filed and compared under.
std::string NormalizeFolder(const CString& folder) {
    std::string path = Utf8(folder);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

using mq::archive::IsTempFolderName;
using mq::archive::ListRunHolders;

KnownFolders HeldFolders(const CResultArchivePreviewVariants& store) {
    std::lock_guard lock(store.GetLock());
    KnownFolders known;
    known.reserve(store.m_Snapshots.size());
    for (const CTaskRunResult& run : store.m_Snapshots) known.insert(NormalizeFolder(run.m_Info.m_strFolder));
    return known;
}

bool StoreHolds(const CResultArchivePreviewVariants& store, const std::string& folder) {
    for (const CTaskRunResult& run : store.m_Snapshots)
        if (NormalizeFolder(run.m_Info.m_strFolder) == folder) return true;
    return false;
}

// Reads one run folder (normalized) and adds it to the store unless the store holds it
// already; `known`, when given, stands for the store's folders and is kept up to date.
int LoadRun(const std::string& folder, CResultArchivePreviewVariants& store, const SYSTEMTIME& now, KnownFolders* known) {
    if (IsTempFolderName(mq::fs::BaseName(folder)) || mq::fs::Type(folder, false) != mq::fs::EntryType::Directory)
        return -1;
    bool held = false;
    if (known) {
        held = known->count(folder) != 0;
    } else {
        std::lock_guard lock(store.GetLock());
        held = StoreHolds(store, folder);
    }
    if (held) return -1;

    CTaskRunResult run;
    const CString path = CCommonFunctions::FromUtf8(folder);
    if (!run.m_Info.LoadInfoFile(path, run.m_Results) || run.m_Results.empty()) return -1;
    run.m_Info.m_strFolder = path;

    std::lock_guard lock(store.GetLock());
    if (!known && StoreHolds(store, folder)) return -1;
    const int index = store.AddRun(run, now);
    if (index >= 0 && known) known->insert(folder);
    return index;
}

}  // namespace

bool CResultArchiveOperations::LoadArchive(CString archiveFolder, CResultArchivePreviewVariants* store,
                                           const SplashTextCallback& splashText) {
    if (!store || archiveFolder.IsEmpty()) return false;
    const std::string root = NormalizeFolder(archiveFolder);
    if (!mq::fs::IsDirectory(root)) return false;

    const SYSTEMTIME now = mq::clock::Now();
    KnownFolders known = HeldFolders(*store);
    for (const std::string& vigilet : ListRunHolders(root)) {
        const std::string vigiletFolder = mq::fs::Join(root, vigilet);
        for (const std::string& run : ListRunHolders(vigiletFolder)) {
            if (splashText) splashText(CCommonFunctions::FromUtf8("/" + vigilet + "/" + run));
            LoadRun(mq::fs::Join(vigiletFolder, run), *store, now, &known);
        }
    }
    return true;
}

int CResultArchiveOperations::LoadRunInfo(CString runFolder, CResultArchivePreviewVariants* store) {
    if (!store || runFolder.IsEmpty()) return -1;
    return LoadRun(NormalizeFolder(runFolder), *store, mq::clock::Now(), nullptr);
}

bool CResultArchiveOperations::AddRunInfoFile(CString archiveFolder, CString runFolder,
                                              CResultArchivePreviewVariants* store, int* runIndex) {
    if (!store || archiveFolder.IsEmpty() || runFolder.IsEmpty()) return false;
    const int index = LoadRunInfo(runFolder, store);
    if (runIndex) *runIndex = index;
    return index != -1;
}
