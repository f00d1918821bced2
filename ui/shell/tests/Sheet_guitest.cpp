// The settings sheet on the X display: its pages in order, a failed check keeping it open with
// nothing written, the proxy fields following "Enable proxy", the spin buttons, command 456's
// function over the main window's settings, and settings confirmed with OK on disk at once.
#include "AppPropertySheet.h"
#include "BoxTypist.h"
#include "FrameFixture.h"
#include "WxText.h"

#include <wx/bookctrl.h>
#include <wx/checkbox.h>
#include <wx/listbook.h>
#include <wx/listctrl.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <optional>

using mq::test::WaitFor;
using namespace mq::shell;

namespace {

class SheetTest : public CFrameFixture {
protected:
    void SetUp() override {
        CFrameFixture::SetUp();
        WriteSettings({{"ProxyLogin", ""}, {"TaskThreadMaxCount", "3"}});
        ASSERT_TRUE(settings.LoadSettings(CString(m_data + "settings.xml"), u"1.0.7.100"));
        settings.SetProtectedString(u"ProxyLogin", u"proxyuser");
        settings.SetProtectedString(u"ProxyPassword", u"pw");
        ASSERT_TRUE(settings.SaveSettings(CString(m_data + "settings.xml")));
    }
    wxTextCtrl* Edit(CAppPropertySheet& sheet, int page, int id) {
        return dynamic_cast<wxTextCtrl*>(sheet.FindControl(page, id));
    }
    CXMLAppSettings settings;
};

class CNoActions : public ISheetActions {
public:
    bool MakeFolder(const CString&, CString&) override { return true; }
    bool SetAutostart(bool, CString&) override { return true; }
};

void ClickAt(const wxPoint& screen) {
    wxUIActionSimulator pointer;
    pointer.MouseMove(screen);
    mq::test::Pump(50);
    pointer.MouseClick();
}

wxPoint MiddleOf(const wxWindow* window) {
    const wxRect box = window->GetScreenRect();
    return {box.x + box.width / 2, box.y + box.height / 2};
}

// What the user does once the settings sheet is on screen, with the pointer and the keyboard:
// ticks or clears "Close" to the tray, picks the Vigilets page from the list on the left, types
// `threads` over the thread count and presses OK.
class CSheetUser {
public:
    explicit CSheetUser(const wxString& threads) : m_strThreads(threads) {
        m_Timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Act(); });
        m_Timer.Start(50);
    }
    bool Done() const { return m_bDone; }

private:
    void Act() {
        auto* sheet = dynamic_cast<CAppPropertySheet*>(mq::test::ShownModalDialog());
        if (m_bStarted || !sheet || !sheet->IsShownOnScreen()) return;
        m_bStarted = true;
        auto* closeToTray =
            dynamic_cast<wxCheckBox*>(sheet->FindControl(kInterfacePage, CAppPropertySheet::kCloseToTray));
        const bool ticked = closeToTray->GetValue();
        ClickAt(MiddleOf(closeToTray));
        ASSERT_TRUE(WaitFor([&] { return closeToTray->GetValue() != ticked; }));

        wxListView* pages = dynamic_cast<wxListbook*>(sheet->GetBookCtrl())->GetListView();
        wxRect item;
        ASSERT_TRUE(pages->GetItemRect(kTasksPage, item));
        ClickAt(pages->ClientToScreen(item.GetPosition() + item.GetSize() / 2));
        auto* threads = dynamic_cast<wxTextCtrl*>(sheet->FindControl(kTasksPage, CAppPropertySheet::kThreadCount));
        ASSERT_TRUE(WaitFor([&] { return threads->IsShownOnScreen(); }));
        ClickAt(MiddleOf(threads));
        ASSERT_TRUE(WaitFor([&] { return wxWindow::FindFocus() == threads; }));
        wxUIActionSimulator keys;
        keys.Char('a', wxMOD_CONTROL);
        keys.Text(m_strThreads.utf8_str());
        ASSERT_TRUE(WaitFor([&] { return threads->GetValue() == m_strThreads; }));
        mq::test::Screenshot("settings_sheet_threads");
        ClickAt(MiddleOf(sheet->FindWindow(wxID_OK)));
        m_bDone = true;
    }

    wxString m_strThreads;
    wxTimer m_Timer;
    bool m_bStarted = false;
    bool m_bDone = false;
};

}  // namespace

TEST_F(SheetTest, AFailedCheckKeepsTheSheetOpenOnItsPageWithNothingWritten) {
    CAppSettingsStore store(settings);
    CNoActions actions;
    auto* sheet = new CAppPropertySheet(nullptr, store, actions);
    sheet->SetQuiet(true);
    sheet->Show();
    wxBookCtrlBase* book = sheet->GetBookCtrl();
    ASSERT_EQ(book->GetPageCount(), 4u);
    EXPECT_EQ(book->GetPageText(0), "Interface");
    EXPECT_EQ(book->GetPageText(1), "Vigilets");
    EXPECT_EQ(book->GetPageText(2), "Snapshots");
    EXPECT_EQ(book->GetPageText(3), "Web");
    EXPECT_EQ(sheet->GetTitle(), "My Quorrel settings");
    book->SetSelection(1);
    mq::test::Pump(100);
    mq::test::Screenshot("settings_sheet");
    book->SetSelection(0);
    Edit(*sheet, kTasksPage, CAppPropertySheet::kThreadCount)->ChangeValue("9");
    sheet->OnOK();
    EXPECT_EQ(sheet->LastMessage(), u"Enter an integer between 1 and 5.");
    EXPECT_EQ(book->GetSelection(), kTasksPage);
    EXPECT_TRUE(sheet->IsShown());
    EXPECT_FALSE(settings.IsModified()) << "nothing written";
    sheet->Destroy();
}

TEST_F(SheetTest, EnableProxyEnablesTheTwoFieldsWithoutClearingThem) {
    CAppSettingsStore store(settings);
    CNoActions actions;
    auto* sheet = new CAppPropertySheet(nullptr, store, actions);
    sheet->Show();
    wxTextCtrl* login = Edit(*sheet, kWebPage, CAppPropertySheet::kProxyLogin);
    wxTextCtrl* password = Edit(*sheet, kWebPage, CAppPropertySheet::kProxyPassword);
    ASSERT_TRUE(login && password);
    EXPECT_FALSE(login->IsEnabled());
    EXPECT_FALSE(password->IsEnabled());
    EXPECT_TRUE(password->HasFlag(wxTE_PASSWORD));
    auto* proxy = dynamic_cast<wxCheckBox*>(sheet->FindControl(kWebPage, CAppPropertySheet::kProxyEnable));
    proxy->SetValue(true);
    wxCommandEvent click(wxEVT_CHECKBOX, proxy->GetId());
    click.SetEventObject(proxy);
    click.SetInt(1);
    proxy->GetEventHandler()->ProcessEvent(click);
    EXPECT_TRUE(login->IsEnabled());
    EXPECT_TRUE(password->IsEnabled());
    EXPECT_EQ(login->GetValue(), "proxyuser");
    EXPECT_EQ(password->GetValue(), "pw");
    sheet->Destroy();
}

TEST_F(SheetTest, TheSpinButtonsStepTheirFields) {
    CAppSettingsStore store(settings);
    CNoActions actions;
    auto* sheet = new CAppPropertySheet(nullptr, store, actions);
    sheet->Show();
    auto press = [&](int page, int spinId, wxEventType type) {
        auto* spin = dynamic_cast<wxSpinButton*>(sheet->FindControl(page, spinId));
        ASSERT_NE(spin, nullptr);
        wxSpinEvent event(type, spin->GetId());
        event.SetEventObject(spin);
        spin->GetEventHandler()->ProcessEvent(event);
    };
    press(kTasksPage, CAppPropertySheet::kPeriodSpin, wxEVT_SPIN_UP);
    EXPECT_EQ(Edit(*sheet, kTasksPage, CAppPropertySheet::kPeriod)->GetValue(), "65");
    Edit(*sheet, kTasksPage, CAppPropertySheet::kThreadCount)->ChangeValue("1");
    press(kTasksPage, CAppPropertySheet::kThreadSpin, wxEVT_SPIN_DOWN);
    EXPECT_EQ(Edit(*sheet, kTasksPage, CAppPropertySheet::kThreadCount)->GetValue(), "0");
    press(kTasksPage, CAppPropertySheet::kThreadSpin, wxEVT_SPIN_DOWN);  // a beep
    EXPECT_EQ(Edit(*sheet, kTasksPage, CAppPropertySheet::kThreadCount)->GetValue(), "0");
    press(kArchivePage, CAppPropertySheet::kShortTextSpin, wxEVT_SPIN_DOWN);
    EXPECT_EQ(Edit(*sheet, kArchivePage, CAppPropertySheet::kShortTextMax)->GetValue(), "200");
    sheet->Destroy();
}

TEST_F(SheetTest, CommandFunctionEditsTheApplicationsSettingsAndSavesThem) {
    CMainFrame* frame = Open();
    bool pressed = false;
    frame->CallAfter([&] {
        for (wxWindow* window : wxTopLevelWindows) {
            if (auto* sheet = dynamic_cast<CAppPropertySheet*>(window)) {
                dynamic_cast<wxCheckBox*>(sheet->FindControl(kInterfacePage, CAppPropertySheet::kCloseToTray))
                    ->SetValue(true);
                sheet->OnOK();
                pressed = true;
            }
        }
    });
    EXPECT_TRUE(ShowSettingsSheet(frame));
    EXPECT_TRUE(pressed);
    EXPECT_TRUE(m_pApp->GetBool(u"CloseToTray"));
    EXPECT_FALSE(m_pApp->CXMLAppSettings::IsModified()) << "saved at once: no restart needed";
    CXMLAppSettings written;
    ASSERT_TRUE(written.LoadSettings(CString(m_data + "settings.xml"), u"1.0.7.100"));
    EXPECT_TRUE(written.GetBool(u"CloseToTray"));
}

// A thread count asks for a restart. The settings confirmed with OK are on disk at once, before
// the question, so a program killed or crashed after it keeps them: answered No, while the
// program goes on; answered Yes, already when the restart's close begins.
TEST_F(SheetTest, SettingsConfirmedWithOkAreOnDiskWhateverTheRestartAnswer) {
    bool restarted = false;
    CMainFrame::COwner owner;
    owner.startNewInstance = [&] { restarted = true; };
    CMainFrame* frame = Open({u"QLMain"}, {}, owner);
    const auto onDisk = [&] {
        CXMLAppSettings written;
        EXPECT_TRUE(written.LoadSettings(CString(m_data + "settings.xml"), u"1.0.7.100"));
        return written.GetValue(u"CloseToTray").ToUtf8() + " " + written.GetValue(u"TaskThreadMaxCount").ToUtf8();
    };
    std::optional<std::string> atClose;
    frame->Bind(wxEVT_CLOSE_WINDOW, [&](wxCloseEvent& event) {
        if (!atClose) atClose = onDisk();
        event.Skip();
    });
    wxWindow* settingsButton = frame->FindWindow(WxIdOf(ID_SETTINGS));
    ASSERT_NE(settingsButton, nullptr);
    ASSERT_EQ(onDisk(), "no 3");
    // A "Don't show again" ticked earlier in the session goes with them.
    ASSERT_FALSE(m_pApp->GetRecords().empty());
    const int switchedOff = m_pApp->GetRecords().begin()->first;
    m_pApp->SetDontShow(switchedOff, true);

    {
        CSheetUser user("4");
        CBoxTypist typist({WXK_RETURN});  // No, the default button
        ClickAt(MiddleOf(settingsButton));
        ASSERT_TRUE(WaitFor([&] { return user.Done() && typist.Done() && !mq::test::ShownModalDialog(); }));
        EXPECT_TRUE(typist.Message().StartsWith("You should restart the application")) << typist.Message();
    }
    EXPECT_EQ(onDisk(), "yes 4");
    CMessageBoxEx answers;
    answers.LoadSettings(CString(m_data + "messages.xml"));
    EXPECT_FALSE(answers.IsShown(switchedOff));
    EXPECT_FALSE(atClose) << "the program goes on";

    const HWND handle = mq::ui::HandleOf(frame);
    {
        CSheetUser user("5");
        CBoxTypist typist({WXK_TAB, WXK_RETURN}, wxMOD_SHIFT);  // from No back to Yes, and press it
        ClickAt(MiddleOf(settingsButton));
        ASSERT_TRUE(WaitFor([&] { return user.Done() && typist.Done() && atClose; }));
    }
    EXPECT_EQ(*atClose, "no 5");
    ASSERT_TRUE(WaitFor([&] { return mq::ui::WindowOf(handle) == nullptr; }));
    m_pFrame = nullptr;
    EXPECT_TRUE(restarted);
}

// A confirmed sheet whose settings cannot be written says so in a box naming the file; the
// values stay in effect.
TEST_F(SheetTest, ASaveThatFailsIsSaidInABox) {
    CMainFrame* frame = Open();
    const std::string path = m_data + "settings.xml";
    mq::fs::SetWriteFailureForTesting([&](const std::string& target) { return target == path; });
    {
        CSheetUser user("3");  // the thread count as it was: no restart
        CBoxTypist typist({WXK_RETURN}, wxMOD_NONE, "settings_save_failed");
        ClickAt(MiddleOf(frame->FindWindow(WxIdOf(ID_SETTINGS))));
        ASSERT_TRUE(WaitFor([&] { return user.Done() && typist.Done() && !mq::test::ShownModalDialog(); }));
        // The box breaks long lines.
        wxString message = typist.Message();
        message.Replace("\n", " ");
        EXPECT_TRUE(message.StartsWith("The settings could not be saved to " + path + ": ")) << message;
    }
    mq::fs::SetWriteFailureForTesting({});
    EXPECT_TRUE(m_pApp->GetBool(u"CloseToTray"));
}
