// The start wizard on the X display: the buttons of each page and the "Don't show again" box, a
// too long login refused on Next and on Finish with nothing written, the tips following 1105 at
// once, Cancel and Finish, and a link of its HTML page opening outside while the page stays.
#include "StartWizardDlg.h"

#include "GuiTestKit.h"
#include "HtmlCtrlExView.h"
#include "KeyboardFocus.h"
#include "WebKitGlue.h"
#include "WebTestKit.h"
#include "WizardTestKit.h"
#include "WxText.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/webview.h>
#include <nlohmann/json.hpp>

using mq::test::CFakeActions;
using mq::test::CFakeStore;
using mq::test::Pump;
using mq::test::WaitFor;
using namespace mq::shell;

namespace {

// Fixture for the wizard tests: each test builds a wizard over a fake store, fake actions and a
// list of shown tips. The values put in the store decide what the pages start with: proxy off with
// empty fields, tooltips on, demonstration data to be installed, and the wizard to be shown at
// start.
class StartWizardTest : public ::testing::Test {
protected:
    void SetUp() override {
        mq::test::PrepareWebKitForXvfb();
        store.values = {{"ShowBallonTooltip", "yes"}, {"ProxyEnable", "no"},      {"ProxyLogin", ""},
                        {"ProxyPassword", ""},        {"AuthorName", "Ann"},      {"ResultArchivePath", ""},
                        {"VigiletsPath", ""},         {"InstallDemoData", "yes"}, {"InstalledDemoData", "no"},
                        {"ShowStartupWizard", "yes"}};
    }
    void TearDown() override {
        // wizard is a weak reference, so it is null here when a test has already destroyed the
        // wizard. Pump lets the pending destruction run before the next test starts.
        if (wizard) wizard->Destroy();
        Pump(50);
    }
    CStartWizardDlg& Open(const mq::shell::CWebLinkAddresses& links = mq::shell::CWebLinkAddresses::Program()) {
        // Each Open replaces the wizard in the weak reference, so a test may open several in a
        // row.
        wizard = new CStartWizardDlg(nullptr, store, actions, &shownTips, 525, links);
        wizard->SetQuiet(true);
        // Reset so that Ended reads only how this wizard ended, not an earlier one's.
        endCode = 0;
        wizard->Bind(wxEVT_WIZARD_FINISHED, [this](wxWizardEvent& event) {
            endCode = wxID_OK;
            // Skip lets the wizard's own finish and cancel handling still run after the code is
            // recorded.
            event.Skip();
        });
        wizard->Bind(wxEVT_WIZARD_CANCEL, [this](wxWizardEvent& event) {
            endCode = wxID_CANCEL;
            event.Skip();
        });
        // Shown without a modal loop, so the test keeps control and drives the pages itself; Pump
        // lets the first page lay out and draw.
        wizard->ShowModeless();
        Pump(100);
        return *wizard;
    }
    // Looks over the whole wizard by id; null when no window has the id or it is not a wxButton.
    wxButton* Button(int id) { return dynamic_cast<wxButton*>(wizard->FindWindow(id)); }
    // A press of the wizard's button, as a click sends it.
    void Press(int id) {
        wxButton* button = Button(id);
        ASSERT_NE(button, nullptr) << id;
        // The event goes through the button's own handler chain as a click's would, so no pointer
        // or window manager is needed.
        wxCommandEvent event(wxEVT_BUTTON, id);
        event.SetEventObject(button);
        button->ProcessWindowEvent(event);
        Pump(50);
    }
    // The wizard ended with `code`: shown without waiting, it goes away when it ends.
    bool Ended(int code) {
        // Pump first, so that the end of the wizard and its hiding are handled before they are
        // checked.
        Pump(50);
        // Both checks must hold: a wizard that was hidden but recorded the other code does not
        // count.
        return (!wizard || !wizard->IsShown()) && endCode == code;
    }
    // Always searches the settings page, even while another page is active, as the refused-Finish
    // case does from the last page.
    wxTextCtrl* Edit(int id) { return dynamic_cast<wxTextCtrl*>(wizard->FindControl(kSettingsPage, id)); }

    CFakeStore store;
    CFakeActions actions;
    std::vector<int> shownTips;
    // Becomes null once the window is destroyed.
    wxWeakRef<CStartWizardDlg> wizard;
    // 0 until the wizard finishes (wxID_OK) or is cancelled (wxID_CANCEL).
    int endCode = 0;
};

TEST_F(StartWizardTest, EachPageOffersItsButtonsAndTheBoxSitsAtTheBottomLeft) {
    CStartWizardDlg& w = Open();
    EXPECT_EQ(w.GetTitle(), "My Quorrel quick settings");
    ASSERT_NE(w.GetDontShowAgain(), nullptr);
    EXPECT_EQ(w.GetDontShowAgain()->GetLabel(), "Don't show again");
    EXPECT_FALSE(w.GetDontShowAgain()->GetValue());
    const wxRect box = w.GetDontShowAgain()->GetRect();
    // The box counts as bottom left when it is within 40 pixels of the left edge, lies no higher
    // than 10 pixels above Cancel's top, and lies below the welcome page.
    EXPECT_LT(box.x, 40);
    EXPECT_GT(box.y, Button(wxID_CANCEL)->GetRect().y - 10) << "in the row of the buttons";
    EXPECT_GT(box.y, w.GetWizardPage(kWelcomePage)->GetRect().GetBottom()) << "below the page";

    // Back is enabled from the second page on, and only the last page's forward button reads
    // Finish.
    const struct Page {
        int page;
        bool back;
        const char* next;
        const char* screenshot;
    } pages[] = {{kWelcomePage, false, "&Next >", "wizard_welcome"},
                 {kSettingsPage, true, "&Next >", "wizard_settings"},
                 {kDemoPage, true, "&Finish", "wizard_demo"}};
    for (const Page& p : pages) {
        SCOPED_TRACE(p.page);
        EXPECT_EQ(w.GetActivePage(), p.page);
        EXPECT_EQ(Button(wxID_BACKWARD)->IsEnabled(), p.back);
        EXPECT_TRUE(Button(wxID_FORWARD)->IsEnabled());
        EXPECT_EQ(Button(wxID_FORWARD)->GetLabel(), p.next);
        EXPECT_GT(Button(wxID_CANCEL)->GetRect().y, w.GetWizardPage(p.page)->GetRect().GetBottom());
        // Lets the page finish drawing before the screenshot is taken.
        Pump(300);
        mq::test::Screenshot(p.screenshot);
        // The last page is not pressed on: Finish would end the wizard before its radio button is
        // checked.
        if (p.page != kDemoPage) Press(wxID_FORWARD);
    }
    auto* install = dynamic_cast<wxRadioButton*>(w.FindControl(kDemoPage, CStartWizardDlg::kInstall));
    ASSERT_NE(install, nullptr);
    // Selected because the store starts with InstallDemoData "yes".
    EXPECT_TRUE(install->GetValue());
    EXPECT_EQ(install->GetLabel(), "I want to install the demonstration data");
}

TEST_F(StartWizardTest, ATooLongLoginIsRefusedOnNextAndOnFinish) {
    CStartWizardDlg& w = Open();
    Press(wxID_FORWARD);
    ASSERT_EQ(w.GetActivePage(), kSettingsPage);
    // Proxy off: the fields are disabled but keep their texts.
    EXPECT_FALSE(Edit(CStartWizardDlg::kLogin)->IsEnabled());
    // ChangeValue sets the text without sending a text event. 256 characters is one over the
    // limit, and the check applies even though the field is disabled.
    Edit(CStartWizardDlg::kLogin)->ChangeValue(wxString(256, 'x'));
    Press(wxID_FORWARD);
    EXPECT_EQ(w.GetActivePage(), kSettingsPage);
    EXPECT_EQ(w.LastMessage().ToUtf8(), "Enter no more than 255 characters.");

    // Through to the last page, then the field made too long again: Finish comes back here.
    Edit(CStartWizardDlg::kLogin)->ChangeValue(wxString(255, 'x'));
    Press(wxID_FORWARD);
    ASSERT_EQ(w.GetActivePage(), kDemoPage);
    // Changed behind the last page. The following Finish must check it again and return to the
    // settings page.
    Edit(CStartWizardDlg::kLogin)->ChangeValue(wxString(256, 'x'));
    Press(wxID_FORWARD);
    EXPECT_EQ(w.GetActivePage(), kSettingsPage);
    EXPECT_EQ(w.LastMessage().ToUtf8(), "Enter no more than 255 characters.");
    EXPECT_TRUE(w.IsShown());
    EXPECT_EQ(endCode, 0);
    // Neither the refused Next nor the refused Finish may write to the store.
    EXPECT_TRUE(store.writes.empty()) << store.writes.front();
}

TEST_F(StartWizardTest, FinishAndCancelWriteWhatTheyShould) {
    {
        CStartWizardDlg& w = Open();
        Press(wxID_FORWARD);
        auto* proxy = dynamic_cast<wxCheckBox*>(w.FindControl(kSettingsPage, CStartWizardDlg::kUseProxy));
        // SetValue sends no event, so the checkbox event is sent by hand. It is what makes the
        // wizard enable the proxy fields.
        proxy->SetValue(true);
        wxCommandEvent clicked(wxEVT_CHECKBOX, CStartWizardDlg::kUseProxy);
        clicked.SetEventObject(proxy);
        proxy->ProcessWindowEvent(clicked);
        EXPECT_TRUE(Edit(CStartWizardDlg::kLogin)->IsEnabled());
        Edit(CStartWizardDlg::kLogin)->ChangeValue("user");
        Press(wxID_FORWARD);
        auto* skip = dynamic_cast<wxRadioButton*>(w.FindControl(kDemoPage, CStartWizardDlg::kDoNotInstall));
        skip->SetValue(true);
        Press(wxID_FORWARD);
        EXPECT_TRUE(Ended(wxID_OK));
        // Finish leaves the show-at-start answer as it was, because the box stayed unticked.
        EXPECT_EQ(store.values["ShowStartupWizard"], "yes");
        EXPECT_EQ(store.values["ProxyEnable"], "yes");
        // The typed login is written with "protected:" in front of it.
        EXPECT_EQ(store.values["ProxyLogin"], "protected:user");
        EXPECT_EQ(store.values["InstallDemoData"], "no");
    }
    // Cancel writes one value and nothing else: ShowStartupWizard is "no" when the box is ticked
    // and "yes" otherwise.
    for (bool dontShow : {true, false}) {
        SCOPED_TRACE(dontShow);
        store.writes.clear();
        CStartWizardDlg& w = Open();
        w.GetDontShowAgain()->SetValue(dontShow);
        Press(wxID_CANCEL);
        EXPECT_TRUE(Ended(wxID_CANCEL));
        EXPECT_EQ(store.writes, std::vector<std::string>{dontShow ? "ShowStartupWizard=no" : "ShowStartupWizard=yes"});
    }
}

TEST_F(StartWizardTest, TheTipsFollowTheTrainingBoxAtOnce) {
    for (bool tips : {true, false}) {
        SCOPED_TRACE(tips);
        // Reset on each round, so each round starts from tooltips on and no recorded writes.
        shownTips.clear();
        store.values["ShowBallonTooltip"] = "yes";
        store.writes.clear();
        CStartWizardDlg& w = Open();
        Press(wxID_FORWARD);
        EXPECT_TRUE(w.GetWizardPage(kSettingsPage)->Tip().IsShown()) << "the Settings page's tip";
        auto* box = dynamic_cast<wxCheckBox*>(w.FindControl(kSettingsPage, CStartWizardDlg::kShowTooltips));
        box->SetValue(tips);
        wxCommandEvent clicked(wxEVT_CHECKBOX, CStartWizardDlg::kShowTooltips);
        clicked.SetEventObject(box);
        box->ProcessWindowEvent(clicked);
        // The box writes its setting at once, before Finish and before leaving the page.
        EXPECT_EQ(store.writes, std::vector<std::string>{tips ? "ShowBallonTooltip=yes" : "ShowBallonTooltip=no"});
        Press(wxID_FORWARD);
        ASSERT_EQ(w.GetActivePage(), kDemoPage);
        EXPECT_FALSE(w.GetWizardPage(kSettingsPage)->Tip().IsShown()) << "hidden when its page is left";
        // The last page's tip follows the box as set on the previous page.
        EXPECT_EQ(w.GetWizardPage(kDemoPage)->Tip().IsShown(), tips);
        if (tips) mq::test::Screenshot("wizard_demo_tip");
        // Destroyed on each round, so the next Open gets a new wizard.
        wizard->Destroy();
        Pump(50);
    }
}

TEST_F(StartWizardTest, ALinkOfTheWelcomePageOpensOutsideAndThePageStays) {
    std::vector<std::string> opened;
    // Links are recorded instead of being opened. Returning true reports that the opening
    // succeeded.
    mq::ui::SetExternalOpener([&](const CString& url) {
        opened.push_back(url.ToUtf8());
        return true;
    });
    mq::shell::CWebLinkAddresses links;
    links.home = u"https://maker.example/";
    CStartWizardDlg& w = Open(links);
    mq::ui::CHtmlCtrlEx* html = w.GetHtml(kWelcomePage);
    ASSERT_NE(html, nullptr);
    // The welcome page must keep this address, both when it first loads and after the click.
    const std::string page = "qlres://app/23/525";
    ASSERT_TRUE(WaitFor([&] { return html->GetLocationUrl().ToUtf8() == page; }));
    // The link shows once the page has its address.
    std::optional<std::string> rect;
    // The script returns the centre of the link as JSON, or an empty string while the link has no
    // width yet. The loop waits until the link is laid out.
    ASSERT_TRUE(WaitFor([&] {
        rect = mq::test::Eval(*html,
                              "(function(a){var r=a.getBoundingClientRect();return r.width>0?"
                              "JSON.stringify([r.left+r.width/2,r.top+r.height/2]):'';})"
                              "(document.getElementById('site_link'))");
        return rect && !rect->empty();
    }));
    const auto xy = nlohmann::json::parse(*rect);
    mq::test::Screenshot("wizard_welcome_page");
    // Raised so that the simulated click lands on the wizard and not on another window.
    w.Raise();
    Pump(50);
    wxUIActionSimulator sim;
    // The page's coordinates are taken as client coordinates of the web view, then turned into
    // screen coordinates for the pointer.
    sim.MouseMove(html->GetWebView()->ClientToScreen(wxPoint(xy[0].get<int>(), xy[1].get<int>())));
    Pump(100);
    sim.MouseClick();
    ASSERT_TRUE(WaitFor([&] { return !opened.empty(); }));
    EXPECT_EQ(opened, std::vector<std::string>{"https://maker.example/"});
    Pump(300);
    // The address is unchanged after the pause, so the click did not navigate the view itself.
    EXPECT_EQ(html->GetLocationUrl().ToUtf8(), page);
    EXPECT_EQ(w.GetActivePage(), kWelcomePage);
    // Reset, so that later tests do not keep recording links.
    mq::ui::SetExternalOpener(nullptr);
}

// Under a window manager, which gives the wizard the keyboard when it opens.
using StartWizardWmTest = StartWizardTest;

// Run as the program runs it, each page opens with its first control holding the keyboard and
// its ring drawn: "Next" on the greeting (its page view takes the keyboard only when the user
// goes into it), the training box on the settings, the chosen answer on the demonstration data.
// Return goes on from each and finishes on the last.
TEST_F(StartWizardWmTest, EachPageGivesItsFirstControlTheKeyboardWithItsRingDrawn) {
    // Built without Open and later run through Run, as the program does. No finish or cancel
    // handlers are bound, so endCode is not used here.
    wizard = new CStartWizardDlg(nullptr, store, actions, &shownTips);
    wizard->SetQuiet(true);
    const struct Page {
        int page;
        int control;  // on the page; 0: the wizard's "Next"
        const char* screenshot;
    } pages[] = {{kWelcomePage, 0, "wizard_keyboard_welcome"},
                 {kSettingsPage, CStartWizardDlg::kShowTooltips, "wizard_keyboard_settings"},
                 {kDemoPage, CStartWizardDlg::kInstall, "wizard_keyboard_demo"}};
    // For each page, waits until the page is active, the expected control holds the keyboard and
    // the ring is drawn, then presses Return.
    const auto walk = [&] {
        for (const Page& p : pages) {
            SCOPED_TRACE(p.page);
            wxWindow* control = p.control ? wizard->FindControl(p.page, p.control) : Button(wxID_FORWARD);
            ASSERT_NE(control, nullptr);
            // Names the window holding the keyboard, for the failure message only.
            const auto holder = [&] {
                wxWindow* focus = wxWindow::FindFocus();
                return focus ? focus->GetLabel() : wxString("(none)");
            };
            EXPECT_TRUE(WaitFor([&] {
                return wizard->GetActivePage() == p.page && wxWindow::FindFocus() == control &&
                       mq::ui::FocusRingShown(wizard);
            })) << holder()
                << " holds the keyboard, not " << control->GetLabel()
                << "; ring shown: " << mq::ui::FocusRingShown(wizard);
            Pump(200);
            mq::test::Screenshot(p.screenshot);
            wxUIActionSimulator keys;
            // Return goes to whatever holds the keyboard. On the last page it finishes, so no next
            // page is awaited there.
            keys.Char(WXK_RETURN);
            if (p.page != kDemoPage) {
                ASSERT_TRUE(WaitFor([&] { return wizard->GetActivePage() == p.page + 1; }));
            }
        }
    };
    bool walked = false;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        // Run blocks in the wizard's modal loop, so the walk runs from this timer inside that
        // loop. It starts only once the wizard is modal and on screen. The flag stops a second
        // walk, because WaitFor runs events and the timer could fire again before Stop takes
        // effect.
        if (walked || !wizard->IsModal() || !wizard->IsShownOnScreen()) return;
        walked = true;
        timer.Stop();
        walk();
        // If the walk did not end the wizard within 20000 ms, the wizard is cancelled so that Run
        // returns.
        if (!WaitFor([&] { return !wizard->IsModal(); }, 20000)) {
            ADD_FAILURE() << "the wizard is still open";
            wizard->EndModal(wxID_CANCEL);
        }
    });
    timer.Start(20);
    EXPECT_TRUE(wizard->Run());
    EXPECT_TRUE(walked);
    // Still "yes", because the install answer held the keyboard and Return finished with it.
    EXPECT_EQ(store.values["InstallDemoData"], "yes");
}

}  // namespace
