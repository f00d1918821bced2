// The shipped demonstration data: what "Demofiles.zip" holds, that its vigilets load and run, and
// that its runs load as the archive browser reads them.
#include "DemoData.h"

#include "AppLifecycle.h"
#include "CannedHttpServer.h"
#include "CoreTestEnvironment.h"
#include "FileSystem.h"
#include "PluginBase.h"
#include "ResultStore.h"
#include "TaskBase.h"

#include <gtest/gtest.h>
#include <minizip/unzip.h>

#include <map>
#include <set>

namespace {

// Every entry of the shipped archive: name -> bytes.
std::map<std::string, std::string> ReadZip(const std::string& path) {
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
        while ((got = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0)
            bytes.append(buffer, static_cast<size_t>(got));
        EXPECT_EQ(unzCloseCurrentFile(zip), UNZ_OK) << name;
        entries[name] = std::move(bytes);
    }
    unzClose(zip);
    return entries;
}

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }
bool EndsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The shipped archive unpacked into a home of its own.
class DemoDataTest : public ::testing::Test {
protected:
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
    std::vector<std::string> Vigilets() const {
        std::vector<std::string> paths;
        for (const auto& [name, bytes] : m_Entries)
            if (StartsWith(name, "Vigilets/") && EndsWith(name, ".ql_vigilet")) paths.push_back(m_Root + name);
        return paths;
    }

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
        templates += StartsWith(name, "Templates/") && EndsWith(name, ".ql_template");
        runFiles += StartsWith(name, "Web page snapshots/");
        // Nothing of the machine that made the data: no loopback address, no folder of its own.
        EXPECT_EQ(bytes.find("127.0.0.1"), std::string::npos) << name;
        EXPECT_EQ(bytes.find("/tmp/"), std::string::npos) << name;
    }
    EXPECT_EQ(templates, 1);
    EXPECT_GT(runFiles, 0);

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
        EXPECT_EQ(id->m_strValue.GetLength(), 38);
        EXPECT_TRUE(ids.insert(id->m_strValue.ToUtf8()).second) << "Id twice";
        const CTaskData* download = CTaskBase::FindItemByType(TASK_TYPE_DOWNLOAD_WEB_PAGE, items);
        ASSERT_NE(download, nullptr);
        for (int param : {PARAM_ID_URL, PARAM_ID_SITE_BASE_URL})
            EXPECT_TRUE(StartsWith(download->FindParam(param)->m_strValue.ToUtf8(), "https://"));
    }
}

TEST_F(DemoDataTest, TheShippedRunsLoadWithTheirChangesMarked) {
    CResultArchivePreviewVariants store;
    ASSERT_TRUE(CResultArchiveOperations().LoadArchive(CString(m_Root + "Web page snapshots/"), &store));
    ASSERT_EQ(store.m_Snapshots.size(), 2u);
    int withChanges = 0;
    for (const CTaskRunResult& run : store.m_Snapshots) {
        EXPECT_TRUE(mq::fs::IsDirectory(run.m_Info.m_strFolder.ToUtf8())) << run.m_Info.m_strFolder.ToUtf8();
        for (CTaskRunResultData record : run.m_Results) {
            if (!record.LoadChangesFile(1 | 2 | 4)) continue;
            withChanges +=
                !record.m_ChangesTexts.empty() || !record.m_NewHtmls.empty() || !record.m_RemovedHtmls.empty();
        }
    }
    EXPECT_GE(withChanges, 1) << "the second run marks what changed";
}

// Each vigilet runs end to end with the real plug-ins, its address pointed at the project's demo
// pages on a local server: nothing leaves the machine.
TEST_F(DemoDataTest, EveryVigiletRunsAgainstTheDemoPages) {
    mq::demo::CDemoPages pages;
    ASSERT_TRUE(mq::fs::ReadFile(std::string(MQ_DEMO_DIR) + "/demo_page.html", pages.first));
    mq::test::CannedHttpServer server;
    server.Route("/page", mq::test::HttpResponse("200 OK", "Content-Type: text/html; charset=utf-8\r\n", pages.first));
    mq::demo::CDemoRunner runner;
    std::string error;
    const std::string archive = home.Root() + "/archive/";
    ASSERT_TRUE(runner.Start({MQ_TERVANE, MQ_CORLIX, MQ_PELLAM}, home.Root() + "/", archive, error)) << error;
    for (const std::string& path : Vigilets()) {
        SCOPED_TRACE(path);
        std::string why;
        EXPECT_EQ(runner.Run(CString(path), CString(server.Url("/page")), why), LAST_RUN_SUCCESS) << why;
    }
    CResultArchivePreviewVariants store;
    ASSERT_TRUE(CResultArchiveOperations().LoadArchive(CString(archive), &store));
    EXPECT_EQ(store.m_Snapshots.size(), Vigilets().size()) << "one snapshot per vigilet";
}

}  // namespace
