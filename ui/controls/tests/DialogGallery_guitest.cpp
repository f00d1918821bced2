// The resizable dialog base with real windows: its layout file decides resizing, place, size and
// pane sizes; a missing file still gives a working dialog and a complete file.
#include "DialogSettings.h"
#include "GalleryFixture.h"
#include "GuiTestKit.h"
#include "MFCDialogEx.h"

#include <wx/button.h>
#include <wx/display.h>
#include <wx/panel.h>
#include <wx/splitter.h>

using namespace mq::ui;

namespace {

constexpr int kPlaceholder = 1060;

class CTestDialog : public CMFCDialogEx {
public:
    wxWindow* placeholder = nullptr;
    wxButton* ok = nullptr;
    wxSize initialClient;

    // The controls, and the dialog's minimum size when one is given, made once the window is.
    void Build(const wxSize& minimum) {
        if (minimum != wxDefaultSize) SetMinSize(minimum);
        initialClient = GetClientSize();
        placeholder = new wxPanel(this, kPlaceholder, wxPoint(10, 10), wxSize(480, 300));
        ok = new wxButton(this, wxID_OK, "OK", wxPoint(400, 340), wxSize(80, 30));
    }
    void InitLayout(wxWindow* sizeGrip) override {
        CMFCDialogEx::InitLayout(sizeGrip);
        m_layout.Init(this);
        m_layout.AddControl(kPlaceholder, ANCHOR_TOP | ANCHOR_LEFT | ANCHOR_RIGHT | ANCHOR_BOTTOM);
        m_layout.AddControl(wxID_OK, ANCHOR_RIGHT | ANCHOR_BOTTOM);
        m_layout.AddControl(4711, 0);  // no such control: nothing registered
    }
};

class DialogGallery : public mq::test::CGalleryTest {
protected:
    CTestDialog* Open(const std::string& file, bool splitter, const wxSize& minimum = wxDefaultSize) {
        auto* dialog = new CTestDialog;
        dialog->SetLayoutFile(Path(file));
        if (splitter) {
            dialog->EnableSplitter(2, 1, kPlaceholder);
            dialog->AddSplitterView(0, 0, [](wxWindow* parent) { return new wxPanel(parent, 2001); });
            dialog->AddSplitterView(1, 0, [](wxWindow* parent) { return new wxPanel(parent, 2002); });
        }
        EXPECT_TRUE(dialog->Create(nullptr, wxID_ANY, "Gallery dialog", wxSize(500, 400)));
        dialog->Build(minimum);
        dialog->Show();
        dialog->InitDialog();
        mq::test::WaitFor([&] { return dialog->IsShownOnScreen(); });
        mq::test::Pump(100);
        return dialog;
    }
    void Close(CTestDialog* dialog) {
        dialog->Destroy();
        mq::test::Pump();
    }
};

TEST_F(DialogGallery, RestoresSavedPlaceAndSize) {
    Write("d.xml",
          "<DialogSettings EnableResize=\"yes\" EnableSaveWinParam=\"yes\" AlwaysCentered=\"no\" "
          "EnableSplitter=\"no\"><WinPos X=\"100\" Y=\"120\" cX=\"600\" cY=\"450\"/></DialogSettings>");
    CTestDialog* d = Open("d.xml", false);
    EXPECT_TRUE(d->GetWindowStyleFlag() & wxRESIZE_BORDER);
    EXPECT_TRUE(mq::test::WaitFor([&] { return d->GetScreenRect() == wxRect(100, 120, 600, 450); }))
        << d->GetScreenRect().x << "," << d->GetScreenRect().y << " " << d->GetSize().x << "x" << d->GetSize().y;
    // The registered children followed the growth of 100 x 50.
    const wxSize growth = d->GetClientSize() - d->initialClient;
    EXPECT_EQ(d->ok->GetPosition(), wxPoint(400 + growth.x, 340 + growth.y));
    EXPECT_EQ(d->ok->GetSize(), wxSize(80, 30));
    EXPECT_EQ(d->placeholder->GetSize(), wxSize(480 + growth.x, 300 + growth.y));
    d->SetSize(wxRect(150, 160, 700, 500));
    mq::test::Pump(100);
    Close(d);
    CDialogLayoutSettings saved;
    ASSERT_TRUE(LoadDialogSettings(Path("d.xml"), saved));
    EXPECT_EQ(saved.X, 150);
    EXPECT_EQ(saved.cX, 700);
    EXPECT_EQ(saved.cY, 500);
    EXPECT_FALSE(saved.bEnableSplitter);
}

TEST_F(DialogGallery, ASavedSizeBelowTheMinimumGivesTheDialogsOwnSize) {
    const struct {
        const char* size;
        wxSize shown;
    } cases[] = {
        {"cX=\"300\" cY=\"200\"", wxSize(500, 400)},  // both below the minimum of 450 x 350
        {"cX=\"300\" cY=\"380\"", wxSize(500, 400)},  // the width only: no size either
        {"cX=\"460\" cY=\"360\"", wxSize(460, 360)},  // above it: as saved
    };
    for (const auto& c : cases) {
        Write("m.xml", std::string("<DialogSettings EnableResize=\"yes\" EnableSaveWinParam=\"yes\" "
                                   "AlwaysCentered=\"yes\"><WinPos X=\"10\" Y=\"10\" ") +
                           c.size + "/></DialogSettings>");
        CTestDialog* d = Open("m.xml", false, wxSize(450, 350));
        EXPECT_TRUE(mq::test::WaitFor([&] { return d->GetSize() == c.shown; }))
            << c.size << ": " << d->GetSize().x << "x" << d->GetSize().y;
        Close(d);
    }
}

// A dialog that sets no minimum of its own still has one, half its own size: a layout file that
// holds a title bar's size (what a dialog left collapsed by the window manager wrote) opens it at
// its own size, and when it is closed while a sliver, the file keeps the size it had before.
TEST_F(DialogGallery, ACollapsedSizeIsNeitherOpenedAtNorWritten) {
    for (const char* centred : {"yes", "no"}) {
        SCOPED_TRACE(centred);
        Write("s.xml", std::string("<DialogSettings EnableResize=\"yes\" EnableSaveWinParam=\"yes\" "
                                   "AlwaysCentered=\"") +
                           centred + "\"><WinPos X=\"100\" Y=\"100\" cX=\"347\" cY=\"26\"/></DialogSettings>");
        CTestDialog* d = Open("s.xml", false);
        EXPECT_TRUE(mq::test::WaitFor([&] { return d->GetSize() == wxSize(500, 400); }))
            << d->GetSize().x << "x" << d->GetSize().y;
        // Made a sliver for a moment, then closed: the size it had before is written.
        d->SetSize(wxSize(347, 26));
        EXPECT_TRUE(mq::test::WaitFor([&] { return d->GetSize() == wxSize(347, 26); }));
        mq::test::Pump(300);
        Close(d);
        CDialogLayoutSettings saved;
        ASSERT_TRUE(LoadDialogSettings(Path("s.xml"), saved));
        EXPECT_EQ(wxSize(saved.cX, saved.cY), wxSize(500, 400));
    }
}

TEST_F(DialogGallery, AlwaysCenteredAndNotResizable) {
    Write("c.xml",
          "<DialogSettings EnableResize=\"no\" EnableSaveWinParam=\"yes\" AlwaysCentered=\"yes\">"
          "<WinPos X=\"5\" Y=\"5\" cX=\"640\" cY=\"480\"/></DialogSettings>");
    CTestDialog* d = Open("c.xml", false);
    EXPECT_FALSE(d->GetWindowStyleFlag() & wxRESIZE_BORDER) << "cannot be resized";
    const wxRect screen = wxDisplay(0u).GetClientArea();
    EXPECT_TRUE(mq::test::WaitFor([&] { return d->GetSize() == wxSize(640, 480); }));
    const wxRect r = d->GetScreenRect();
    EXPECT_NEAR(r.x, screen.x + (screen.width - 640) / 2, 2);
    EXPECT_NEAR(r.y, screen.y + (screen.height - 480) / 2, 2);
    Close(d);
}

TEST_F(DialogGallery, PanePlacesSurviveCloseAndReopen) {
    Write("s.xml",
          "<DialogSettings EnableResize=\"yes\" EnableSaveWinParam=\"yes\" AlwaysCentered=\"yes\" "
          "EnableSplitter=\"yes\"><WinPos X=\"0\" Y=\"0\" cX=\"500\" cY=\"400\"/>"
          "<SplitterColumns><Column width=\"480\"/></SplitterColumns>"
          "<SplitterRows><Row height=\"120\"/><Row height=\"100\"/><Row height=\"50\"/></SplitterRows>"
          "</DialogSettings>");
    CTestDialog* d = Open("s.xml", true);
    ASSERT_NE(d->GetSplitter(), nullptr);
    EXPECT_TRUE(d->GetSplitter()->IsShown());
    EXPECT_EQ(d->GetSplitter()->GetSashPosition(), 120);
    EXPECT_EQ(d->GetSplitter()->GetRect(), d->placeholder->GetRect()) << "the panes cover the placeholder";
    d->GetSplitter()->SetSashPosition(150);
    mq::test::Pump();
    Close(d);
    const std::string text = Read("s.xml");
    EXPECT_NE(text.find("<Row height=\"150\" />"), std::string::npos) << text;
    CDialogLayoutSettings saved;
    ASSERT_TRUE(LoadDialogSettings(Path("s.xml"), saved));
    EXPECT_EQ(saved.rowHeights.size(), 2u) << "two rows written for two rows";
    d = Open("s.xml", true);
    EXPECT_EQ(d->GetSplitter()->GetSashPosition(), 150);
    Close(d);
}

// The dialog made small (by the user, or the window manager's passing size while it frames the
// dialog) squeezes the upper pane; once there is room again it has its own height back, and a
// dialog closed while small writes that height, not the squeezed one.
TEST_F(DialogGallery, ASqueezedPaneHasItsHeightBackOnceThereIsRoom) {
    Write("q.xml",
          "<DialogSettings EnableResize=\"yes\" EnableSaveWinParam=\"yes\" AlwaysCentered=\"yes\" "
          "EnableSplitter=\"yes\"><WinPos X=\"0\" Y=\"0\" cX=\"500\" cY=\"400\"/><SplitterColumns/>"
          "<SplitterRows><Row height=\"250\"/><Row height=\"40\"/></SplitterRows></DialogSettings>");
    CTestDialog* d = Open("q.xml", true);
    wxSplitterWindow* splitter = d->GetSplitter();
    ASSERT_NE(splitter, nullptr);
    ASSERT_TRUE(mq::test::WaitFor([&] { return splitter->GetSashPosition() == 250; }));
    for (int round = 0; round < 2; ++round) {
        d->SetSize(wxSize(250, 200));
        EXPECT_TRUE(mq::test::WaitFor([&] { return splitter->GetSashPosition() < 150; }))
            << round << ": " << splitter->GetSashPosition();
        d->SetSize(wxSize(500, 400));
        EXPECT_TRUE(mq::test::WaitFor([&] { return splitter->GetSashPosition() == 250; }))
            << round << ": " << splitter->GetSashPosition();
    }
    // The sash moved by the user gives the pane its new height, which it also gets back.
    splitter->SetSashPosition(200);
    mq::test::Pump(100);
    d->SetSize(wxSize(250, 200));
    EXPECT_TRUE(mq::test::WaitFor([&] { return splitter->GetSashPosition() < 150; }));
    d->SetSize(wxSize(500, 400));
    EXPECT_TRUE(mq::test::WaitFor([&] { return splitter->GetSashPosition() == 200; })) << splitter->GetSashPosition();
    d->SetSize(wxSize(250, 200));
    EXPECT_TRUE(mq::test::WaitFor([&] { return splitter->GetSashPosition() < 150; }));
    Close(d);
    CDialogLayoutSettings saved;
    ASSERT_TRUE(LoadDialogSettings(Path("q.xml"), saved));
    ASSERT_EQ(saved.rowHeights.size(), 2u);
    EXPECT_EQ(saved.rowHeights[0], 200);
}

TEST_F(DialogGallery, WithoutAFileThePanesShowAndTheFileIsWrittenComplete) {
    for (const char* damaged : {"", "<DialogSettings EnableResize=\"no\"/>"}) {
        if (*damaged) Write("n.xml", damaged);
        CTestDialog* d = Open("n.xml", true);
        EXPECT_FALSE(d->SettingsFileRead());
        EXPECT_TRUE(d->GetWindowStyleFlag() & wxRESIZE_BORDER);
        ASSERT_NE(d->GetSplitter(), nullptr);
        EXPECT_TRUE(d->GetSplitter()->IsShown());
        EXPECT_NE(d->GetPane(0, 0), nullptr);
        EXPECT_TRUE(mq::test::WaitFor([&] { return d->GetSize() == wxSize(500, 400); }));
        Close(d);
        CDialogLayoutSettings saved;
        ASSERT_TRUE(LoadDialogSettings(Path("n.xml"), saved));
        EXPECT_TRUE(saved.bEnableResize && saved.bEnableSaveWinParam && saved.bAlwaysCentered && saved.bEnableSplitter);
        EXPECT_EQ(saved.cX, 500);
        EXPECT_EQ(saved.rowHeights.size(), 2u);
        EXPECT_EQ(saved.columnWidths.size(), 1u);
    }
}

TEST_F(DialogGallery, PositionsOffEveryDisplayAreCentred) {
    Write("f.xml",
          "<DialogSettings EnableResize=\"yes\" EnableSaveWinParam=\"yes\" AlwaysCentered=\"no\">"
          "<WinPos X=\"-90000\" Y=\"2000000\" cX=\"99999\" cY=\"420\"/></DialogSettings>");
    CTestDialog* d = Open("f.xml", false);
    const wxRect screen = wxDisplay(0u).GetGeometry();
    mq::test::Pump(100);
    EXPECT_TRUE(screen.Contains(d->GetScreenRect().GetTopLeft()));
    EXPECT_LE(d->GetSize().x, screen.width);
    Close(d);
}

}  // namespace
