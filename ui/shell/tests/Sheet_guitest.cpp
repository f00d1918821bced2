// The settings sheet on the X display: its pages in order, a failed check keeping it open with
// nothing written, the proxy fields following "Enable proxy", the spin buttons, and command 456's
// function over the main window's settings.
#include "AppPropertySheet.h"
#include "FrameFixture.h"
#include "WxText.h"

#include <wx/bookctrl.h>
#include <wx/checkbox.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>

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
