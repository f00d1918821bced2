// The writer of the snapshot archive: one run folder per "Save snapshot" item that ran.
//
// Layout under the archive root:
//   "<vigilet name> (<vigilet Id without braces>)/"         one folder per vigilet
//     "MM-DD-YYYY hh-mm-ss-ms/"                             one folder per saved run
//       "<vigilet name>.ql_info"                             the result description
//       per result: its page or text file, "<file>.original.html" or "<file>.original.txt",
//       "<file stem>.ql_tags" and "<file stem>.ql_changes"
//       "images/"                                            images of pages that keep local copies
//
// A run folder appears whole or not at all: it is built under a hidden temporary name with
// Corlix's own prefix in the vigilet folder, every file written with checked I/O and synced,
// the description last, and then renamed into place without replacing anything. A run that
// fails or is stopped removes its temporary folder and leaves nothing visible behind.
//
// While a run builds its temporary folder it holds an exclusive flock on a lock file inside
// it (opened close-on-exec, removed just before the folder is renamed into place). The folder is
// made under a name of its own with its lock file and only then takes the temporary name, so a
// temporary folder always has its lock file until the moment it is put in place. A temporary
// folder whose lock nobody holds, or one without a lock file from before the program started,
// belongs to a writer that was killed; the next run of that vigilet, and Corlix when it is
// loaded, remove it at once.
//
// Images: a page keeps at most kMaxImagesPerPage local images and a run at most
// kMaxImageBytesPerRun bytes of them; each image download has kImageTimeLimitSeconds and the
// images of a run share kImageTimeBudgetSeconds. An image that is not stored, for whatever
// reason, keeps its web address in the stored page, so that no page refers to a missing file;
// the run's report says how many were left out and why.
#pragma once

#include "ArchiveLayout.h"
#include "CString.h"
#include "Curl.h"
#include "DateTime.h"
#include "SourceResolution.h"
#include "TaskRunResultInfo.h"
#include "WebPageProcessor.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What the writer takes from the plug-in's settings copy, read under the plug-in's lock.
struct CSnapshotSettings {
    CString m_strArchiveRoot;  // ResultArchivePath
    bool m_bUseProxy = false;  // ProxyEnable
    CString m_strProxyLogin;
    CString m_strProxyPassword;
};

// Bounds of the images one run stores (see the top of this file).
struct CSnapshotLimits {
    static constexpr size_t kMaxImagesPerPage = 1000;
    static constexpr uint64_t kMaxImageBytesPerRun = 64u * 1024u * 1024u;
    static constexpr long kImageTimeBudgetSeconds = 300;

    size_t m_nMaxImagesPerPage = kMaxImagesPerPage;
    uint64_t m_nMaxImageBytesPerRun = kMaxImageBytesPerRun;
    long m_nImageTimeLimitSeconds = CCurl::kImageTimeLimitSeconds;  // each image
    long m_nImageTimeBudgetSeconds = kImageTimeBudgetSeconds;       // the images of a run together
};

// What a run tells besides its outcome.
struct CSnapshotReport {
    // Why the run failed; for a file, its path and the system's error text.
    CString m_strError;
    // Images of the run by outcome (each image address counted once).
    int m_nImagesStored = 0;
    int m_nOverPageLimit = 0;
    int m_nOverByteLimit = 0;
    int m_nOverTimeBudget = 0;
    int m_nNotDownloaded = 0;
    int m_nNotWritten = 0;
    CString m_strFirstDownloadFailure;  // "<address>: <reason>"
    CString m_strFirstWriteFailure;     // "<path>: <system's error text>"

    int ImagesLeftOut() const;
    // Says how many images were left out and why; empty when none was.
    CString ImagesLeftOutText(const CSnapshotLimits& limits) const;
};

// The texts of the image choice of a page-download item (parameter 40).
struct CImageChoiceTexts {
    CString m_strDownloadLocal;   // "Download to local disk": images mode 0
    CString m_strDownloadAlways;  // "Download from web site always": images mode 1
    CString m_strRemove;          // "Remove from page": images mode 2
};

// The records a run writes, read only.
using CSnapshotResults = std::vector<const CTaskRunResultData*>;

class CSnapshotWriter {
public:
    // Byte limits of the folder and file names (UTF-8): "<name> (<Id>)" fits a file-name
    // component with a GUID as Id; "<name>.ql_info" likewise.
    static constexpr size_t kMaxComponentBytes = 255;
    static constexpr size_t kMaxVigiletNameBytes = 216;
    static constexpr size_t kMaxInfoNameBytes = 247;
    // A temporary folder without a lock file this much older than now is left over from a run
    // that never finished (a run of another program killed while it put its folder in place).
    static constexpr long kStaleTempSeconds = 24 * 60 * 60;
    // Attempts at a free run-folder name before the run gives up.
    static constexpr int kMaxRenameAttempts = 1000;

    // "<name> (<Id>)": braces removed from both, one clean component, a leading "." turned
    // into "-", the name cut to kMaxVigiletNameBytes and the Id to what is left of 255 bytes.
    static CString MakeVigiletFolderName(const CString& name, const CString& id);
    // "MM-DD-YYYY hh-mm-ss-ms" of the local time.
    static CString MakeRunFolderName(const SYSTEMTIME& time);
    // "<vigilet folder>/<run folder>"; empty when the name or the Id is empty.
    static CString MakeSnapshotFolderName(const CString& name, const CString& id, const SYSTEMTIME& time);
    // "<name>.ql_info": the name as one clean component (braces stay) cut to kMaxInfoNameBytes.
    static CString MakeInfoFileName(const CString& name);

    // Writes one run folder of the selected results. True when the run folder is in place;
    // `runFolder` then holds its path ending with "/". False for no results, an empty Id or
    // name, an archive root that is empty or not absolute, a stop request before the folder is
    // in place, results that give no page or text file, and any failed write of a page, text,
    // tags, changes or description file; nothing visible is left behind then. `report`
    // (optional) receives why a run failed and what became of the images.
    static bool CreateSnapshot(const CSnapshotSettings& settings, const CImageChoiceTexts& imageChoices,
                               const CString& name, const CSourceResultList& results, const CString& id,
                               CString& runFolder, const std::atomic<bool>* stopFlag, CSnapshotReport* report = nullptr,
                               const CSnapshotLimits& limits = CSnapshotLimits());

    // Writes the page, downloaded-copy and text files of the snapshot's results into `runFolder`
    // (ending with "/") and the images of pages whose item keeps local copies. A result whose
    // producing item lacks "Web page (Url)" or "Name" gets no such files. False when a file
    // cannot be written, a result's file name is not a plain name of its own, or the stop flag
    // is set; `wroteFile` tells whether any page or text file was written.
    static bool SaveResultFiles(const CSnapshotResults& results, const CString& runFolder, CWebPageProcessor& processor,
                                const CImageChoiceTexts& imageChoices, const std::atomic<bool>* stopFlag,
                                bool& wroteFile, CSnapshotReport& report,
                                const CSnapshotLimits& limits = CSnapshotLimits());
    // Fills the header: time, Id, name, success and shown with their texts, the date text.
    static void SetInfo(CTaskRunResultInfo& info, const SYSTEMTIME& time, const CString& id, const CString& name,
                        bool success, bool shown);
    // Writes the tags and changes files of every result and then the description `infoPath`.
    // False when any of them cannot be written; `error` (optional) then says which and why.
    static bool WriteInfoFiles(const CString& infoPath, const CTaskRunResultInfo& info, const CSnapshotResults& results,
                               CString* error = nullptr);

    // Removes the temporary folders in the vigilet folder that no running writer owns: Corlix's
    // own names only, real folders only (links are never followed), either with a lock file
    // that nobody holds or, without one, last changed before this library was loaded or
    // untouched for kStaleTempSeconds. Nothing else.
    static void RemoveOrphanedTempFolders(const std::string& vigiletFolder);
    // The same for every vigilet folder of the archive root.
    static void RemoveOrphanedTempFoldersOfArchive(const CString& archiveRoot);

    // The documents, as written.
    static std::string BuildInfoXml(const CTaskRunResultInfo& info, const CSnapshotResults& results);
    static std::string BuildTagsXml(const CTaskRunResultData& result);
    static std::string BuildChangesXml(const CTaskRunResultData& result);

    // A result file name the writer accepts: one plain component that is none of the run
    // folder's own names.
    static bool IsAcceptedResultFileName(const CString& fileName);
    // Images mode of a parameter-40 value: 0, 1, 2 for the three choices (ignoring case), else 3.
    static int32_t ImagesModeFromText(const CString& value, const CImageChoiceTexts& imageChoices);
};
