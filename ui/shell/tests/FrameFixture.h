// The main window in-process in a private home: the fake run plug-in and the fake archive
// plug-in installed, settings as the test gives them, then the window opened and closed as the
// program does.
#pragma once

#include "AppGlobal.h"
#include "CoreTestEnvironment.h"
#include "GuiTestKit.h"
#include "MainFrame.h"
#include "ShellTestKit.h"
#include "WindowRegistry.h"
#include "WindowServicesWx.h"

#include <gtest/gtest.h>

#include <map>

class CFrameFixture : public ::testing::Test {
protected:
    void SetUp() override {
        m_install = home.Root() + "/install/";
        m_data = home.Data() + "/My Quorrel/";
        m_vigilets = home.Documents() + "/My Quorrel/Vigilets/";
        InstallWithFakeRunPlugin(m_install, m_data);
        ASSERT_TRUE(CopyFakePlugin("FakeArchive.so", m_install + "Modules", "FakeArchive.so"));
        ASSERT_TRUE(
            WriteText(m_install + "Modules/config.xml", PluginList({{"FakeRunPlugin.so", 1}, {"FakeArchive.so", 4}})));
        ASSERT_TRUE(mq::fs::MakeDirectories(m_vigilets));
        WriteSettings({});
        mq::ui::InstallWindowServices();
    }
    void TearDown() override { Close(); }

    // Every setting the sheet and the window read, with the test's values over the defaults.
    void WriteSettings(const std::map<std::string, std::string>& values) {
        std::map<std::string, std::string> all = {
            {"AnalyzeTaskPeriodSec", "60"},
            {"TaskThreadMaxCount", "3"},
            {"ResultArchivePath", ""},
            {"TempPath", ""},
            {"VigiletsPath", ""},
            {"ShowStartupWizard", "no"},
            {"ShowBallonTooltip", "no"},
            {"RibbonCategory", "0"},
            {"CloseToTray", "no"},
            {"MinimizeToTray", "no"},
            {"RunAsWinStartup", "no"},
            {"CheckUpdates", "no"},
            {"ProxyEnable", "no"},
            {"ProxyLogin", ""},
            {"ProxyPassword", ""},
            {"AuthorName", ""},
            {"DefaultTaskName", ""},
            {"ResultArchiveShowSecondLine", "yes"},
            {"ResultArchiveShortTextMax", "300"},
            {"ResultArchiveDateColumn", "yes"},
            {"ResultArchiveGTIDColumn", "no"},
            {"ResultArchiveShorttextColumn", "yes"},
            {"WindowPlacement", ""},
        };
        for (const auto& [name, value] : values) all[name] = value;
        std::string text =
            "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\n<AppSettings>\n"
            "    <AppSettingsItem ver=\"1.0.7.100\">\n";
        for (const auto& [name, value] : all)
            text += "        <Param name=\"" + name + "\" value=\"" + value + "\" default=\"\" editable=\"yes\" />\n";
        ASSERT_TRUE(WriteText(m_data + "settings.xml", text + "    </AppSettingsItem>\n</AppSettings>\n"));
    }
    CMainFrame* Open(std::vector<CString> args = {u"QLMain"}) {
        m_pApp = std::make_unique<CAppGlobal>();
        EXPECT_TRUE(m_pApp->Init());
        m_pApp->m_CommandLineArgs = std::move(args);
        m_pFrame = new CMainFrame(*m_pApp, {});
        EXPECT_TRUE(m_pFrame->CreateFrame());
        m_pFrame->Show();
        EXPECT_TRUE(mq::test::WaitFor([&] { return m_pFrame->IsStartupDone(); }));
        return m_pFrame;
    }
    void Close() {
        if (m_pFrame) {
            const HWND handle = mq::ui::HandleOf(m_pFrame);
            m_pFrame->Exit();
            EXPECT_TRUE(mq::test::WaitFor([&] { return mq::ui::WindowOf(handle) == nullptr; }));
            m_pFrame = nullptr;
        }
        m_pApp.reset();
    }

    CTempHome home;
    std::string m_install, m_data, m_vigilets;
    std::unique_ptr<CAppGlobal> m_pApp;
    CMainFrame* m_pFrame = nullptr;
};
