/*
 * Builds the demonstration data set in a stage folder and packs it into a ZIP. MakeDemoData asks
 * the vigilet factory for one vigilet per public site and one for the demo page, and replaces
 * their machine-dependent file names and descriptions. It then saves an hourly copy of the system
 * template. Next it serves the demo page and then its changed copy from a local CannedHttpServer,
 * and runs the demo page vigilet once over each through a CDemoRunner. The runner's private CState
 * holds the loaded plug-ins and the result store that the analysis plug-in reads earlier runs
 * from. Finally the loopback address and the absolute archive folder are rewritten in every
 * archived file, and ZipFolder packs the stage.
 */
#include "DemoData.h"

#include "CannedHttpServer.h"
#include "DateTime.h"
#include "FileSystem.h"
#include "PluginBase.h"
#include "ResultStore.h"
#include "TaskBase.h"
#include "TaskRun.h"
#include "VigiletFactory.h"

#include <minizip/zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>

namespace mq::demo {
namespace {

// Public pages of projects that publish their news on a stable address.
constexpr CDemoSite kSites[] = {
    {u"Debian news", u"https://www.debian.org/News/", u"Every day",
     u"The news page of the Debian project: a snapshot is kept whenever a new item appears."},
    {u"Linux kernel releases", u"https://www.kernel.org/", u"Every day",
     u"The front page of kernel.org with the latest kernel releases."},
    {u"curl changes", u"https://curl.se/changes.html", u"Every week",
     u"The change log of curl: a weekly look at what the new versions bring."},
    {u"Python news", u"https://www.python.org/blogs/", u"Every day",
     u"The blog of the Python project with its release announcements."},
};

// The vigilet whose two runs are shipped. The demo page exists only inside the data: its address
// is a reserved name that never resolves, and the vigilet ends the day before the data was made,
// so that no installation ever starts it.
constexpr CDemoSite kDemoPage = {
    u"My Quorrel demo page", u"https://www.myquorrel.example/demo/", u"Once only",
    u"Two runs over the demo page of My Quorrel. Open the second snapshot in the archive: the changed, new and "
    u"removed texts are marked."};

// Used as the author of every vigilet made here and of the template.
constexpr const char16_t* kAuthor = u"My Quorrel";
// Becomes the template's file name once ".ql_template" is appended in MakeTemplate.
constexpr const char16_t* kTemplateName = u"Hourly page check";

// Does nothing when the item has no parameter with that id, so a setting can be applied to items
// that may lack it.
void SetParam(CTaskData& item, int id, const CString& value) {
    if (CParamData* param = item.FindParam(id)) param->SetValue(value);
}

// Depth first, each item before its children; a missing entry is skipped together with everything
// below it.
void ForEachItem(CTaskDataMap& items, const std::function<void(CTaskData&)>& visit) {
    for (int i = 0; i < items.GetCount(); ++i) {
        CTaskDataMap::Entry* entry = items.FindAt(i);
        if (!entry) continue;
        visit(entry->second);
        ForEachItem(entry->second.m_Children, visit);
    }
}

// The parts of a vigilet the factory fills from the folders of the machine that made it: the
// file name names the vigilet's own file wherever it is installed, and the descriptions say
// what the vigilet does without naming a folder.
void MakePortable(CTaskDataMap& items, const CString& description) {
    // Only global-parameters and save-snapshot items are touched; every other item keeps what the
    // factory wrote.
    ForEachItem(items, [&](CTaskData& item) {
        if (item.m_nType == TASK_TYPE_GLOBAL_PARAMETERS) {
            SetParam(item, PARAM_ID_VIGILET_FILENAME, kVigiletFilenameVariable);
            SetParam(item, PARAM_ID_DESCRIPTION, description);
        } else if (item.m_nType == TASK_TYPE_SAVE_SNAPSHOT) {
            SetParam(item, PARAM_ID_DESCRIPTION, u"The snapshots are saved in the snapshots folder.");
        }
    });
}

// Stores the message and returns false, so a caller can end with a single `return Fail(...)`.
bool Fail(std::string& error, const std::string& text) {
    error = text;
    return false;
}

// Reads errno when called, so it must be built into the message before any other call can
// overwrite errno; a zero errno gives "unknown error".
std::string SystemError() { return errno ? std::strerror(errno) : "unknown error"; }

// Every regular file under `folder`, relative, sorted.
void ListFiles(const std::string& folder, const std::string& relative, std::vector<std::string>& out) {
    std::vector<mq::fs::DirEntry> entries;
    // A folder that cannot be listed adds nothing and raises no error.
    if (!mq::fs::ListDirectory(mq::fs::Join(folder, relative), entries)) return;
    for (const mq::fs::DirEntry& entry : entries) {
        // Names are joined with "/" at every level, e.g. relative "a" and entry "b.txt" give
        // "a/b.txt", which is the form ZipFolder stores. Entries that are neither files nor
        // folders are left out.
        const std::string name = relative.empty() ? entry.name : relative + "/" + entry.name;
        if (entry.type == mq::fs::EntryType::Directory)
            ListFiles(folder, name, out);
        else if (entry.type == mq::fs::EntryType::File)
            out.push_back(name);
    }
}

// Works on the raw bytes of every file under `folder`, and replaces every occurrence, not just the
// first.
bool ReplaceInFiles(const std::string& folder, const std::string& from, const std::string& to, std::string& error) {
    std::vector<std::string> files;
    ListFiles(folder, "", files);
    for (const std::string& name : files) {
        const std::string path = mq::fs::Join(folder, name);
        std::string bytes;
        if (!mq::fs::ReadFile(path, bytes)) return Fail(error, "cannot read " + path + ": " + SystemError());
        bool changed = false;
        // The next search starts after the inserted text, so a replacement that contains `from` is
        // not matched again. For example, with from "x" and to "xx" on "x", the text becomes "xx"
        // and the search resumes at 2, where it finds nothing.
        for (size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size())) {
            bytes.replace(at, from.size(), to);
            changed = true;
        }
        // Files without a match are not rewritten; changed ones are written atomically with mode
        // 0644.
        if (changed && !mq::fs::WriteFileAtomic(path, bytes, 0644))
            return Fail(error, "cannot write " + path + ": " + SystemError());
    }
    return true;
}

// On success `path` holds the saved vigilet file; on failure `error` starts with the site's name.
bool MakeVigilet(const CDemoSite& site, const std::string& templatesFolder, const std::string& vigiletsFolder,
                 const SYSTEMTIME& now, CString& path, std::string& error) {
    CNewVigiletRequest request;
    request.m_strUrl = site.url;
    request.m_strName = site.name;
    request.m_strAuthor = kAuthor;
    request.m_strRepeatPeriod = site.repeat;
    request.m_strSystemTemplatesFolder = CString(templatesFolder);
    request.m_strVigiletsFolder = CString(vigiletsFolder);
    // The snapshot folder given here is the vigilets folder, and MakePortable then overwrites the
    // snapshot step's description.
    request.m_strSnapshotsFolder = CString(vigiletsFolder);
    CNewVigilet vigilet;
    CString why;
    if (!CVigiletFactory::CreateVigiletFromUrl(request, now, vigilet, why))
        return Fail(error, CString(site.name).ToUtf8() + ": " + why.ToUtf8());
    MakePortable(vigilet.m_Items, site.description);
    // Compares addresses, so only the kDemoPage object itself gets an end date, not a site with
    // the same texts.
    if (&site == &kDemoPage) {
        int year = 0, month = 0, day = 0;
        // Steps back one day through the day count, so month and year boundaries fall out of the
        // calendar arithmetic: the first day of a month becomes the last day of the month before.
        mq::civil::CivilFromDays(mq::civil::DaysFromCivil(now.wYear, now.wMonth, now.wDay) - 1, year, month, day);
        // Zero-padded month/day/four-digit year, e.g. month 3 and day 7 give "03/07/" followed by
        // the year.
        const CString end = CString::Formatted(u"%.2i/%.2i/%.4i", month, day, year);
        ForEachItem(vigilet.m_Items, [&](CTaskData& item) {
            if (item.m_nType == TASK_TYPE_GLOBAL_PARAMETERS) SetParam(item, PARAM_ID_END_DATE, end);
        });
    }
    if (!CTaskBase::SaveVigiletFile(vigilet.m_strPath, vigilet.m_Items))
        return Fail(error, "cannot write " + vigilet.m_strPath.ToUtf8() + ": " + SystemError());
    // Overwritten by each successful call; MakeDemoData runs the file from the last call, which is
    // the demo page.
    path = vigilet.m_strPath;
    return true;
}

// A template of its own: the system template, checking its page every hour.
bool MakeTemplate(const std::string& systemTemplates, const std::string& templatesFolder, std::string& error) {
    CTaskDataMap items;
    bool versionDiffers = true;
    const CString source = CVigiletFactory::TemplatePath(CString(systemTemplates), false);
    // versionDiffers starts as true, so the template is refused unless the load reports a matching
    // version.
    if (!CTaskBase::LoadVigiletFile(source, items, nullptr, &versionDiffers) || versionDiffers)
        return Fail(error, "cannot read the system template " + source.ToUtf8());
    ForEachItem(items, [](CTaskData& item) {
        if (item.m_nType != TASK_TYPE_GLOBAL_PARAMETERS) return;
        SetParam(item, PARAM_ID_REPEAT_PERIOD, u"Each hour");
        SetParam(item, PARAM_ID_AUTHOR, kAuthor);
        SetParam(item, PARAM_ID_DESCRIPTION,
                 u"Downloads %url% every hour and keeps a snapshot whenever its text changes.");
    });
    // `templatesFolder` must end with "/", since the name is appended directly: "…/Templates/" +
    // "Hourly page check" + ".ql_template".
    const CString target(templatesFolder + CString(kTemplateName).ToUtf8() + ".ql_template");
    if (!CTaskBase::SaveVigiletFile(target, items))
        return Fail(error, "cannot write " + target.ToUtf8() + ": " + SystemError());
    return true;
}

}  // namespace

// A view over the constant array, valid for the whole program.
std::span<const CDemoSite> DemoSites() { return kSites; }
const CDemoSite& DemoPageSite() { return kDemoPage; }

// The URL and the site base URL get the same value, so a vigilet keeps no trace of its earlier
// address.
void SetPageAddress(CTaskDataMap& items, const CString& url) {
    ForEachItem(items, [&](CTaskData& item) {
        if (item.m_nType != TASK_TYPE_DOWNLOAD_WEB_PAGE) return;
        SetParam(item, PARAM_ID_URL, url);
        SetParam(item, PARAM_ID_SITE_BASE_URL, url);
    });
}

// Shared by Start, Run and the destructor. `store` is also handed to the analysis plug-in, and
// `loaded` tells the destructor that modules may need unloading.
struct CDemoRunner::CState {
    std::mutex modelLock;
    // `modelLock` is declared first, so it is constructed before the model that is given it.
    CTaskBase model{modelLock};
    CResultArchivePreviewVariants store;
    std::string archiveFolder;
    bool loaded = false;
};

CDemoRunner::CDemoRunner() : m_pState(new CState) {}

CDemoRunner::~CDemoRunner() {
    // Unloads even when Start failed partway through loading, because `loaded` is set before the
    // first plug-in loads.
    if (m_pState->loaded) m_pState->model.UnloadModules();
    delete m_pState;
}

bool CDemoRunner::Start(const CDemoPlugins& plugins, const std::string& workFolder, const std::string& archiveFolder,
                        std::string& error) {
    CTaskBase::RegisterOptionTexts();
    const std::string settings = workFolder + "settings.xml";
    // Points the archive and the temporary folder at this run's own folders and turns the proxy
    // off, so the plug-ins reach the local server directly. `workFolder` must end with "/" because
    // "temp/" is appended.
    const std::string document =
        "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\n<AppSettings>\n"
        "  <AppSettingsItem ver=\"1.0.7.100\">\n"
        "    <Param name=\"ResultArchivePath\" value=\"" +
        archiveFolder + "\" default=\"\" editable=\"yes\" />\n    <Param name=\"TempPath\" value=\"" + workFolder +
        "temp/\" default=\"\" editable=\"yes\" />\n"
        "    <Param name=\"ProxyEnable\" value=\"no\" default=\"no\" editable=\"yes\" />\n"
        "  </AppSettingsItem>\n</AppSettings>\n";
    if (!mq::fs::MakeDirectories(workFolder + "temp") || !mq::fs::MakeDirectories(archiveFolder) ||
        !mq::fs::WriteFileAtomic(settings, document, 0600))
        return Fail(error, "cannot prepare " + workFolder + ": " + SystemError());
    m_pState->archiveFolder = archiveFolder;
    m_pState->model.SetModuleSettingsPath(CString(settings));
    m_pState->loaded = true;
    // Loads web, archive and analysis in that order; the first failure ends Start.
    for (const std::string& library : {plugins.web, plugins.archive, plugins.analysis}) {
        CModuleData record;
        record.m_strLibraryPath = CString(library);
        if (!m_pState->model.LoadModule(&record)) return Fail(error, "cannot load the plug-in " + library);
    }
    // The change finding reads the earlier runs from the result store, as in the program.
    if (CPluginBase* analysis = m_pState->model.GetPlugin(MODULE_CODE_ANALYSIS)) {
        // The same store serves both analysis group types. Without an analysis plug-in, Start
        // still succeeds.
        for (int key : {TASK_TYPE_KEYWORDS_ANALYSIS_GROUP, TASK_TYPE_CONTEXT_ANALYSIS_GROUP})
            analysis->AddHostObject(key, &m_pState->store);
    }
    return true;
}

int CDemoRunner::Run(const CString& path, const CString& url, std::string& why) {
    {
        // Cleared under the store's own lock because the analysis plug-in holds a pointer to the
        // same store.
        std::lock_guard<std::recursive_mutex> guard(m_pState->store.GetLock());
        m_pState->store.Clear();
    }
    // Reloading the archive before each run is what lets the second run find the first one as its
    // predecessor.
    CResultArchiveOperations().LoadArchive(CString(m_pState->archiveFolder), &m_pState->store);
    CTaskListEntry entry;
    entry.m_strPath = path;
    if (!CTaskBase::LoadVigiletFile(path, entry.m_Items)) {
        why = "cannot read " + path.ToUtf8();
        return LAST_RUN_ERROR;
    }
    // Only the loaded copy gets the new address; the file on disk keeps its own.
    SetPageAddress(entry.m_Items, url);
    if (const CTaskData* global = CTaskBase::FindItemByType(TASK_TYPE_GLOBAL_PARAMETERS, entry.m_Items))
        entry.FillFromGlobalParameters(*global);
    std::mutex lock;
    std::unique_lock<std::mutex> guard(lock);
    CTaskRun run(entry, m_pState->model.GetModules(), lock, nullptr);
    guard.unlock();
    CTaskBase::RunVigilet(run);
    // The failure text is taken whatever the status; the caller uses it only when the run did not
    // succeed.
    why = run.GetFailures().ToUtf8();
    return entry.GetLastRunStatus();
}

bool MakeDemoData(const std::string& templatesFolder, const CDemoPages& pages, const CDemoPlugins& plugins,
                  const std::string& stage, std::string& error) {
    // The three folders match the folders of the ZIP; `stage` must end with "/".
    const std::string vigilets = stage + "Vigilets/";
    const std::string templates = stage + "Templates/";
    const std::string archive = stage + "Web page snapshots/";
    // Holds the runner's settings and temporary files, and is removed by CRemover on every return,
    // whether successful or failing.
    const std::string work = mq::fs::MakeTempDirectory("mq-demo");
    if (work.empty()) return Fail(error, "cannot make a temporary folder: " + SystemError());
    struct CRemover {
        std::string path;
        ~CRemover() { mq::fs::RemoveTree(path); }
    } remover{work};
    if (!mq::fs::MakeDirectories(vigilets) || !mq::fs::MakeDirectories(templates))
        return Fail(error, "cannot make the folders in " + stage + ": " + SystemError());

    // One `now` is used for every vigilet, so all share a creation time and the demo page's end
    // date is the day before it.
    const SYSTEMTIME now = mq::clock::Now();
    CString path;
    for (const CDemoSite& site : kSites) {
        if (!MakeVigilet(site, templatesFolder, vigilets, now, path, error)) return false;
    }
    if (!MakeVigilet(kDemoPage, templatesFolder, vigilets, now, path, error)) return false;
    if (!MakeTemplate(templatesFolder, templates, error)) return false;

    // The two runs: the page, then its changed copy at the same address.
    mq::test::CannedHttpServer server;
    // A port of 0 means the server did not start listening.
    if (server.Port() == 0) return Fail(error, "cannot start the page server on 127.0.0.1");
    const std::string local = server.Url("/demo/");
    CDemoRunner runner;
    if (!runner.Start(plugins, work + "/", archive, error)) return false;
    // Both pages are served at the same route, one per run, so the second run downloads the
    // changed copy from the same address and its differences are marked against the first.
    for (const std::string* page : {&pages.first, &pages.changed}) {
        server.Route("/demo/", mq::test::HttpResponse("200 OK", "Content-Type: text/html; charset=utf-8\r\n", *page));
        std::string why;
        const int status = runner.Run(path, CString(local), why);
        if (status != LAST_RUN_SUCCESS)
            return Fail(error, "the run over the demo page ended with status " + std::to_string(status) + ": " + why);
    }
    // The runs name the page by its own address, and the previous run by its place in the archive.
    const std::string ownAddress = CString(kDemoPage.url).ToUtf8();
    // First the loopback address becomes the demo page's own address. Then the absolute archive
    // folder is removed, so a reference such as "<stage>Web page snapshots/run" keeps only "run".
    if (!ReplaceInFiles(archive, local, ownAddress, error)) return false;
    return ReplaceInFiles(archive, archive, "", error);
}

bool ZipFolder(const std::string& folder, const std::string& zipPath, std::string& error) {
    std::vector<std::string> files;
    ListFiles(folder, "", files);
    // Sorting fixes the order of entries, so the same files always give the same archive.
    std::sort(files.begin(), files.end());
    // Writing to ".part" and renaming only at the end means a failure never leaves a partial ZIP
    // at `zipPath`.
    const std::string temporary = zipPath + ".part";
    zipFile zip = zipOpen64(temporary.c_str(), APPEND_STATUS_CREATE);
    if (!zip) return Fail(error, "cannot create " + temporary);
    bool ok = true;
    for (const std::string& name : files) {
        std::string bytes;
        if (!mq::fs::ReadFile(mq::fs::Join(folder, name), bytes)) {
            ok = Fail(error, "cannot read " + name + ": " + SystemError());
            break;
        }
        zip_fileinfo info{};
        info.tmz_date = {0, 0, 12, 1, 0, 2025};  // a fixed stamp keeps the archive the same between builds
        // Stores the Unix mode of a regular file with permissions 0644 in the high 16 bits. The
        // version-made-by value 3 << 8 below marks the entries as made on Unix, so unpackers apply
        // that mode.
        info.external_fa = static_cast<uLong>(0100644) << 16;
        // Raw deflate at best compression; opening, writing and closing the entry are chained, so
        // the first step that fails stops the rest.
        ok = zipOpenNewFileInZip4_64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                     Z_BEST_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
                                     3 << 8, 0, 0) == ZIP_OK &&
             zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size())) == ZIP_OK &&
             zipCloseFileInZip(zip) == ZIP_OK;
        if (!ok) {
            error = "cannot write " + name + " into " + temporary;
            break;
        }
    }
    // The archive is closed even after a failure, but its own error is reported only when nothing
    // failed before, so the first error is the one kept.
    if (zipClose(zip, nullptr) != ZIP_OK && ok) ok = Fail(error, "cannot finish " + temporary);
    if (ok && !mq::fs::Rename(temporary, zipPath)) ok = Fail(error, "cannot rename " + temporary);
    // Any failure removes the partial file.
    if (!ok) mq::fs::RemoveFile(temporary);
    return ok;
}

}  // namespace mq::demo
