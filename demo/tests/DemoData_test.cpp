// The shipped demonstration data: what "Demofiles.zip" holds, that its vigilets load and run, and
// that its runs load as the archive browser reads them.
#include "DemoData.h"

#include "AppLifecycle.h"
#include "CannedHttpServer.h"
#include "CoreTestEnvironment.h"
#include "DateTime.h"
#include "FileSystem.h"
#include "PluginBase.h"
#include "ResultStore.h"
#include "TaskBase.h"

#include <gtest/gtest.h>
#include <minizip/unzip.h>

#include <map>
#include <mutex>
#include <set>

namespace {

// Every entry of the shipped archive: name -> bytes.
std::map<std::string, std::string> ReadZip(const std::string& path) {
    // If the archive cannot be opened, this records a test failure and returns an empty map;
    // reading stops at the first entry whose header or data cannot be opened.
    std::map<std::string, std::string> entries;
    unzFile zip = unzOpen64(path.c_str());
    EXPECT_NE(zip, nullptr) << path;
    if (!zip) return entries;
    for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) {
        char name[1024];
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) break;
        std::string bytes;
        if (unzOpenCurrentFile(zip) != UNZ_OK) break;
        char buffer[65536];
        int got = 0;
        // Reads 64 KiB at a time until the library returns 0 at the end of the entry or a negative
        // value on error.
        while ((got = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0)
            bytes.append(buffer, static_cast<size_t>(got));
        EXPECT_EQ(unzCloseCurrentFile(zip), UNZ_OK) << name;
        entries[name] = std::move(bytes);
    }
    unzClose(zip);
    return entries;
}

// rfind from position 0 can only match at the start.
bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }
bool EndsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The shipped archive unpacked into a home of its own.
class DemoDataTest : public ::testing::Test {
protected:
    // The entries are read straight from the ZIP and compared with what the installer reports,
    // which must be one vigilet per public site plus the demo page's.
    void SetUp() override {
        CTaskBase::RegisterOptionTexts();
        m_Entries = ReadZip(MQ_DEMO_ZIP);
        // Installed as the start wizard installs it.
        m_Root = home.Root() + "/docs/";
        const CDemoInstaller::Result result = CDemoInstaller::Unpack(CString(MQ_DEMO_ZIP), CString(m_Root));
        ASSERT_TRUE(result.opened);
        EXPECT_TRUE(result.refused.empty());
        EXPECT_EQ(result.extracted, static_cast<int>(m_Entries.size()));
        EXPECT_EQ(result.vigilets.size(), mq::demo::DemoSites().size() + 1);
    }
    // Installed paths of the vigilet files, in the map's name order.
    std::vector<std::string> Vigilets() const {
        std::vector<std::string> paths;
        for (const auto& [name, bytes] : m_Entries)
            if (StartsWith(name, "Vigilets/") && EndsWith(name, ".ql_vigilet")) paths.push_back(m_Root + name);
        return paths;
    }

    // Provides the fixture's own home folder, under which the data is installed and runs are
    // archived.
    CTempHome home;
    std::map<std::string, std::string> m_Entries;
    std::string m_Root;
};

TEST_F(DemoDataTest, VigiletsLoadWithUniqueIdsAndHttpsAddressesOnly) {
    const std::vector<std::string> vigilets = Vigilets();
    ASSERT_EQ(vigilets.size(), mq::demo::DemoSites().size() + 1);
    int templates = 0, runFiles = 0;
    for (const auto& [name, bytes] : m_Entries) {
        EXPECT_TRUE(StartsWith(name, "Vigilets/") || StartsWith(name, "Templates/") ||
                    StartsWith(name, "Web page snapshots/"))
            << name;
        // Each comparison adds 1 when true and 0 otherwise.
        templates += StartsWith(name, "Templates/") && EndsWith(name, ".ql_template");
        runFiles += StartsWith(name, "Web page snapshots/");
        // Nothing of the machine that made the data: no loopback address, no folder of its own.
        EXPECT_EQ(bytes.find("127.0.0.1"), std::string::npos) << name;
        EXPECT_EQ(bytes.find("/tmp/"), std::string::npos) << name;
    }
    EXPECT_EQ(templates, 1);
    EXPECT_GT(runFiles, 0);

    // A failed insert means two vigilets share an id.
    std::set<std::string> ids;
    for (const std::string& path : vigilets) {
        SCOPED_TRACE(path);
        CTaskDataMap items;
        bool versionDiffers = true;
        ASSERT_TRUE(CTaskBase::LoadVigiletFile(CString(path), items, nullptr, &versionDiffers));
        EXPECT_FALSE(versionDiffers);
        const CTaskData* global = CTaskBase::FindItemByType(TASK_TYPE_GLOBAL_PARAMETERS, items);
        ASSERT_NE(global, nullptr);
        const CParamData* id = global->FindParam(PARAM_ID_VIGILET_ID);
        ASSERT_NE(id, nullptr);
        // Every vigilet id must be 38 characters long.
        EXPECT_EQ(id->m_strValue.GetLength(), 38);
        EXPECT_TRUE(ids.insert(id->m_strValue.ToUtf8()).second) << "Id twice";
        const CTaskData* download = CTaskBase::FindItemByType(TASK_TYPE_DOWNLOAD_WEB_PAGE, items);
        ASSERT_NE(download, nullptr);
        for (int param : {PARAM_ID_URL, PARAM_ID_SITE_BASE_URL})
            EXPECT_TRUE(StartsWith(download->FindParam(param)->m_strValue.ToUtf8(), "https://"));
    }
}

// Exactly two snapshots are expected, one per shipped run. Each run's folder must exist under the
// installed archive, which holds only because the absolute stage folder was removed from the run
// files.
TEST_F(DemoDataTest, TheShippedRunsLoadWithTheirChangesMarked) {
    CResultArchivePreviewVariants store;
    ASSERT_TRUE(CResultArchiveOperations().LoadArchive(CString(m_Root + "Web page snapshots/"), &store));
    ASSERT_EQ(store.m_Snapshots.size(), 2u);
    int withChanges = 0;
    for (const CTaskRunResult& run : store.m_Snapshots) {
        EXPECT_TRUE(mq::fs::IsDirectory(run.m_Info.m_strFolder.ToUtf8())) << run.m_Info.m_strFolder.ToUtf8();
        for (CTaskRunResultData record : run.m_Results) {
            // Records that have no changes file are skipped; a record counts once if it holds
            // changed, new or removed texts.
            if (!record.LoadChangesFile(1 | 2 | 4)) continue;
            withChanges +=
                !record.m_ChangesTexts.empty() || !record.m_NewHtmls.empty() || !record.m_RemovedHtmls.empty();
        }
    }
    EXPECT_GE(withChanges, 1) << "the second run marks what changed";
}

// The host of an address ("" when it has none).
std::string HostOf(const std::string& url) {
    const size_t start = url.find("://");
    if (start == std::string::npos) return "";
    const size_t end = url.find_first_of("/:?#", start + 3);
    // The length is end - (start + 3); when no terminator is found, the rest of the string is
    // taken.
    return url.substr(start + 3, end == std::string::npos ? std::string::npos : end - start - 3);
}

// Names that never resolve (RFC 2606, RFC 6761).
bool IsReservedHost(const std::string& host) {
    for (const char* top : {".example", ".invalid", ".test", ".localhost"})
        if (EndsWith(host, top)) return true;
    // An empty host counts as reserved, so an address without a scheme also fails the checks
    // below.
    return host.empty() || host == "localhost" || host == "example.com" || host == "example.org" ||
           EndsWith(host, ".example.com") || EndsWith(host, ".example.org");
}

// Installed on the day the data was made, or any later day, the data never starts the vigilet of
// the demo page, whose page exists only inside the data; what does run watches public pages.
TEST_F(DemoDataTest, InstalledOnItsBuildDayOnlyPublicPagesAreWatched) {
    std::mutex lock;
    CTaskBase listed(lock);
    // Each vigilet must enter the list with a non-negative result.
    for (const std::string& path : Vigilets()) EXPECT_GE(listed.UpdateVigiletListEntry(CString(path)), 0) << path;
    const CTaskListEntry* demoPage = nullptr;
    for (const CTaskListEntry& entry : listed.GetTaskList())
        if (entry.m_strName == mq::demo::DemoPageSite().name) demoPage = &entry;
    ASSERT_NE(demoPage, nullptr);
    // The data was made when the demo page's vigilet was.
    const SYSTEMTIME built = demoPage->GetCreatedSystemTime();
    ASSERT_TRUE(mq::civil::IsValid(built)) << demoPage->m_strCreated.ToUtf8();
    const int64_t buildDay = mq::civil::DaysFromCivil(built.wYear, built.wMonth, built.wDay);
    // Covers the build day itself, the next day and days far later, each at three hours of the
    // day, always at minute 59.
    for (int64_t later : {0, 1, 40, 400}) {
        int year = 0, month = 0, day = 0;
        mq::civil::CivilFromDays(buildDay + later, year, month, day);
        for (int hour : {0, 12, 23}) {
            const SYSTEMTIME now = mq::civil::MakeSystemTime(year, month, day, hour, 59);
            SCOPED_TRACE(std::to_string(later) + " days after the build, " + std::to_string(hour) + ":59");
            EXPECT_FALSE(demoPage->IsDue(now)) << "the demo page cannot be fetched";
            for (const CTaskListEntry& entry : listed.GetTaskList()) {
                // Every vigilet that is due at that moment must watch an https address on a name
                // that resolves.
                if (!entry.IsDue(now)) continue;
                CTaskDataMap items;
                ASSERT_TRUE(CTaskBase::LoadVigiletFile(entry.m_strPath, items));
                const CTaskData* download = CTaskBase::FindItemByType(TASK_TYPE_DOWNLOAD_WEB_PAGE, items);
                ASSERT_NE(download, nullptr);
                const std::string url = download->FindParam(PARAM_ID_URL)->m_strValue.ToUtf8();
                EXPECT_TRUE(StartsWith(url, "https://")) << url;
                EXPECT_FALSE(IsReservedHost(HostOf(url))) << url;
            }
        }
    }
    // The public pages are the demonstration's own list, each on a name that resolves.
    for (const mq::demo::CDemoSite& site : mq::demo::DemoSites()) {
        const std::string url = CString(site.url).ToUtf8();
        EXPECT_TRUE(StartsWith(url, "https://")) << url;
        EXPECT_FALSE(IsReservedHost(HostOf(url))) << url;
    }
}

// Each vigilet runs end to end with the real plug-ins, its address pointed at the project's demo
// pages on a local server: nothing leaves the machine.
TEST_F(DemoDataTest, EveryVigiletRunsAgainstTheDemoPages) {
    // Only the first demo page is needed; every vigilet is pointed at the same local route.
    mq::demo::CDemoPages pages;
    ASSERT_TRUE(mq::fs::ReadFile(std::string(MQ_DEMO_DIR) + "/demo_page.html", pages.first));
    mq::test::CannedHttpServer server;
    server.Route("/page", mq::test::HttpResponse("200 OK", "Content-Type: text/html; charset=utf-8\r\n", pages.first));
    mq::demo::CDemoRunner runner;
    std::string error;
    const std::string archive = home.Root() + "/archive/";
    // The runner keeps its settings in the home root and its snapshots in a separate archive
    // folder.
    ASSERT_TRUE(runner.Start({MQ_TERVANE, MQ_CORLIX, MQ_PELLAM}, home.Root() + "/", archive, error)) << error;
    for (const std::string& path : Vigilets()) {
        SCOPED_TRACE(path);
        std::string why;
        // Every vigilet must end with a successful run; otherwise the runner's failure text is
        // shown.
        EXPECT_EQ(runner.Run(CString(path), CString(server.Url("/page")), why), LAST_RUN_SUCCESS) << why;
    }
    CResultArchivePreviewVariants store;
    ASSERT_TRUE(CResultArchiveOperations().LoadArchive(CString(archive), &store));
    // All runs share one archive, so it must hold exactly one snapshot for each vigilet.
    EXPECT_EQ(store.m_Snapshots.size(), Vigilets().size()) << "one snapshot per vigilet";
}

}  // namespace
