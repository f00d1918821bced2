/*
 * Provides the plug-in object for the snapshot task: it describes its module and its one task type
 * to the host, builds the parameters of a new item, and runs an item by gathering earlier results
 * and handing them, with a copy of the settings, to CSnapshotWriter. Texts come from a resource
 * table registered with the shared string registry. Settings are loaded under an exclusive lock
 * and read under a shared lock for each run. Each run that finds its item appends one error-coded
 * record to the item's result list, which ReleaseItemData frees.
 */
#include "CorlixApp.h"

#include "Failure.h"
#include "ResStrings.h"

#include <exception>
#include <mutex>

namespace {

// The task parameters take their names, descriptions, default values and group names from these
// ids through ResText.
const ResStringEntry kStrings[] = {
    {22, u"Save Web page as snapshot also"},
    {23, u"Save Web page as snapshots also"},
    {144, u"Hidden name"},
    {145, u"Name of monitoring element"},
    {146, u"One or more task Id. For example, \"2, 3, 10\"."},
    {147, u"Task Id"},
    {148, u"Type a name of monitoring element."},
    {183, u"No"},
    {198, u"ResultArchivePath"},
    {421, u"Download to local disk"},
    {422, u"Download from web site always"},
    {541, u"Remove from page"},
    {555, u"Source"},
    {558, u"Other"},
    {566, u"System"},
    {2004, u"Web page snapshot tasks"},
    {2006, u"Create Web page snapshot"},
    {2007, u"This task can create the snapshots of Web page or Web page elements."},
    {2008, u"The source for current task. Using \"Task Id\" for search previous tasks."},
    {2009, u"Source type"},
    {2018, u"Description"},
    {2019, u"The description of a task. Use the \"...\" button for type a multiline description."},
};

// Registers the table during this unit's static initialisation.
const mq::CResStringRegistrar kRegistrar(kStrings);

// The function-local registration happens once, on the first call; each call then looks the id up
// through LoadResString.
CString ResText(unsigned id) {
    static const mq::CResStringRegistrar registered(kStrings);  // also before this unit's static initialisation ran
    return LoadResString(id);
}

// The item type FindGlobalItem looks for.
constexpr int kTaskTypeGlobal = 1;

// Why no snapshot was written (a failed write says which file and why).
constexpr const char16_t* kNoSettingsText = u"The settings are not loaded.";
constexpr const char16_t* kNotASnapshotText = u"The item is not a snapshot task with a source.";
constexpr const char16_t* kNoSourcesText = u"No earlier results were found to save.";
constexpr const char16_t* kStoppedText = u"The snapshot was stopped.";
constexpr const char16_t* kNoGlobalText = u"The vigilet has no Global parameters item with a Name and an Id.";
// Code with which SetError marks every record of this module.
constexpr int kOwnErrorCode = 1;

// ImagesModeFromText compares a picture-tags value with these three texts, case-blind; any other
// value gives WIM_KEEP.
CImageChoiceTexts ImageChoices() {
    CImageChoiceTexts texts;
    texts.m_strDownloadLocal = ResText(421);
    texts.m_strDownloadAlways = ResText(422);
    texts.m_strRemove = ResText(541);
    return texts;
}

// ---- Icons: 16 x 16, 32-bit colour ----

constexpr uint32_t kClear = 0x00000000u;

// The caller gets a heap CIconData as the HICON; pixels are row-major, so pixel (3, 2) lands at
// index 2 * 16 + 3 = 35.
HICON MakeIcon(uint32_t (*pixel)(int x, int y)) {
    auto* icon = new CIconData;
    icon->width = 16;
    icon->height = 16;
    icon->pixels.resize(256);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) icon->pixels[static_cast<size_t>(y * 16 + x)] = pixel(x, y);
    return icon;
}

// An archive box: a lid over a box with a label.
uint32_t ArchiveBoxPixel(int x, int y) {
    // Rows 2 to 4 across the width are the lid, outlined on row 2 and columns 0 and 15; rows 5 to
    // 15 in columns 1 to 14 are the box with its edge, and rows 7 to 9, columns 5 to 10, the
    // label; the rest is kClear.
    const bool edge = x == 1 || x == 14 || y == 15;
    if (y >= 2 && y <= 4 && x >= 0 && x <= 15) return (y == 2 || x == 0 || x == 15) ? 0xFF6B4A1Fu : 0xFFC99A5Bu;
    if (y >= 5 && y <= 15 && x >= 1 && x <= 14) {
        if (edge) return 0xFF6B4A1Fu;
        if (y >= 7 && y <= 9 && x >= 5 && x <= 10) return 0xFFF4E9D2u;
        return 0xFFB07D3Eu;
    }
    return kClear;
}

// A page with a camera lens on it.
uint32_t SnapshotPixel(int x, int y) {
    // The lens is tested first, by squared distance from (7, 8): (9, 8) gives 4 and the inner
    // colour, (10, 8) gives 9 and the ring.
    if (x < 2 || x > 12 || y > 14) return kClear;
    const int dx = x - 7, dy = y - 8;
    const int r2 = dx * dx + dy * dy;
    if (r2 <= 4) return 0xFF1F4E8Cu;
    if (r2 <= 9) return 0xFF3A3A3Au;
    if (x == 2 || x == 12 || y == 0 || y == 14) return 0xFF5A5A5Au;
    if (y >= 2 && y <= 3 && x >= 4 && x <= 10) return 0xFF9A9A9Au;
    return 0xFFFFFFFFu;
}

// Name and group name are resource ids read through ResText; the item is never disabled and both
// value bounds are -1.
CParamData MakeParam(int id, int type, unsigned nameId, const CString& description, const CString& value, int maxSize,
                     bool editable, bool hidden, bool beforeTask, bool beforeTemplate, bool focus, unsigned groupId) {
    CParamData p;
    p.m_nId = id;
    p.m_nType = type;
    p.m_strName = ResText(nameId);
    p.m_strDescription = description;
    p.m_strValue = value;
    p.m_nMaxSize = maxSize;
    p.m_bEditable = editable;
    p.m_bHidden = hidden;
    p.m_bDisabled = false;
    p.m_bOpenBeforeSaveAsTask = beforeTask;
    p.m_bOpenBeforeSaveAsTemplate = beforeTemplate;
    p.m_bSetFocus = focus;
    p.m_nMinValue = -1;
    p.m_nMaxValue = -1;
    p.m_strGroupName = ResText(groupId);
    return p;
}

// The Global parameters item: the item of type 1 with the lowest id at the top level.
const CTaskData* FindGlobalItem(CTaskDataMap& items) {
    // Every entry is read by index, so the result is the type-1 item with the lowest key in any
    // map order; null entries are skipped and null is returned when none matches.
    const CTaskData* global = nullptr;
    int globalId = 0;
    for (int i = 0; i < items.GetCount(); ++i) {
        const CTaskDataMap::Entry* entry = items.FindAt(i);
        if (entry && entry->second.m_nType == kTaskTypeGlobal && (!global || entry->first < globalId)) {
            global = &entry->second;
            globalId = entry->first;
        }
    }
    return global;
}

}  // namespace

void CCorlixApp::Initialize(CString settingsPath) {
    // An empty path leaves the settings unloaded, so every later run fails its first check.
    if (settingsPath.IsEmpty()) return;
    {
        // The lock is released at the end of this block because ReadSettings below takes the same
        // shared_mutex shared, which is undefined while this thread holds it exclusively.
        std::unique_lock lock(m_SettingsGuard);
        m_bSettingsLoaded = LoadSettings(settingsPath, CString());
        CPluginBase::Initialize(settingsPath);
    }
    CSnapshotSettings settings;
    // Temporary folders are removed only when the settings read back.
    if (ReadSettings(settings)) CSnapshotWriter::RemoveOrphanedTempFoldersOfArchive(settings.m_strArchiveRoot);
}

bool CCorlixApp::IsSettingsLoaded() const {
    std::shared_lock lock(m_SettingsGuard);
    return m_bSettingsLoaded;
}

// All values are read under one shared lock, so a run gets them from one load; false when nothing
// is loaded or resource 198, the key of the archive root, is empty.
bool CCorlixApp::ReadSettings(CSnapshotSettings& settings) const {
    std::shared_lock lock(m_SettingsGuard);
    if (!m_bSettingsLoaded) return false;
    const CString rootSetting = ResText(198);
    if (rootSetting.IsEmpty()) return false;
    settings.m_strArchiveRoot = GetValue(rootSetting);
    settings.m_bUseProxy = GetBool(u"ProxyEnable");
    settings.m_strProxyLogin = GetProtectedString(u"ProxyLogin");
    settings.m_strProxyPassword = GetProtectedString(u"ProxyPassword");
    return true;
}

void CCorlixApp::ReleaseItemData(CTaskData* item, bool /*deleteResults*/) {
    if (!item || !item->m_pResults) return;
    try {
        for (CTaskRunResultData* record : *item->m_pResults) delete record;
        delete item->m_pResults;
    } catch (...) {
        // Ends the release; the item lets go of the list either way.
        mq::ReportCaughtFailure("Corlix", "Releasing the snapshot records of an item");
    }
    // Reached after success and after a caught throw alike, so the item never keeps the pointer.
    item->m_pResults = nullptr;
}

int CCorlixApp::GetModuleCode() { return MODULE_CODE_SNAPSHOTS; }

CString CCorlixApp::GetVersion() { return CString(u"1.0.0.0"); }

bool CCorlixApp::IsValidModule() { return true; }

HICON CCorlixApp::GetModuleIcon() { return MakeIcon(ArchiveBoxPixel); }

CString CCorlixApp::GetModuleName() { return ResText(2004); }

int CCorlixApp::GetTaskTypeCount() { return 1; }

// Only type 10 is known, at index 0; any other type gives -1.
int CCorlixApp::FindTaskTypeIndex(int taskType) { return taskType == kTaskTypeSaveSnapshot ? 0 : -1; }

int CCorlixApp::GetTaskTypeAt(int index) { return index == 0 ? kTaskTypeSaveSnapshot : 0; }

HICON CCorlixApp::GetTaskTypeIcon(int index) { return index == 0 ? MakeIcon(SnapshotPixel) : nullptr; }

CString CCorlixApp::GetTaskTypeName(int index) { return index == 0 ? ResText(2006) : CString(); }

CString CCorlixApp::GetTaskTypeDescription(int index) { return index == 0 ? ResText(2007) : CString(); }

// Index 0 gives type 10; a negative index goes to GetTaskTypeAt and gets 0, as does any index
// above 0.
int CCorlixApp::GetTaskTypeId(int index) { return index <= 0 ? GetTaskTypeAt(index) : 0; }

CParamDataMap* CCorlixApp::BuildParameterList(int taskType) {
    // The caller owns the list, the empty one for other types too.
    auto* list = new CParamDataMap;
    if (taskType != kTaskTypeSaveSnapshot) return list;
    const CParamData params[] = {
        MakeParam(PARAM_ID_SOURCE_TYPE, PARAM_TYPE_LOGICALSOURCE, 2009, ResText(2008), ResText(569), 255, false, false,
                  true, true, true, 555),
        MakeParam(PARAM_ID_TASK_ID, PARAM_TYPE_TASKID, 147, ResText(146), CString(), 255, true, true, true, true, false,
                  555),
        MakeParam(PARAM_ID_MONITORING_ELEMENT, PARAM_TYPE_PAGEELEMENTNAME, 145, ResText(148), CString(), 255, true,
                  true, true, true, false, 555),
        MakeParam(PARAM_ID_SAVE_PAGE_AS_SNAPSHOT, PARAM_TYPE_LOGICAL2, 23, ResText(22), ResText(183), -1, false, true,
                  false, true, false, 555),
        MakeParam(PARAM_ID_DESCRIPTION, PARAM_TYPE_MULTILINESTRING, 2018, ResText(2019), CString(), 1024, false, false,
                  false, true, false, 558),
        MakeParam(PARAM_ID_NAME, PARAM_TYPE_STRING, 144, CString(), ResText(2006), 255, false, true, false, false,
                  false, 566),
    };
    // Positions run 1 to 6 in array order and serve as both the map key and m_nPosition, so the
    // source type comes first and the name last.
    int position = 1;
    for (const CParamData& p : params) {
        CParamData param = p;
        param.m_nPosition = position;
        list->emplace(position++, param);
    }
    return list;
}

CString CCorlixApp::MakeSnapshotFolderName(const CString& name, const CString& id, const SYSTEMTIME& time) {
    return CSnapshotWriter::MakeSnapshotFolderName(name, id, time);
}

bool CCorlixApp::CreateSnapshot(const CString& name, CSourceResultList results, const CString& id, CString& runFolder,
                                const std::atomic<bool>* stopFlag, CSnapshotReport* report) {
    CSnapshotSettings settings;
    // The settings are copied under the lock, so the write runs without holding it.
    if (!ReadSettings(settings)) {
        if (report) report->m_strError = kNoSettingsText;
        return false;
    }
    return CSnapshotWriter::CreateSnapshot(settings, ImageChoices(), name, results, id, runFolder, stopFlag, report);
}

bool CCorlixApp::ExecuteTaskItem(CTaskDataMap* items, int itemId, const std::atomic<bool>* stopFlag,
                                 bool* /*runChildren*/) {
    // A null flag, null map or empty map fails before any record is made.
    if (!IsSettingsLoaded() || !items || !stopFlag || items->GetCount() == 0) return false;

    CTaskRunResultData* record = nullptr;
    try {
        CTaskData* item = CSourceResolution::FindItemInMap(items, itemId);
        if (!item) return false;
        // The owner and a result list are set before the type is checked, so a refused item still
        // gets a list and a record.
        item->m_nOwnerModule = MODULE_CODE_SNAPSHOTS;
        if (!item->m_pResults) item->m_pResults = new CTaskRunResultList;
        record = new CTaskRunResultData;

        bool result = false;
        // Kept when the item is not type 10 or has no source-type parameter.
        CString why = kNotASnapshotText;
        const CParamData* sourceType = item->FindParam(PARAM_ID_SOURCE_TYPE);
        if (item->m_nType == kTaskTypeSaveSnapshot && sourceType) {
            CSourceResultList sources;
            const bool collected = CSourceResolution::CollectSourceResults(
                CSourceResolution::ParseSourceType(sourceType->m_strValue), items, itemId, sources, ResText(183));
            const CTaskData* global = FindGlobalItem(*items);
            const CParamData* id = global ? global->FindParam(PARAM_ID_VIGILET_ID) : nullptr;
            const CParamData* name = global ? global->FindParam(PARAM_ID_NAME) : nullptr;
            CSnapshotReport report;
            CString runFolder;
            // The first reason that applies wins: no sources, then stopped, then no global Name or
            // Id, then a failed write.
            if (!collected || sources.empty()) {
                why = kNoSourcesText;
            } else if (stopFlag->load()) {
                why = kStoppedText;
            } else if (!id || !name) {
                why = kNoGlobalText;
            } else if (CreateSnapshot(name->m_strValue, sources, id->m_strValue, runFolder, stopFlag, &report)) {
                // An image the site does not serve keeps its web address and is passed over, as
                // it always was; images left out by the run's bounds or not written are reported.
                if (report.ImagesLeftOut() > report.m_nNotDownloaded)
                    why = report.ImagesLeftOutText(CSnapshotLimits());
                else
                    why.Empty();
                record->SetTextResult(COleVariant(u"Successfully save task result."), true, CString(u"result.txt"),
                                      CString(), CString(), nullptr, CString(), why.IsEmpty(), false);
                // runFolder is the placed folder that CSnapshotWriter::CreateSnapshot set, ending
                // in "/".
                item->m_strResultText = runFolder;
                result = true;
            } else {
                // The writer's first kept reason, or the text for settings not loaded.
                why = report.m_strError;
            }
        }
        // Corlix's own record never counts and is never a source. Its error text, when there
        // is one, is the reason of a failure or of a snapshot that is not complete.
        record->SetError(kOwnErrorCode, why);
        // The list takes the record; ReleaseItemData deletes it.
        item->m_pResults->push_back(record);
        return result;
    } catch (...) {
        // A throw can only come before push_back completes, so the record is not in the list and
        // is deleted here.
        delete record;
        return false;
    }
}
