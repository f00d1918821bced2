// The property grid with real windows: the digits-only editor, the date button of the end date,
// the one-line display of a multi-line value, and the icon chooser.
#include "GalleryFixture.h"
#include "GuiTestKit.h"
#include "PropertyGridEx.h"

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

namespace {

// Each test gets a 500 x 400 frame filled by one property grid. The frame is waited on until it is
// on screen, so simulated input has a real window to land in.
class PropertyGallery : public mq::test::CGalleryTest {
protected:
    void SetUp() override {
        CGalleryTest::SetUp();
        frame = new wxFrame(nullptr, wxID_ANY, "Property gallery", wxPoint(0, 0), wxSize(500, 400));
        grid = new CMFCPropertyGridCtrlEx;
        ASSERT_TRUE(grid->Create(frame, wxID_ANY, wxPoint(0, 0), frame->GetClientSize()));
        frame->Show();
        mq::test::WaitFor([&] { return frame->IsShownOnScreen(); });
    }
    void TearDown() override {
        frame->Destroy();
        // Destroy on a top-level window is deferred, so pumping lets it finish before the base
        // fixture tears down.
        mq::test::Pump();
        CGalleryTest::TearDown();
    }
    wxFrame* frame = nullptr;
    CMFCPropertyGridCtrlEx* grid = nullptr;
};

TEST_F(PropertyGallery, DigitsOnlyEditorRefusesLetters) {
    auto* number = new CNumberEditExProp("Period", "", "minutes", 9);
    grid->Append(number);
    // The editor control exists only after editing starts and events are pumped, which is why it
    // is looked up after the pause.
    number->EditAndSelectAll();
    mq::test::Pump(100);
    auto* edit = dynamic_cast<wxTextCtrl*>(grid->GetEditorControl());
    ASSERT_NE(edit, nullptr);
    edit->SetFocus();
    // Simulated keys go to whichever window has the focus, so the test waits until the editor
    // holds it.
    mq::test::WaitFor([&] { return wxWindow::FindFocus() == edit; });
    wxUIActionSimulator sim;
    // The letters typed between the digits must be dropped, which leaves "123".
    sim.Text("12ab3");
    // The wait has a long bound, and the pump after it lets any late key arrive before the value
    // is compared.
    mq::test::WaitFor([&] { return edit->GetValue().length() >= 3; }, 30000);
    mq::test::Pump(100);
    EXPECT_EQ(edit->GetValue(), "123");
}

TEST_F(PropertyGallery, EndDateButtonOpensTheCalendarWithoutTime) {
    auto* date = new CMultiEditExProp("End date", "", "", 35);
    grid->Append(date);
    bool timeHidden = false, found = false;
    // The calendar dialog is modal, so this queued call runs inside its loop. It finds the dialog
    // among the top-level windows, records whether the time controls are hidden, picks a date and
    // closes with OK.
    wxTheApp->CallAfter([&] {
        for (wxWindow* w : wxTopLevelWindows) {
            if (auto* dialog = dynamic_cast<CDateTimePropDlg*>(w)) {
                found = true;
                timeHidden = !dialog->GetTimePicker()->IsShown() && !dialog->GetTimeLabel()->IsShown();
                dialog->GetCalendar()->SetDate(wxDateTime(7, wxDateTime::Mar, 2012));
                dialog->EndModal(wxID_OK);
            }
        }
    });
    // PressButton returns only after the modal dialog ends, so the flags set in the queued call
    // can be read straight after it.
    EXPECT_TRUE(date->PressButton());
    EXPECT_TRUE(found);
    EXPECT_TRUE(timeHidden);
    // The date is shown as month/day/year with two-digit month and day, so 7 March 2012 becomes
    // "03/07/2012".
    EXPECT_EQ(date->GetValueAsString(), "03/07/2012");
    EXPECT_TRUE(date->HasFlag(wxPG_PROP_MODIFIED));
}

TEST_F(PropertyGallery, MultiLineValuesShowOnOneLine) {
    auto* text = new CMultiEditExProp("Text", "first\nsecond\r\nthird", "", 3);
    grid->Append(text);
    // Each CR and each LF is replaced by a space, so "\n" gives one space and "\r\n" gives two.
    // The stored value keeps its line breaks.
    EXPECT_EQ(text->GetDisplayedString(), "first second  third");
    EXPECT_EQ(text->GetValue().GetString(), "first\nsecond\r\nthird");

    wxImageList images(16, 16);
    for (const char* id : {wxART_INFORMATION, wxART_WARNING, wxART_ERROR})
        images.Add(wxArtProvider::GetBitmap(id, wxART_OTHER, wxSize(16, 16)));
    std::vector<CString> texts = {u"Info", u"Warning"};
    auto* icons = new CIconListProp("Icon", images, 1, &texts, "", 14);
    grid->Append(icons);
    // There are three choices, one per image, even though only two texts are given.
    EXPECT_EQ(icons->GetChoices().GetCount(), 3u);
    EXPECT_EQ(icons->GetValue().GetLong(), 1);
    EXPECT_EQ(icons->GetDisplayedString(), "Warning");
    // Index 200 is past the three images, so the property shows nothing.
    auto* outOfRange = new CIconListProp("Icon 2", images, 200, &texts, "", 14);
    grid->Append(outOfRange);
    EXPECT_EQ(outOfRange->GetDisplayedString(), "") << "an index beyond the images shows nothing";
    mq::test::Pump(100);
}

// The text editor of the "..." button keeps to its maximum: typing stops there and says so, and
// OK refuses a text that is already longer. A line break counts two, as it has CR LF in the value.
TEST_F(PropertyGallery, TheTextEditorTakesNoMoreThanItsMaximum) {
    // The maximum is 10 characters. Case 1 is already full, so "xyz" is refused and OK closes.
    // Case 2 is 12 characters, so OK refuses it. In case 3, nine characters plus an Enter counting
    // two would make 11, so the Enter is refused. Case 4 is exactly 10 counting the CR LF.
    const struct {
        const char* text;
        bool enter;  // Enter typed, else "xyz"
        bool closes;
    } cases[] = {{"0123456789", false, true},
                 {"0123456789ab", false, false},
                 {"012345678", true, true},
                 {"0123\r\n4567", false, true}};
    for (const auto& c : cases) {
        auto* dialog = new CMultiEditPropDlg(frame, u"Keywords", CString::FromUtf8(c.text), 10);
        dialog->Show();
        ASSERT_TRUE(mq::test::WaitFor([&] { return dialog->IsShownOnScreen(); }));
        wxTextCtrl* edit = dialog->GetEdit();
        const wxRect r = edit->GetScreenRect();
        wxUIActionSimulator sim;
        // Clicking the editor's centre gives it the focus; Ctrl+End then puts the caret after the
        // text, so typing would append.
        sim.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
        sim.MouseClick();
        mq::test::WaitFor([&] { return wxWindow::FindFocus() == edit; });
        sim.Char(WXK_END, wxMOD_CONTROL);
        if (c.enter)
            sim.Char(WXK_RETURN);
        else
            sim.Text("xyz");
        // In every case the typed text would pass the maximum, so the limit note must appear.
        EXPECT_TRUE(mq::test::WaitFor([&] { return dialog->GetLimitNote()->IsShownOnScreen(); }, 30000)) << c.text;
        mq::test::Pump(200);
        wxString shown(c.text);
        // The control holds only LF, while GetText joins the lines with CR LF, as given.
        shown.Replace("\r\n", "\n");
        EXPECT_EQ(edit->GetValue(), shown) << "nothing typed past the maximum";
        EXPECT_EQ(dialog->GetText(), CString::FromUtf8(c.text)) << "the lines are joined by CR LF";
        const wxRect ok = dialog->FindWindow(wxID_OK)->GetScreenRect();
        sim.MouseMove(ok.x + ok.width / 2, ok.y + ok.height / 2);
        sim.MouseClick();
        if (c.closes) {
            EXPECT_TRUE(mq::test::WaitFor([&] { return !dialog->IsShown(); }));
        } else {
            // When OK is refused, the dialog is given time to close, and then must still be shown.
            mq::test::Pump(300);
            EXPECT_TRUE(dialog->IsShown()) << "OK refuses a text longer than the maximum";
        }
        // Each case builds its own dialog and destroys it before the next one.
        dialog->Destroy();
        mq::test::Pump();
    }
}

}  // namespace
