/*
 * Implements the plug-in object for a single task type that downloads a web page. It describes the
 * module and that type to the host: names, generated icons and a parameter list. It also runs task
 * items. A run downloads the item's address and checks that the body is a page. It then lets a
 * host sink take the page, or else attaches a processed page result plus one result per configured
 * page element. Initialize loads the settings under an exclusive lock, and runs copy them under a
 * shared lock into a RunSettings snapshot. Results are heap objects held by item->m_pResults and
 * freed by ReleaseItemData.
 */
#include "TervaneApp.h"

#include "DownloadItem.h"
#include "DownloadedPageSink.h"
#include "Failure.h"
#include "MessageText.h"
#include "MonitoringItem.h"
#include "ResStrings.h"
#include "TaskRunResult.h"
#include "TaskTypes.h"
#include "Version.h"
#include "WebPageProcessor.h"

#include <cstdlib>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <mutex>

namespace {

using namespace tervane;

// AddParam takes a parameter's description from the resource id that follows its name id, so each
// name entry's next id must be its description.
const ResStringEntry kStrings[] = {
    {IDS_DONT_USE_PAGE_ELEMENTS, u"Don't use page elements"},
    {IDS_USE_PAGE_ELEMENTS, u"Use page elements for this page"},
    {IDS_USE_PAGE_ELEMENTS_DESC, u"Use or not page elements for this page."},
    {IDS_PAGE_ELEMENTS, u"Page elements"},
    {IDS_PAGE_ELEMENTS_DESC, u"Click the \"...\" button for create or change page elements."},
    {IDS_NO_MONITORING_ITEMS, u"Don't have monitoring items. Click \"...\" for adding items."},
    {IDS_NAME, u"Name"},
    {IDS_NAME_DESC, u"The name of web page."},
    {IDS_PAGE_DESCRIPTION, u"Page description"},
    {IDS_PAGE_DESCRIPTION_DESC,
     u"The site (web page) description. Use the \"...\" button for type a multiline description."},
    {IDS_DOWNLOAD_TO_LOCAL_DISK, u"Download to local disk"},
    {IDS_DOWNLOAD_FROM_WEB_SITE, u"Download from web site always"},
    {IDS_REMOVE_FROM_PAGE, u"Remove from page"},
    {IDS_GROUP_MAIN, u"Main"},
    {IDS_GROUP_PAGE_ELEMENTS, u"Page elements"},
    {IDS_GROUP_PAGE_OPERATIONS, u"Page operations"},
    {IDS_MODULE_NAME, u"Web tasks"},
    {IDS_TASK_TYPE_NAME, u"Download web page"},
    {IDS_TASK_TYPE_DESC, u"The task can download Web page from the address specified by you."},
    {IDS_URL, u"Web page (Url)"},
    {IDS_URL_DESC,
     u"The url of web page which will be loaded by a task. Click the \"...\" button for web page opening on external "
     u"browser."},
    {IDS_SITE_BASE_URL, u"Site base url"},
    {IDS_SITE_BASE_URL_DESC,
     u"The base url of web site. Click the \"...\" button for web page opening on external browser."},
    {IDS_CHANGE_PICTURE_TAGS, u"Change picture tags"},
    {IDS_CHANGE_PICTURE_TAGS_DESC, u"Change or not the path of pictures (for <img> tags)."},
    {IDS_CHANGE_STYLES, u"Change styles"},
    {IDS_CHANGE_STYLES_DESC, u"Change or not the path of css files."},
    {IDS_REMOVE_FLASH, u"Remove flash"},
    {IDS_REMOVE_FLASH_DESC, u"Remove or not flash and other media from web page."},
    {IDS_REMOVE_SCRIPTS, u"Remove scripts"},
    {IDS_REMOVE_SCRIPTS_DESC, u"Remove or not scripts from web page."},
    {IDS_IGNORE_SCRIPTS, u"Ignore these scripts"},
    {IDS_IGNORE_SCRIPTS_DESC, u"Don't remove the scripts from list."},
};

// Why a run failed, when libcurl gives no code: the code of these Error results.
constexpr int32_t kRunErrorCode = -1;
// Texts of Error results; kEmptyPage and kPassFailed each take one %s.
constexpr const char16_t* kSettingsNotLoaded = u"The program settings could not be read.";
constexpr const char16_t* kNoAddress = u"The web page address (Url) is empty.";
constexpr const char16_t* kNoName = u"The web page has no name.";
constexpr const char16_t* kEmptyPage = u"The web page %s is empty.";
constexpr const char16_t* kPassFailed = u"The web page could not be processed: %s";
constexpr const char16_t* kStopped = u"The vigilet was stopped.";
constexpr const char16_t* kUnexpected = u"The web page could not be downloaded because of an unexpected error.";

constexpr const char16_t* kGeneratorName = u"My Quorrel";
constexpr const char16_t* kGeneratorVersion = u"1.0";
constexpr const char16_t* kImagesFolder = u"images";
// An element is processed as its own UTF-8 document. Its head holds the page's first link tag and
// its body the element's markup.
constexpr const char16_t* kElementPage =
    u"<html><head><meta http-equiv=\"content-type\" content=\"text/html; "
    u"charset=utf-8\">%s</head><body>%s</body></html>";

// ---- Icons ----

constexpr int kIconSize = 64;

// The module icon (a globe) or the task type icon (a page with a downward arrow).
HICON MakeIcon(bool taskType) {
    // Each call allocates a new CIconData and hands it to the caller as the icon.
    auto* icon = new CIconData;
    icon->width = icon->height = kIconSize;
    // Every pixel starts as 0, fully transparent in ARGB, and only the drawn shapes are set.
    icon->pixels.assign(kIconSize * kIconSize, 0u);
    const auto put = [&](int x, int y, uint32_t argb) { icon->pixels[static_cast<size_t>(y * kIconSize + x)] = argb; };
    for (int y = 0; y < kIconSize; ++y)
        for (int x = 0; x < kIconSize; ++x) {
            if (!taskType) {
                // Doubled offsets put the centre between pixels 31 and 32. Each offset runs from
                // -63 to 63 in odd steps, so no pixel sits at the exact centre.
                const int dx = 2 * x + 1 - kIconSize, dy = 2 * y + 1 - kIconSize;  // doubled offsets from the centre
                // outer is 58 squared in doubled units: a disc of radius 29 pixels, with 3 pixels
                // left clear at each edge.
                const int r2 = dx * dx + dy * dy, outer = (kIconSize - 6) * (kIconSize - 6);
                if (r2 > outer) continue;
                // Draws lines for a rim band, a horizontal and a vertical band near the centre,
                // and an ellipse. At dy 0 the ellipse has a doubled half-width of 29, half the
                // disc's.
                const bool line = r2 > outer - 4 * kIconSize || std::abs(dy) < 3 || std::abs(dx) < 3 ||
                                  std::abs(dx * dx * 4 + dy * dy - outer) < 6 * kIconSize;
                put(x, y, line ? 0xFFDCEBFAu : 0xFF2F6FBFu);
            } else {
                // The page covers x 10..53 and y 4..59 with a 2-pixel border. The shaft is 8
                // pixels wide over rows 16..35. The head is a triangle over rows 36..49 whose
                // doubled half-width 2*(50-y) narrows from 28 to 2. The arrow is painted over the
                // border, and the border over the page.
                const bool page = x >= 10 && x < 54 && y >= 4 && y < 60;
                const bool border = page && (x < 12 || x >= 52 || y < 6 || y >= 58);
                const bool shaft = x >= 28 && x < 36 && y >= 16 && y < 36;
                const bool head = y >= 36 && y < 50 && std::abs(2 * x + 1 - kIconSize) < 2 * (50 - y);
                if (shaft || head)
                    put(x, y, 0xFF2E9E3Eu);
                else if (border)
                    put(x, y, 0xFF7A7A7Au);
                else if (page)
                    put(x, y, 0xFFFFFFFFu);
            }
        }
    return icon;
}

// ---- Run helpers ----

CString ParamValue(const CTaskData& item, int32_t id) {
    // An absent parameter gives an empty value.
    const CParamData* param = item.FindParam(id);
    return param ? param->m_strValue : CString();
}

// The list is created on first use. Reserving before the release means push_back needs no
// allocation once the pointer has left the unique_ptr. If reserve throws, the unique_ptr still
// owns the result.
void Attach(CTaskData& item, std::unique_ptr<CTaskRunResultData> result) {
    if (!item.m_pResults) item.m_pResults = new CTaskRunResultList;
    CTaskRunResultList& results = *item.m_pResults;
    if (results.size() == results.capacity()) results.reserve(results.size() < 8 ? 8 : 2 * results.size());
    results.push_back(result.release());
}

// Attaches an Error result; never throws.
void AttachError(CTaskData& item, int32_t code, const CString& text) {
    try {
        auto result = std::make_unique<CTaskRunResultData>();
        result->SetError(code, text);
        Attach(item, std::move(result));
    } catch (...) {
        mq::ReportCaughtFailure("Tervane", "Attaching an error result to an item");
    }
}

// Compared with the loaded resource text ignoring case, so the stored choice must match that text.
bool IsRemoveChoice(const CString& value) { return value.CompareNoCase(Text(IDS_REMOVE_FROM_PAGE)) == 0; }

// The head's first link tag: from "<link" up to and including the next ">".
CString FirstLinkTag(const CString& head) {
    // For a head "<meta a><link rel=x><title>" this gives "<link rel=x>". Without "<link", or
    // without a ">" after it, the result is empty.
    const int start = head.Find(u"<link");
    const int end = start < 0 ? -1 : head.Find(u'>', start);
    return end < 0 ? CString() : head.Mid(start, end - start + 1);
}

// Positions count from 1 in call order and are also the map key. A value id of 0 leaves the
// default empty. Each listed flag member is set to true.
void AddParam(CParamDataMap& list, int32_t id, int32_t type, unsigned name, unsigned value, int32_t maxSize,
              unsigned group, std::initializer_list<bool CParamData::*> flags) {
    CParamData param;
    param.m_nPosition = static_cast<int32_t>(list.size()) + 1;
    param.m_nId = id;
    param.m_nType = type;
    param.m_strName = Text(name);
    param.m_strDescription = Text(name + 1);  // each description follows its name in the table
    if (value) param.m_strValue = Text(value);
    param.m_nMaxSize = maxSize;
    param.m_strGroupName = Text(group);
    for (bool CParamData::*flag : flags) param.*flag = true;
    list.emplace(param.m_nPosition, param);
}

}  // namespace

namespace tervane {

CString Text(unsigned id) {
    // A function-local static, so the table is registered once, on the first call.
    static const mq::CResStringRegistrar registered(kStrings);
    return LoadResString(id);
}

}  // namespace tervane

CTervaneApp::CTervaneApp() = default;
CTervaneApp::~CTervaneApp() = default;

void CTervaneApp::Initialize(CString settingsPath) {
    // An empty path changes nothing.
    if (settingsPath.IsEmpty()) return;
    // The exclusive lock covers loading and the base initialisation, so a run never reads settings
    // that are half loaded.
    std::unique_lock lock(m_ReloadLock);
    m_bSettingsLoaded = LoadSettings(settingsPath, CString(mq::kVersionText16));
    CPluginBase::Initialize(settingsPath);
}

bool CTervaneApp::IsSettingsLoaded() const {
    std::shared_lock lock(m_ReloadLock);
    return m_bSettingsLoaded;
}

CTervaneApp::RunSettings CTervaneApp::ReadRunSettings() const {
    // A copy is taken under the shared lock, so the download itself runs without holding it.
    std::shared_lock lock(m_ReloadLock);
    RunSettings settings;
    settings.loaded = m_bSettingsLoaded;
    if (settings.loaded) {
        settings.useProxy = GetBool(u"ProxyEnable");
        settings.proxyLogin = GetProtectedString(u"ProxyLogin");
        settings.proxyPassword = GetProtectedString(u"ProxyPassword");
        settings.shortTextMax = GetInt(u"ResultArchiveShortTextMax");
    }
    return settings;
}

void CTervaneApp::ReleaseItemData(CTaskData* item, bool /*deleteResults*/) {
    if (!item || !item->m_pResults) return;
    try {
        // Each result's tags are cleared before it is deleted, then the list itself is deleted.
        // The pointer is reset to null even after a caught failure.
        for (CTaskRunResultData* result : *item->m_pResults) {
            if (!result) continue;
            result->m_Tags.clear();
            delete result;
        }
        delete item->m_pResults;
    } catch (...) {
        mq::ReportCaughtFailure("Tervane", "Releasing the results of a download item");
    }
    item->m_pResults = nullptr;
}

int CTervaneApp::GetModuleCode() { return MODULE_CODE_WEB_PAGES; }
CString CTervaneApp::GetVersion() { return u"1.0.0.0"; }
bool CTervaneApp::IsValidModule() { return true; }
HICON CTervaneApp::GetModuleIcon() { return MakeIcon(false); }
CString CTervaneApp::GetModuleName() { return Text(IDS_MODULE_NAME); }
bool CTervaneApp::QueryFlag(int /*flag*/) { return false; }
int CTervaneApp::GetTaskTypeCount() { return 1; }
int CTervaneApp::FindTaskTypeIndex(int taskType) { return taskType == kDownloadTaskType ? 0 : -1; }
int CTervaneApp::GetTaskTypeAt(int index) { return index == 0 ? kDownloadTaskType : 0; }
HICON CTervaneApp::GetTaskTypeIcon(int index) { return index == 0 ? MakeIcon(true) : nullptr; }
CString CTervaneApp::GetTaskTypeName(int index) { return index == 0 ? Text(IDS_TASK_TYPE_NAME) : CString(); }
CString CTervaneApp::GetTaskTypeDescription(int index) { return index == 0 ? Text(IDS_TASK_TYPE_DESC) : CString(); }
// Index 0 gives the download type; any other index gives 0.
int CTervaneApp::GetTaskTypeId(int index) { return index > 0 ? 0 : GetTaskTypeAt(index); }
bool CTervaneApp::HasExtensions() { return true; }

CParamDataMap* CTervaneApp::BuildParameterList(int taskType) {
    // The caller receives the new map; an unknown task type gets an empty one.
    auto* list = new CParamDataMap;
    if (taskType != kDownloadTaskType) return list;
    using P = CParamData;
    AddParam(*list, PARAM_ID_URL, PARAM_TYPE_WEBURL, IDS_URL, 0, 1024, IDS_GROUP_MAIN,
             {&P::m_bEditable, &P::m_bOpenBeforeSaveAsTask, &P::m_bOpenBeforeSaveAsTemplate, &P::m_bSetFocus});
    AddParam(*list, PARAM_ID_SITE_BASE_URL, PARAM_TYPE_WEBURL, IDS_SITE_BASE_URL, 0, 1024, IDS_GROUP_MAIN,
             {&P::m_bEditable, &P::m_bOpenBeforeSaveAsTask});
    AddParam(*list, PARAM_ID_NAME, PARAM_TYPE_STRING, IDS_NAME, IDS_TASK_TYPE_NAME, 255, IDS_GROUP_MAIN,
             {&P::m_bEditable, &P::m_bOpenBeforeSaveAsTask, &P::m_bOpenBeforeSaveAsTemplate});
    AddParam(*list, PARAM_ID_DESCRIPTION, PARAM_TYPE_MULTILINESTRING, IDS_PAGE_DESCRIPTION, 0, 1024, IDS_GROUP_MAIN,
             {});
    AddParam(*list, PARAM_ID_USE_PAGE_ELEMENTS, PARAM_TYPE_PAGEELEMENTCOMBO, IDS_USE_PAGE_ELEMENTS,
             IDS_DONT_USE_PAGE_ELEMENTS, 255, IDS_GROUP_PAGE_ELEMENTS,
             {&P::m_bOpenBeforeSaveAsTask, &P::m_bOpenBeforeSaveAsTemplate});
    AddParam(*list, PARAM_ID_PAGE_ELEMENTS, PARAM_TYPE_PAGEELEMENTSOURCE, IDS_PAGE_ELEMENTS, IDS_NO_MONITORING_ITEMS,
             -1, IDS_GROUP_PAGE_ELEMENTS,
             {&P::m_bHidden, &P::m_bOpenBeforeSaveAsTask, &P::m_bOpenBeforeSaveAsTemplate});
    AddParam(*list, PARAM_ID_CHANGE_PICTURE_TAGS, PARAM_TYPE_DOWNLREMOVECOMBO, IDS_CHANGE_PICTURE_TAGS,
             IDS_DOWNLOAD_TO_LOCAL_DISK, 1024, IDS_GROUP_PAGE_OPERATIONS, {});
    AddParam(*list, PARAM_ID_CHANGE_STYLES, PARAM_TYPE_DOWNLREMOVECOMBO, IDS_CHANGE_STYLES, IDS_DOWNLOAD_FROM_WEB_SITE,
             1024, IDS_GROUP_PAGE_OPERATIONS, {&P::m_bDisabled});
    AddParam(*list, PARAM_ID_REMOVE_FLASH, PARAM_TYPE_REMOVECOMBO, IDS_REMOVE_FLASH, IDS_REMOVE_FROM_PAGE, 1024,
             IDS_GROUP_PAGE_OPERATIONS, {});
    AddParam(*list, PARAM_ID_REMOVE_SCRIPTS, PARAM_TYPE_REMOVECOMBO, IDS_REMOVE_SCRIPTS, IDS_REMOVE_FROM_PAGE, 1024,
             IDS_GROUP_PAGE_OPERATIONS, {});
    AddParam(*list, PARAM_ID_IGNORE_SCRIPTS, PARAM_TYPE_STRING, IDS_IGNORE_SCRIPTS, 0, 255, IDS_GROUP_PAGE_OPERATIONS,
             {&P::m_bEditable, &P::m_bHidden, &P::m_bDisabled});
    return list;
}

bool CTervaneApp::ExecuteTaskItem(CTaskDataMap* items, int itemId, const std::atomic<bool>* stopFlag,
                                  bool* /*runChildren*/) {
    if (!items) return false;
    // At the top level of the map, else among the children of its items.
    CTaskData* item = mq::FindItemInMap(itemId, *items);
    if (!item) return false;
    try {
        item->m_nOwnerModule = MODULE_CODE_WEB_PAGES;
        // The result list exists before the type check, so an item of another type ends with an
        // empty list and true.
        if (!item->m_pResults) item->m_pResults = new CTaskRunResultList;
        if (item->m_nType != kDownloadTaskType) return true;
        return RunDownload(*items, *item, stopFlag);
    } catch (...) {
        // Any exception during the run becomes an Error result on the item, and the run returns
        // false.
        AttachError(*item, kRunErrorCode, kUnexpected);
        return false;
    }
}

bool CTervaneApp::RunDownload(CTaskDataMap& items, CTaskData& item, const std::atomic<bool>* stopFlag) {
    const RunSettings settings = ReadRunSettings();
    if (!settings.loaded) {
        AttachError(item, kRunErrorCode, kSettingsNotLoaded);
        return false;
    }
    const CString url = ParamValue(item, PARAM_ID_URL);
    const CString name = ParamValue(item, PARAM_ID_NAME);
    const CString siteBaseUrl = ParamValue(item, PARAM_ID_SITE_BASE_URL);
    // The address is checked first, so an item missing both reports the missing address.
    if (url.IsEmpty() || name.IsEmpty()) {
        AttachError(item, kRunErrorCode, url.IsEmpty() ? kNoAddress : kNoName);
        return false;
    }
    const auto stopped = [stopFlag] { return stopFlag && stopFlag->load(); };
    int32_t extraFlags = 0;
    if (IsRemoveChoice(ParamValue(item, PARAM_ID_REMOVE_FLASH))) extraFlags |= WPF_DROP_OBJECTS;
    if (IsRemoveChoice(ParamValue(item, PARAM_ID_REMOVE_SCRIPTS))) extraFlags |= WPF_DROP_SCRIPTS;

    tervane::CResultNamePlan names;
    // Built from the whole map before any result of this run is attached.
    names.Build(items);

    // The page processor and every element processor get the same limits, generator info and stop
    // flag; only the page processor gets the proxy.
    const auto setUp = [&](CWebPageProcessor& processor) {
        processor.m_nMinTextLength = kMinShortTextRun;
        processor.m_nShortTextMax = settings.shortTextMax;
        processor.SetGeneratorInfo(kGeneratorName, kGeneratorVersion);
        processor.SetStopFlag(stopFlag);
    };
    CWebPageProcessor processor;
    setUp(processor);
    processor.SetProxy(settings.useProxy, settings.proxyLogin, settings.proxyPassword);

    std::string page;
    const bool downloaded = processor.DownloadPage(url, page);
    if (!downloaded || page.empty()) {
        // The processor's text names the address and why its download failed.
        CString why = CString::Formatted(kEmptyPage, CString(mq::ShortForMessage(url.view())));
        // The stop text wins. Otherwise a failed download uses the processor's text when it has
        // one, else the empty-page message. An empty but successful download and a failure with
        // code 0 get kRunErrorCode; other failures keep the processor's code.
        if (stopped())
            why = kStopped;
        else if (!downloaded && !processor.m_strLastErrorText.IsEmpty())
            why = processor.m_strLastErrorText;
        const bool noCode = downloaded || processor.m_nLastErrorCode == 0;
        AttachError(item, noCode ? kRunErrorCode : processor.m_nLastErrorCode, why);
        return false;
    }

    // A picture, a document or any other file is no page: nothing of it is kept.
    if (!tervane::IsWebPage(processor.m_strLastContentType, page)) {
        AttachError(item, kRunErrorCode, tervane::NotAWebPageText(url, processor.m_strLastContentType));
        return false;
    }

    // The host may know this page's outcome already: then nothing more is done with it.
    if (auto* sink = static_cast<CDownloadedPageSink*>(GetHostObject(kDownloadTaskType))) {
        // Names the version and every flag and limit that shapes processing. When the sink accepts
        // the page, the run returns true without attaching a result.
        const std::string processing =
            CString::Formatted(u"Tervane %s; page %i; element %i; extra %i; short text %i, %i; %s %s", GetVersion(),
                               kPagePassFlags, kElementPassFlags, extraFlags, kMinShortTextRun, settings.shortTextMax,
                               kGeneratorName, kGeneratorVersion)
                .ToUtf8();
        if (sink->OfferDownloadedPage(&items, item.m_nId, processing, page)) return true;
    }

    auto pageResult = std::make_unique<CTaskRunResultData>();
    // The result starts with the downloaded page; SetValue later replaces its value with the
    // rewritten text.
    pageResult->SetResult(RESULT_TYPE_HTML, COleVariant(CString::FromUtf8(page)), true, names.PageName(&item), name,
                          url, &item.m_Params, CString(), true, false);
    processor.SetImagesFolder(WIM_KEEP, kImagesFolder);
    // Without a site base address, relative addresses resolve against the page's own address.
    processor.SetBaseUrl(siteBaseUrl.IsEmpty() ? url : siteBaseUrl);
    std::string rewritten;
    // On success, Process fills the result's tags and head text, which the element loop below
    // reads.
    if (!processor.Process(page, rewritten, kPagePassFlags | extraFlags, &pageResult->m_Tags,
                           &pageResult->m_strHeadText)) {
        const CString why =
            stopped() ? CString(kStopped) : CString::Formatted(kPassFailed, processor.m_strLastErrorText);
        // On failure, the result is turned into an Error and still attached, with its tags
        // dropped.
        pageResult->m_Tags.clear();
        pageResult->SetError(kRunErrorCode, why);
        Attach(item, std::move(pageResult));
        return false;
    }
    pageResult->SetText(CString::FromUtf8(processor.m_strShortText));
    pageResult->SetValue(false, COleVariant(CString::FromUtf8(rewritten)));
    // Kept after the move; the result stays alive in the item's list for the rest of the run.
    const CTaskRunResultData* pageRecord = pageResult.get();
    Attach(item, std::move(pageResult));

    CMonitoringItemList elements;
    // Without page elements the page result alone is the outcome.
    if (!tervane::ReadPageElements(item, elements)) return true;
    const CString linkTag = FirstLinkTag(pageRecord->m_strHeadText);
    int elementIndex = 0;
    for (const CMonitoringItem& element : elements) {
        int subIndex = 0;
        for (const CMonitoringSubItem& sub : element.m_SubItems) {
            if (stopped()) {
                AttachError(item, kRunErrorCode, kStopped);
                return false;
            }
            // Counts every sub-item, skipped ones included, so a result's name follows the
            // sub-item's place in its element.
            const int position = subIndex++;
            const auto tag = pageRecord->m_Tags.find(sub.m_strUniqueId);
            // A sub-item whose tag was not found, or whose markup is empty, yields no result.
            if (tag == pageRecord->m_Tags.end() || tag->second.m_strMarkup.IsEmpty()) continue;

            const CString elementPage = CString::Formatted(kElementPage, linkTag, tag->second.m_strMarkup.ToString());
            auto result = std::make_unique<CTaskRunResultData>();
            CWebPageProcessor elementProcessor;
            setUp(elementProcessor);
            std::string elementText = elementPage.ToUtf8();
            std::string elementOut;
            if (!elementProcessor.Process(elementText, elementOut, kElementPassFlags | extraFlags, &result->m_Tags,
                                          &result->m_strHeadText)) {
                // A failed element is skipped unless the run was stopped.
                if (!stopped()) continue;
                AttachError(item, kRunErrorCode, kStopped);
                return false;
            }
            result->SetResult(RESULT_TYPE_PAGEELEMENT, COleVariant(elementPage), true,
                              names.ElementName(&item, elementIndex, position), element.m_strName,
                              CString::Formatted(u"%s, %s", name, element.m_strName), &item.m_Params,
                              CString::FromUtf8(elementProcessor.m_strShortText), true, false);
            result->SetElementName(element.m_strName);
            result->SetValue(false, COleVariant(CString::FromUtf8(elementOut)));
            Attach(item, std::move(result));
        }
        // Advances for every element, even when none of its sub-items produced a result.
        ++elementIndex;
    }
    return true;
}

bool CTervaneApp::OnUrlEntered(const CString& url, CAddressEdit* addressEdit) {
    if (url.IsEmpty() || !addressEdit) return false;
    // The address field gets focus with its text selected before the address is recorded in the
    // history.
    addressEdit->FocusAndSelectAll();
    return AddItem(url);
}
