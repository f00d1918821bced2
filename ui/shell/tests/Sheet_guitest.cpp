// The settings sheet on the X display: its pages in order, a failed check keeping it open with
// nothing written, the proxy fields following "Enable proxy", the spin buttons, command 456's
// function over the main window's settings, and settings confirmed with OK on disk at once.
#include "AppPropertySheet.h"
#include "BoxTypist.h"
#include "FrameFixture.h"
#include "TaskEditor.h"
#include "TaskView.h"
#include "WxText.h"

#include <wx/bookctrl.h>
#include <wx/checkbox.h>
#include <wx/listbook.h>
#include <wx/listctrl.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <functional>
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

// Picks `page` from the list on the left with the pointer, then types `text` over the field `id`
// of it.
void TypeOver(CAppPropertySheet& sheet, int page, int id, const wxString& text) {
    wxListView* pages = dynamic_cast<wxListbook*>(sheet.GetBookCtrl())->GetListView();
    wxRect item;
    ASSERT_TRUE(pages->GetItemRect(page, item));
    ClickAt(pages->ClientToScreen(item.GetPosition() + item.GetSize() / 2));
    auto* field = dynamic_cast<wxTextCtrl*>(sheet.FindControl(page, id));
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(WaitFor([&] { return field->IsShownOnScreen(); }));
    ClickAt(MiddleOf(field));
    ASSERT_TRUE(WaitFor([&] { return wxWindow::FindFocus() == field; }));
    wxUIActionSimulator keys;
    keys.Char('a', wxMOD_CONTROL);
    keys.Text(text.utf8_str());
    ASSERT_TRUE(WaitFor([&] { return field->GetValue() == text; })) << field->GetValue();
}

// What the user does once the settings sheet is on screen, with the pointer and the keyboard:
// `work` on its pages, then a click on OK.
class CSheetUser {
public:
    explicit CSheetUser(std::function<void(CAppPropertySheet&)> work) : m_Work(std::move(work)) {
        m_Timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Act(); });
        m_Timer.Start(50);
    }
    // Ticks or clears "Close" to the tray, then types `threads` over the thread count.
    explicit CSheetUser(const wxString& threads)
        : CSheetUser([threads](CAppPropertySheet& sheet) {
              auto* closeToTray =
                  dynamic_cast<wxCheckBox*>(sheet.FindControl(kInterfacePage, CAppPropertySheet::kCloseToTray));
              const bool ticked = closeToTray->GetValue();
              ClickAt(MiddleOf(closeToTray));
              ASSERT_TRUE(WaitFor([&] { return closeToTray->GetValue() != ticked; }));
              TypeOver(sheet, kTasksPage, CAppPropertySheet::kThreadCount, threads);
              mq::test::Screenshot("settings_sheet_threads");
          }) {}
    bool Done() const { return m_bDone; }

private:
    void Act() {
        auto* sheet = dynamic_cast<CAppPropertySheet*>(mq::test::ShownModalDialog());
        if (m_bStarted || !sheet || !sheet->IsShownOnScreen()) return;
        m_bStarted = true;
        m_Work(*sheet);
        // What the user meant to do did not happen: the sheet goes, with nothing written.
        if (::testing::Test::HasFatalFailure()) return sheet->EndModal(wxID_CANCEL);
        ClickAt(MiddleOf(sheet->FindWindow(wxID_OK)));
        m_bDone = true;
    }

    std::function<void(CAppPropertySheet&)> m_Work;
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

// The settings sheet over the genuine plug-ins, with the system templates a vigilet made from an
// address starts from.
class SheetFoldersTest : public CFrameFixture {
protected:
    void SetUp() override {
        CFrameFixture::SetUp();
        UseGenuinePluginsAndTemplates();
    }
    // `open` opens the editor with a new vigilet; once it shows the vigilet, a click on "Save" and
    // Return on the box that says it is saved. Whether it was saved and the editor closed.
    bool SaveNewVigilet(const std::function<void()>& open) {
        bool saved = false, closed = false;
        wxTimer timer;
        timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            auto* editor = dynamic_cast<CTaskEditor*>(mq::test::ShownModalDialog());
            if (!editor || !editor->IsShownOnScreen()) return;
            timer.Stop();
            if (WaitFor([&] { return editor->Commands().GetRootNode() && editor->IsActive(); })) {
                CBoxTypist typist({WXK_RETURN});
                ClickAt(MiddleOf(editor->FindWindow(wxID_OK)));
                saved = WaitFor([&] { return typist.Done() && !editor->IsModal(); }) &&
                        typist.Message().StartsWith("The vigilet is saved successfully.");
            }
            if (editor->IsModal()) editor->EndModal(wxID_CANCEL);
            closed = true;
        });
        timer.Start(50);
        open();
        return WaitFor([&] { return closed; }, 120000) && saved;
    }
    // The vigilet files in `folder`, by name.
    static std::vector<std::string> VigiletFiles(const std::string& folder) {
        std::vector<mq::fs::DirEntry> entries;
        std::vector<std::string> names;
        if (!mq::fs::ListDirectory(folder, entries)) return names;
        for (const mq::fs::DirEntry& entry : entries)
            if (entry.name.size() > 11 && entry.name.compare(entry.name.size() - 11, 11, ".ql_vigilet") == 0)
                names.push_back(entry.name);
        return names;
    }
};

// The vigilets and snapshots folders typed into the sheet count once the program has started
// again, which the sheet offers: the next new vigilet, blank or from a template, is saved in the
// chosen vigilets folder, and the template's texts name the chosen snapshots folder. The vigilet
// made before keeps its file and its row.
TEST_F(SheetFoldersTest, NewVigiletsAreSavedInTheFolderChosenInTheSheetAfterTheRestart) {
    const std::string alpha = AddVigilet("Alpha", "http://127.0.0.1:9/");
    const std::string vigilets = home.Home() + "/Elsewhere/Vigilets/";
    const std::string snapshots = home.Home() + "/Elsewhere/Snapshots/";
    bool restarted = false;
    CMainFrame::COwner owner;
    owner.startNewInstance = [&] { restarted = true; };
    CMainFrame* frame = Open({u"QLMain"}, {}, owner);
    const HWND handle = mq::ui::HandleOf(frame);
    {
        CSheetUser user([&](CAppPropertySheet& sheet) {
            TypeOver(sheet, kTasksPage, CAppPropertySheet::kVigiletsPath, vigilets);
            TypeOver(sheet, kArchivePage, CAppPropertySheet::kArchiveFolder, snapshots);
        });
        CBoxTypist typist({WXK_TAB, WXK_RETURN}, wxMOD_SHIFT);  // from No back to Yes, and press it
        ClickAt(MiddleOf(frame->FindWindow(WxIdOf(ID_SETTINGS))));
        ASSERT_TRUE(WaitFor([&] { return user.Done() && typist.Done(); }));
        EXPECT_TRUE(typist.Message().StartsWith("You should restart the application")) << typist.Message();
    }
    ASSERT_TRUE(WaitFor([&] { return mq::ui::WindowOf(handle) == nullptr; }));
    m_pFrame = nullptr;
    ASSERT_TRUE(restarted);
    EXPECT_TRUE(mq::fs::IsDirectory(vigilets) && mq::fs::IsDirectory(snapshots)) << "the sheet makes the folders";

    // The program as the restart starts it.
    frame = Open();
    ASSERT_TRUE(WaitFor([&] { return frame->IsShownOnScreen(); }));
    ASSERT_TRUE(SaveNewVigilet([&] { ClickRibbonCommand(*frame, ID_NEW_VIGILET); }));
    EXPECT_EQ(VigiletFiles(vigilets), std::vector<std::string>{"New vigilet.ql_vigilet"});
    frame->SelectMainView(1);
    TypeAddress(*frame, "http://127.0.0.1:9/page.html");
    ASSERT_TRUE(SaveNewVigilet([&] { ClickRibbonCommand(*frame, ID_NEW_FROM_URL); }));
    std::vector<std::string> made = VigiletFiles(vigilets);
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(VigiletFiles(m_vigilets), std::vector<std::string>{"Alpha.ql_vigilet"});
    const std::string fromTemplate = made[0] == "New vigilet.ql_vigilet" ? made[1] : made[0];
    EXPECT_NE(ReadText(vigilets + fromTemplate).find("saves a snapshot in " + snapshots), std::string::npos)
        << ReadText(vigilets + fromTemplate);

    // Every vigilet has its row, the one made before with its file where it was.
    frame->SelectMainView(0);
    std::vector<std::string> rows;
    CTaskView& view = *frame->GetTaskView();
    for (int row = 0; row < view.CountVigilets(); ++row) rows.push_back(view.Model().PathOf(row).ToUtf8());
    std::sort(rows.begin(), rows.end());
    std::vector<std::string> expected = {alpha, vigilets + made[0], vigilets + made[1]};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(rows, expected);
}
