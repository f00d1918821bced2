// Corlix, the result-archive plug-in (module code 4): its one task type, "Save snapshot" (10),
// stores the results that earlier items of a run selected as one run folder of the snapshot
// archive. The presence of this module also switches the program's own archive reading on
// (CResultArchiveOperations, which the program defines and calls on this object's part).
#pragma once

#include "CString.h"
#include "DateTime.h"
#include "PluginBase.h"
#include "SnapshotWriter.h"
#include "SourceResolution.h"
#include "XMLAppSettings.h"

#include <atomic>
#include <shared_mutex>

class CCorlixApp : public CPluginBase, public CXMLAppSettings, public CResultArchiveOperations {
public:
    static constexpr int kTaskTypeSaveSnapshot = 10;

    CCorlixApp() = default;
    ~CCorlixApp() = default;
    CCorlixApp(const CCorlixApp&) = delete;
    CCorlixApp& operator=(const CCorlixApp&) = delete;

    // Loads the settings copy from a non-empty path; "settings loaded" follows the outcome.
    // Runs on the user-interface thread while runs may read the copy: it holds the settings
    // lock exclusively, a run holds it shared for each read. Once loaded, the archive's
    // temporary folders of writers that were killed are removed.
    void Initialize(CString settingsPath) override;
    // Destroys every record of the item's results and the list itself, whatever `deleteResults` says.
    void ReleaseItemData(CTaskData* item, bool deleteResults) override;
    int GetModuleCode() override;
    CString GetVersion() override;
    bool IsValidModule() override;
    HICON GetModuleIcon() override;
    CString GetModuleName() override;
    int GetTaskTypeCount() override;
    int FindTaskTypeIndex(int taskType) override;
    int GetTaskTypeAt(int index) override;
    HICON GetTaskTypeIcon(int index) override;
    CString GetTaskTypeName(int index) override;
    CString GetTaskTypeDescription(int index) override;
    int GetTaskTypeId(int index) override;
    // The six parameters of a new "Save snapshot" item; an empty list for any other type.
    CParamDataMap* BuildParameterList(int taskType) override;
    // The snapshot task. True when the run folder was written; the item then carries the run
    // folder (ending with "/") as its result text. Every run that gets past the first checks
    // attaches one record of Corlix's own, finished as an error record so that it never counts.
    // Its error text says why a snapshot failed, or, for a snapshot written without some of
    // its images, how many were left out and why (the run then ends with a warning).
    bool ExecuteTaskItem(CTaskDataMap* items, int itemId, const std::atomic<bool>* stopFlag,
                         bool* runChildren) override;

    // Writes one run folder (see CSnapshotWriter::CreateSnapshot) with the archive root and
    // proxy settings of the settings copy.
    bool CreateSnapshot(const CString& name, CSourceResultList results, const CString& id, CString& runFolder,
                        const std::atomic<bool>* stopFlag, CSnapshotReport* report = nullptr);
    // "<vigilet folder>/<run folder>"; empty when the name or the Id is empty.
    static CString MakeSnapshotFolderName(const CString& name, const CString& id, const SYSTEMTIME& time);

    bool IsSettingsLoaded() const;

private:
    // A copy of what a run reads of the settings; false when no settings are loaded.
    bool ReadSettings(CSnapshotSettings& settings) const;

    mutable std::shared_mutex m_SettingsGuard;  // the settings copy and the flag below
    bool m_bSettingsLoaded = false;
};
