// The main window's looks, caption bar toggle, web links and update question, and the bug-report
// dialog that start-up offers for an earlier crash, on the X display. The desktop's opener is a
// script on PATH that records what it was given; the update check talks to an HTTPS server of the
// test's own.
#include "AppGlobal.h"
#include "AppPropertySheet.h"
#include "Bars.h"
#include "CommandTable.h"
#include "DateTime.h"
#include "ExceptionDlg.h"
#include "FrameFixture.h"
#include "MakerAddresses.h"
#include "Registry.h"
#include "ResStrings.h"
#include "TlsFrontServer.h"
#include "WxText.h"

#include <gtk/gtk.h>
#include <wx/checkbox.h>
#include <wx/hyperlink.h>
#include <wx/ribbon/art.h>
#include <wx/ribbon/bar.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <filesystem>
#include <thread>

using mq::test::WaitFor;
namespace stdfs = std::filesystem;

namespace {

uint32_t Rgb(const wxColour& colour) {
    return (static_cast<uint32_t>(colour.Red()) << 16) | (colour.Green() << 8) | colour.Blue();
}

// How many pixels of the ribbon button of `command` on the screen are drawn in the colour of an
// enabled button's label (or close to it); -1 when the button is not on the screen.
int LabelInkOf(CMainFrame* frame, int command) {
    wxRibbonButtonBar* bar = frame->FindRibbonButtonBar(command);
    if (!bar || !bar->IsShownOnScreen()) return -1;
    const wxColour ink = frame->GetRibbon()->GetArtProvider()->GetColour(wxRIBBON_ART_BUTTON_BAR_LABEL_COLOUR);
    const wxRect rect = bar->GetItemRect(mq::shell::WxIdOf(command));
    return InkPixels(wxRect(bar->ClientToScreen(rect.GetPosition()), rect.GetSize()), ink, 60);
}

uint32_t RibbonPrimary(CMainFrame* frame) {
    wxColour primary, secondary, tertiary;
    frame->GetRibbon()->GetArtProvider()->GetColourScheme(&primary, &secondary, &tertiary);
    return Rgb(primary);
}

// The frame's message boxes: the answer given, each question's id and thread recorded.
class CAnsweringWindows : public CFrameWindows {
public:
    CAnsweringWindows(CAppGlobal& app, int answer) : CFrameWindows(app), m_nAnswer(answer) {}
    int Message(UINT id, UINT, UINT, int) override {
        asked.push_back(static_cast<int>(id));
        askedOn = std::this_thread::get_id();
        return m_nAnswer;
    }
    std::vector<int> asked;
    std::thread::id askedOn;

private:
    int m_nAnswer;
};

class LookAndReportTest : public CFrameFixture {
protected:
    void SetUp() override {
        CFrameFixture::SetUp();
        // The desktop's opener records its argument.
        stdfs::create_directories(home.Root() + "/bin");
        const std::string opener = home.Root() + "/bin/xdg-open";
        ASSERT_TRUE(WriteText(opener, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$MQ_OPENED\"\n"));
        stdfs::permissions(opener, stdfs::perms::owner_all);
        m_savedPath = getenv("PATH") ? getenv("PATH") : "";
        setenv("PATH", (home.Root() + "/bin:" + m_savedPath).c_str(), 1);
        m_opened = home.Root() + "/opened.txt";
        setenv("MQ_OPENED", m_opened.c_str(), 1);
    }
    void TearDown() override {
        CFrameFixture::TearDown();
        mq::clock::SetForTesting(nullptr);
        setenv("PATH", m_savedPath.c_str(), 1);
    }
    std::string Opened() const {
        std::string text;
        mq::fs::ReadFile(m_opened, text);
        return text;
    }

    std::string m_savedPath, m_opened;
};

TEST_F(LookAndReportTest, SwitchingLooksRepaintsTheRibbonAndMovesTheMark) {
    CMainFrame* frame = Open();
    EXPECT_EQ(frame->GetApplicationLook(), 545u);
    EXPECT_EQ(RibbonPrimary(frame), 0xC2D8F1u);
    EXPECT_TRUE(frame->IsCommandChecked(545));
    mq::test::Screenshot("look-545");

    frame->ExecuteCommand(546);
    mq::test::Pump();
    EXPECT_EQ(RibbonPrimary(frame), 0x535353u);
    EXPECT_TRUE(frame->IsCommandChecked(546));
    EXPECT_FALSE(frame->IsCommandChecked(545));
    EXPECT_EQ(mq::registry::ReadDword(mq::registry::Root::CurrentUser, kProgramKey, u"ApplicationLook"), 546u);
    mq::test::Screenshot("look-546");

    // Menu 200 carries the radio mark on the current look.
    std::unique_ptr<wxMenu> menu = frame->BuildMenu(200);
    menu->UpdateUI(frame);
    EXPECT_TRUE(menu->IsChecked(mq::shell::WxIdOf(546)));
    EXPECT_FALSE(menu->IsChecked(mq::shell::WxIdOf(545)));

    frame->ExecuteCommand(540);
    mq::test::Pump();
    EXPECT_NE(dynamic_cast<wxRibbonAUIArtProvider*>(frame->GetRibbon()->GetArtProvider()), nullptr);
    EXPECT_TRUE(frame->IsCommandChecked(540));
}

TEST_F(LookAndReportTest, AStoredLookOutsideTheRangeShowsBlueAndStays) {
    ASSERT_TRUE(mq::registry::WriteDword(mq::registry::Root::CurrentUser, kProgramKey, u"ApplicationLook", 777));
    CMainFrame* frame = Open();
    EXPECT_EQ(RibbonPrimary(frame), 0xC2D8F1u);
    for (int id = 540; id <= 549; ++id) EXPECT_FALSE(frame->IsCommandChecked(id)) << id;
    Close();
    EXPECT_EQ(mq::registry::ReadDword(mq::registry::Root::CurrentUser, kProgramKey, u"ApplicationLook"), 777u);
}

TEST_F(LookAndReportTest, TheCaptionBarShowsOnlyWithABlogAndHidesAndShowsWithItsCheck) {
    CMainFrame* frame = Open();
    CMFCCaptionBarEx* bar = frame->GetCaptionBar();
    ASSERT_NE(bar, nullptr);
    // The program has no blog: its message would ask the user to subscribe to nothing.
    EXPECT_FALSE(bar->IsShownOnScreen());
    EXPECT_FALSE(frame->IsCommandEnabled(CMainFrame::kCaptionBarId));
    frame->ExecuteCommand(CMainFrame::kCaptionBarId);
    mq::test::Pump();
    EXPECT_FALSE(bar->IsShown());

    frame->SetWebLinks(MakerAddresses());
    mq::test::Pump();
    EXPECT_TRUE(frame->IsCommandEnabled(CMainFrame::kCaptionBarId));
    EXPECT_TRUE(frame->IsCommandChecked(CMainFrame::kCaptionBarId));
    EXPECT_TRUE(bar->IsShown());
    frame->ExecuteCommand(CMainFrame::kCaptionBarId);
    mq::test::Pump();
    EXPECT_FALSE(bar->IsShown());
    EXPECT_FALSE(frame->IsCommandChecked(CMainFrame::kCaptionBarId));
    mq::test::Screenshot("caption-hidden");
    frame->ExecuteCommand(CMainFrame::kCaptionBarId);
    mq::test::Pump();
    EXPECT_TRUE(bar->IsShown());
    EXPECT_TRUE(frame->IsCommandChecked(CMainFrame::kCaptionBarId));
}

TEST_F(LookAndReportTest, LinksOpenTheirPagesAndEmptyAddressesDisableThem) {
    CMainFrame* frame = Open();
    frame->SelectMainView(2);
    frame->Raise();
    ASSERT_TRUE(WaitFor([&] { return frame->IsShownOnScreen(); }));
    // "The application blog" on the System page, clicked with the pointer.
    const auto clickBlog = [frame] {
        wxRibbonButtonBar* bar = frame->FindRibbonButtonBar(508);
        ASSERT_NE(bar, nullptr);
        const wxRect button = bar->GetItemRect(mq::shell::WxIdOf(508));
        wxUIActionSimulator mouse;
        mouse.MouseMove(bar->ClientToScreen(button.GetPosition() + button.GetSize() / 2));
        mq::test::Pump(100);
        mouse.MouseClick();
        mq::test::Pump(300);
    };
    // The project has none of its maker's addresses: every link command is disabled.
    for (int id : mq::shell::LinkCommands()) EXPECT_FALSE(frame->IsCommandEnabled(id)) << id;
    clickBlog();
    EXPECT_EQ(Opened(), "");

    frame->SetWebLinks(MakerAddresses());
    for (int id : mq::shell::LinkCommands()) EXPECT_TRUE(frame->IsCommandEnabled(id)) << id;
    clickBlog();
    ASSERT_TRUE(WaitFor([&] { return !Opened().empty(); })) << "the enabled button opened nothing";
    frame->ExecuteCommand(520);
    ASSERT_TRUE(WaitFor([&] {
        const std::string opened = Opened();
        return std::count(opened.begin(), opened.end(), '\n') == 2;
    }));
    EXPECT_NE(Opened().find(std::string("https://maker.example/updates.shtml?myquorrel&ver=1_0_7_100\n")),
              std::string::npos);
    EXPECT_NE(Opened().find("https://maker.example/blog/\n"), std::string::npos);
}

// A command without its address is greyed as a whole: the System page's buttons draw their
// labels as greyed as their pictures and a click on them does nothing, its links are disabled,
// and the settings sheet greys "Check updates in Internet" (keeping the stored setting). With
// the addresses they all look and act enabled.
TEST_F(LookAndReportTest, CommandsWithoutTheirAddressAreGreyedAsAWhole) {
    WriteSettings({{"CheckUpdates", "yes"}});
    CMainFrame* frame = Open();
    frame->SetPosition(wxPoint(0, 0));
    frame->SelectMainView(2);
    frame->Raise();
    ASSERT_TRUE(WaitFor([&] { return frame->IsShownOnScreen(); }));
    const int buttons[] = {508, 517, 520, 510};
    const int links[] = {511, 512};
    // "Settings", on the same page, is enabled: its label is drawn in the label colour. The
    // buttons below are looked at as soon as the page is drawn: greyed from the start, not only
    // once the window has found a moment to bring them up to date.
    ASSERT_TRUE(WaitFor([&] { return LabelInkOf(frame, 456) > 20; }));
    // Opens the settings sheet with a click on "Settings" and answers OK; what its "Check updates
    // in Internet" showed: enabled, ticked.
    const auto updateOption = [&] {
        std::pair<bool, bool> shown{true, true};
        bool seen = false;
        wxTimer poll;
        poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            for (wxWindow* window : wxTopLevelWindows) {
                auto* sheet = dynamic_cast<CAppPropertySheet*>(window);
                if (seen || !sheet || !sheet->IsModal()) continue;
                seen = true;
                auto* box = dynamic_cast<wxCheckBox*>(
                    sheet->FindControl(mq::shell::kInterfacePage, CAppPropertySheet::kCheckUpdates));
                if (box) shown = {box->IsEnabled(), box->GetValue()};
                mq::test::Screenshot(shown.first ? "settings-update-check" : "settings-no-update-check");
                sheet->OnOK();
            }
        });
        poll.Start(100);
        wxRibbonButtonBar* bar = frame->FindRibbonButtonBar(456);
        const wxRect button = bar->GetItemRect(mq::shell::WxIdOf(456));
        wxUIActionSimulator mouse;
        mouse.MouseMove(bar->ClientToScreen(button.GetPosition() + button.GetSize() / 2));
        mq::test::Pump(100);
        mouse.MouseClick();
        EXPECT_TRUE(WaitFor([&] { return seen; }, 20000)) << "the settings sheet did not open";
        poll.Stop();
        mq::test::Pump(200);
        return shown;
    };

    mq::test::Screenshot("system-ribbon-without-addresses");
    for (int id : buttons) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(frame->IsCommandEnabled(id));
        EXPECT_EQ(LabelInkOf(frame, id), 0) << "drawn in the enabled label's colour";
        wxRibbonButtonBar* bar = frame->FindRibbonButtonBar(id);
        const wxRect button = bar->GetItemRect(mq::shell::WxIdOf(id));
        wxUIActionSimulator mouse;
        mouse.MouseMove(bar->ClientToScreen(button.GetPosition() + button.GetSize() / 2));
        mq::test::Pump(100);
        mouse.MouseClick();
        mq::test::Pump(300);
    }
    for (int id : links) {
        auto* link = dynamic_cast<wxHyperlinkCtrl*>(frame->FindWindow(mq::shell::WxIdOf(id)));
        ASSERT_NE(link, nullptr) << id;
        EXPECT_FALSE(link->IsEnabled()) << id;
    }
    EXPECT_EQ(Opened(), "") << "a greyed button opened something";
    EXPECT_EQ(updateOption(), std::make_pair(false, false));
    EXPECT_TRUE(m_pApp->GetBool(u"CheckUpdates")) << "the stored setting stays";

    // The shown page's buttons and links take the new addresses at the window's next idle time.
    frame->SetWebLinks(MakerAddresses());
    for (int id : buttons) EXPECT_TRUE(WaitFor([&] { return LabelInkOf(frame, id) > 20; })) << id;
    for (int id : links)
        EXPECT_TRUE(WaitFor([&] { return frame->FindWindow(mq::shell::WxIdOf(id))->IsEnabled(); })) << id;
    mq::test::Screenshot("system-ribbon-with-addresses");
    EXPECT_EQ(updateOption(), std::make_pair(true, true));
}

TEST_F(LookAndReportTest, ANewerVersionIsAskedOnTheGuiThreadAndYesOpensTheUpdatesPage) {
    const std::string certs = home.Root() + "/certs";
    stdfs::create_directories(certs);
    mq::test::TlsFrontServer server(certs);
    ASSERT_TRUE(server.IsReady());
    server.Backend().Route("/pad.xml", mq::test::HttpResponse("200 OK", "",
                                                              "<XML_DIZ_INFO><Program_Info><Program_Version>1.0.7.101"
                                                              "</Program_Version></Program_Info></XML_DIZ_INFO>"));
    mq::clock::SetForTesting([] {
        SYSTEMTIME now{};
        now.wYear = 2026;
        now.wMonth = 12;
        now.wDay = 15;
        now.wHour = 10;
        return now;
    });
    CMainFrame* frame = Open();
    frame->SetWebLinks(MakerAddresses());
    auto* windows = new CAnsweringWindows(*m_pApp, IDYES);
    frame->SetWindows(std::unique_ptr<IFrameWindows>(windows));
    // Timer 8 found the check switched off; now it is on, and the description is the test's.
    frame->SetUpdateCheckSource(CString::FromUtf8(server.Url("/pad.xml")), server.CertificateFile());
    m_pApp->SetBool(u"CheckUpdates", true);
    frame->Lifecycle().CheckForUpdates();
    ASSERT_TRUE(WaitFor([&] { return !windows->asked.empty(); }));
    EXPECT_EQ(windows->asked, std::vector<int>{394});
    EXPECT_EQ(windows->askedOn, std::this_thread::get_id());
    ASSERT_TRUE(WaitFor([&] { return !Opened().empty(); }));
    EXPECT_EQ(Opened(), "https://maker.example/updates.shtml?myquorrel&ver=1_0_7_100\n");
    EXPECT_EQ(server.Backend().Targets(), std::vector<std::string>{"/pad.xml"});
    // Once per start.
    frame->Lifecycle().CheckForUpdates();
    mq::test::Pump(200);
    EXPECT_EQ(windows->asked.size(), 1u);
}

TEST_F(LookAndReportTest, TheCheckGoesThroughTheProxyWithTheStoredCredentials) {
    mq::test::CannedHttpServer proxy;
    setenv("https_proxy", ("http://127.0.0.1:" + std::to_string(proxy.Port())).c_str(), 1);
    mq::clock::SetForTesting([] {
        SYSTEMTIME now{};
        now.wYear = 2026;
        now.wMonth = 12;
        now.wDay = 28;
        return now;
    });
    CMainFrame* frame = Open();
    m_pApp->SetBool(u"ProxyEnable", true);
    m_pApp->SetProtectedString(u"ProxyLogin", u"alice");
    m_pApp->SetProtectedString(u"ProxyPassword", u"s3cret-Pw");
    m_pApp->SetBool(u"CheckUpdates", true);
    frame->SetUpdateCheckSource(u"https://127.0.0.1:9/pad.xml", std::string());
    frame->Lifecycle().CheckForUpdates();
    EXPECT_TRUE(proxy.WaitForRequest("127.0.0.1:9", std::chrono::seconds(60)));
    unsetenv("https_proxy");
    const std::vector<std::string> requests = proxy.Requests();
    ASSERT_FALSE(requests.empty());
    // "alice:s3cret-Pw" in Base64.
    EXPECT_NE(requests[0].find("Proxy-Authorization: Basic YWxpY2U6czNjcmV0LVB3"), std::string::npos) << requests[0];
}

TEST_F(LookAndReportTest, ClosingEndsAStalledUpdateCheck) {
    const std::string certs = home.Root() + "/certs";
    stdfs::create_directories(certs);
    mq::test::TlsFrontServer server(certs);
    ASSERT_TRUE(server.IsReady());
    server.Backend().Stall("/pad.xml", "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n<XML");
    mq::clock::SetForTesting([] {
        SYSTEMTIME now{};
        now.wYear = 2026;
        now.wMonth = 12;
        now.wDay = 1;
        return now;
    });
    CMainFrame* frame = Open();
    // Timer 8 found the check switched off; now it is on, and the description is the test's.
    frame->SetUpdateCheckSource(CString::FromUtf8(server.Url("/pad.xml")), server.CertificateFile());
    m_pApp->SetBool(u"CheckUpdates", true);
    frame->Lifecycle().CheckForUpdates();
    ASSERT_TRUE(server.Backend().WaitForRequest("/pad.xml", std::chrono::seconds(60)));
    EXPECT_TRUE(frame->GetUpdateCheck().IsRunning());
    Close();  // within the fixture's generous bound
}

TEST_F(LookAndReportTest, StartUpOffersTheEarlierCrashAndCancelDeletesIt) {
    ASSERT_TRUE(mq::fs::MakeDirectories(m_data));
    ASSERT_TRUE(WriteText(m_data + "My Quorrel.RPT", "report"));
    ASSERT_TRUE(WriteText(m_data + "My Quorrel.RPT.dmp", "map"));
    // Looks at the dialog once it is up, then presses Cancel.
    wxString title, problem;
    bool crashFilesChecked = false, crashFilesEnabled = true, registryChecked = false, settingsChecked = false;
    bool seen = false;
    wxTimer poll;
    poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        for (wxWindow* top : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<CExceptionDlg*>(top);
            if (!dialog || !dialog->IsModal() || seen) continue;
            seen = true;
            mq::test::Screenshot("previous-run-report");
            title = dialog->GetTitle();
            problem = dialog->GetProblemText()->GetLabel();
            crashFilesChecked = dialog->GetCheck(CExceptionDlg::kCrashFilesCheck)->GetValue();
            crashFilesEnabled = dialog->GetCheck(CExceptionDlg::kCrashFilesCheck)->IsEnabled();
            registryChecked = dialog->GetCheck(CExceptionDlg::kRegistryCheck)->GetValue();
            settingsChecked = dialog->GetCheck(CExceptionDlg::kSettingsCheck)->GetValue();
            wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
            cancel.SetEventObject(dialog->FindWindow(wxID_CANCEL));
            dialog->GetEventHandler()->ProcessEvent(cancel);
        }
    });
    poll.Start(100);
    Open();
    poll.Stop();
    ASSERT_TRUE(seen);
    EXPECT_EQ(title, "My Quorrel has found out problems");
    EXPECT_EQ(problem, mq::ui::ToWx(LoadResString(234)));
    EXPECT_EQ(problem, "My Quorrel has found out problems at the previous start.");
    EXPECT_TRUE(crashFilesChecked);
    EXPECT_FALSE(crashFilesEnabled);
    EXPECT_TRUE(registryChecked);
    EXPECT_TRUE(settingsChecked);
    EXPECT_FALSE(stdfs::exists(m_data + "My Quorrel.RPT"));
    EXPECT_FALSE(stdfs::exists(m_data + "My Quorrel.RPT.dmp"));
}

TEST_F(LookAndReportTest, TheBugReportOpensWithoutARecipientWhileThereIsNoSupportMailbox) {
    ASSERT_TRUE(mq::fs::MakeDirectories(m_data));
    ASSERT_TRUE(WriteText(m_data + "My Quorrel.RPT", "report"));
    CExceptionDlg dialog(nullptr, CExceptionReport::PathsIn(CString(m_data)));
    std::vector<CMailMessage> sent;
    dialog.SetMailer([&](const CMailMessage& message) {
        sent.push_back(message);
        return true;
    });
    dialog.SetNotifier([](const CString&, bool) {});
    dialog.CallAfter([&] {
        wxWindow* ok = dialog.FindWindow(wxID_OK);
        ASSERT_NE(ok, nullptr);
        dialog.Raise();
        mq::test::Pump(200);
        wxUIActionSimulator mouse;
        mouse.MouseMove(ok->GetScreenRect().GetPosition() + ok->GetSize() / 2);
        mq::test::Pump(100);
        mouse.MouseClick();
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].m_strRecipientAddress, CString());
    EXPECT_EQ(sent[0].m_strSubject, CString(u"My Quorrel Bug Report"));
}

// "Yes" at the start after a crash whose mail program does not open, then another crash and "No,
// thanks": no report, dump or copy of either is left, the copies never carried the proxy login
// or password, and the next start offers nothing.
TEST_F(LookAndReportTest, AFailedSendAndNoThanksLeaveNoReportOrCopyAndTheNextStartOffersNothing) {
    ASSERT_TRUE(mq::fs::MakeDirectories(m_data));
    // The login and password as the settings keep them, scrambled.
    WriteSettings({{"ProxyEnable", "yes"},
                   {"ProxyLogin", "76;111;103;105;110;83;101;99;"},
                   {"ProxyPassword", "80;119;83;101;99;114;101;116;"}});
    const std::string report = m_data + "My Quorrel.RPT", dump = m_data + "My Quorrel.RPT.dmp";
    const std::string copies = m_data + "Bug report";
    ASSERT_TRUE(WriteText(report, "report"));
    ASSERT_TRUE(WriteText(dump, "map"));
    const auto clickOn = [](wxWindow* button) {
        ASSERT_NE(button, nullptr);
        wxUIActionSimulator mouse;
        mouse.MouseMove(button->GetScreenRect().GetPosition() + button->GetSize() / 2);
        mq::test::Pump(100);
        mouse.MouseClick();
    };
    {
        CExceptionDlg dialog(nullptr, CExceptionReport::PathsIn(CString(m_data)));
        dialog.SetPreviousRunMode(true);
        std::string handed;
        dialog.SetMailer([&](const CMailMessage& message) {
            for (const CStringPair& file : *message.m_pAttachments) {
                std::string text;
                EXPECT_TRUE(mq::fs::ReadFile(file.m_strFirst.ToUtf8(), text)) << file.m_strFirst.ToUtf8();
                handed += text;
            }
            return false;
        });
        CString notice;
        bool error = false;
        dialog.SetNotifier([&](const CString& text, bool isError) {
            notice = text;
            error = isError;
        });
        dialog.CallAfter([&] {
            dialog.Raise();
            mq::test::Pump(200);
            clickOn(dialog.FindWindow(wxID_OK));
        });
        EXPECT_EQ(dialog.ShowModal(), wxID_OK);
        EXPECT_EQ(notice, CString(u"Error, the message hasn't been sent."));
        EXPECT_TRUE(error);
        EXPECT_NE(handed.find("report"), std::string::npos);
        EXPECT_NE(handed.find("ProxyLogin"), std::string::npos);
        for (const char* secret : {"76;111;103", "80;119;83"}) EXPECT_EQ(handed.find(secret), std::string::npos);
    }
    for (const std::string& left : {report, dump, copies}) EXPECT_FALSE(stdfs::exists(left)) << left;

    // Another crash, with the copies of an earlier mail still there: "No, thanks" at the start.
    ASSERT_TRUE(WriteText(report, "report"));
    ASSERT_TRUE(WriteText(dump, "map"));
    ASSERT_TRUE(WriteText(copies + "/settings.xml", "<AppSettings/>"));
    int offered = 0;
    wxTimer poll;
    poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        for (wxWindow* top : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<CExceptionDlg*>(top);
            if (!dialog || !dialog->IsModal() || !dialog->IsShownOnScreen()) continue;
            poll.Stop();
            ++offered;
            dialog->Raise();
            mq::test::Pump(200);
            clickOn(dialog->FindWindow(wxID_CANCEL));
        }
    });
    poll.Start(100);
    Open();
    EXPECT_EQ(offered, 1);
    for (const std::string& left : {report, dump, copies}) EXPECT_FALSE(stdfs::exists(left)) << left;
    Close();

    // The next start offers nothing.
    poll.Start(100);
    Open();
    poll.Stop();
    EXPECT_EQ(offered, 1);
}

TEST_F(LookAndReportTest, TheCrashTimeDialogKeepsTheFilesOnCancel) {
    ASSERT_TRUE(mq::fs::MakeDirectories(m_data));
    ASSERT_TRUE(WriteText(m_data + "My Quorrel.RPT", "report"));
    CExceptionDlg dialog(nullptr, CExceptionReport::PathsIn(CString(m_data)));
    EXPECT_TRUE(dialog.ReportFilesExist());
    dialog.CallAfter([&] {
        EXPECT_EQ(dialog.GetTitle(), "My Quorrel is crashed!");
        EXPECT_EQ(dialog.GetProblemText()->GetLabel(),
                  "The critical error is found and My Quorrel won't work normally!");
        dialog.OnCancel();
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    EXPECT_TRUE(stdfs::exists(m_data + "My Quorrel.RPT"));
}

}  // namespace
