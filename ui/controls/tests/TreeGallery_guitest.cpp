// The column tree with real windows: its own drawing, row heights, the first column's minimum,
// the layout file and the panel that passes notifications on and keeps Enter and Escape.
#include "ColumnTreeInputKit.h"
#include "GalleryFixture.h"
#include "GuiTestKit.h"
#include "MFCColumnTreeCtrlEx.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/settings.h>
#include <wx/uiaction.h>

#include <map>

using namespace mq::ui;

namespace {

class CTestTree : public CMFCColumnTreeCtrlEx {
public:
    std::map<HTREEITEM, bool> bold;
    void DrawCell(wxDC& dc, const wxRect& cell, int state, const CTreeNode& node, int column) override {
        CMFCColumnTreeCtrlEx::DrawCell(dc, cell, state, node, column);
        if (column == 0) bold[HandleOf(&node)] = LastFirstColumnBold();
    }
};

CColumnInfoList Defaults() {
    return {{386, u"Name", 150, true, 0, false},
            {210, u"Date", 80, true, 0, false},
            {213, u"Short text", 80, true, 1, false}};
}

class TreeGallery : public mq::test::CGalleryTest {
protected:
    void SetUp() override {
        CGalleryTest::SetUp();
        frame = new wxFrame(nullptr, wxID_ANY, "Tree gallery", wxPoint(0, 0), wxSize(600, 400));
    }
    void TearDown() override {
        frame->Destroy();
        mq::test::Pump();
        CGalleryTest::TearDown();
    }
    CTestTree* Make(int options) {
        auto* tree = new CTestTree;
        EXPECT_TRUE(tree->Create(frame, 1072, wxPoint(0, 0), frame->GetClientSize()));
        EXPECT_TRUE(tree->Init(Path("tree.xml"), nullptr, true, options, Defaults()));
        frame->Show();
        return tree;
    }
    void Fill(CTestTree* tree) {
        root = tree->InsertItem(u"Vigilet;01/02/2010\tRunning\t");
        child = tree->InsertItem(u"Page;01/03/2010\tDone\tshort\t", -1, root);
        mq::test::Pump(100);
        tree->Expand(root, TVE_EXPAND);
        mq::test::Pump(100);
        mq::test::WaitFor([&] { return tree->bold.count(child) != 0; });
    }

    wxFrame* frame = nullptr;
    HTREEITEM root = nullptr, child = nullptr;
};

TEST_F(TreeGallery, BoldRootsAndTwoLineRows) {
    CTestTree* tree = Make(kTreeOwnDrawing | kTreeBoldRoots | kTreeTwoLines);
    Fill(tree);
    EXPECT_TRUE(tree->bold[root]);
    EXPECT_FALSE(tree->bold[child]);
    const wxRect row = tree->GetItemRect(CColumnTreeCtrl::ToItem(child), tree->GetColumn(0));
    EXPECT_GE(row.height, 2 * tree->GetCharHeight()) << "about two text lines";
    EXPECT_EQ(tree->GetItemText(child, 1), CString(u"Done"));
    EXPECT_EQ(tree->GetNeighbourItem(child), root);
    EXPECT_EQ(tree->GetLastChildItem(root), child);

    tree->SetBoldRootItems(false);
    tree->bold.clear();
    mq::test::WaitFor([&] { return tree->bold.count(root) != 0; });
    EXPECT_FALSE(tree->bold[root]);
}

TEST_F(TreeGallery, FirstColumnKeepsAHundredPixelsAndHitTestsByWidths) {
    CTestTree* tree = Make(kTreeOwnDrawing);
    Fill(tree);
    tree->GetColumn(0)->SetWidth(50);
    mq::test::Pump();
    tree->UpdateColumns();
    EXPECT_GE(tree->GetColumn(0)->GetWidth(), kMinFirstColumnWidth);
    EXPECT_GE(tree->GetColumnWidths().Width(0), kMinFirstColumnWidth);
    tree->GetColumn(0)->SetWidth(150);
    // The tree view lays its columns out in the toolkit's loop, so on a busy machine the header's
    // width and the rows' cells agree only after some passes: wait until they do.
    CTreeHitTest hit;
    HTREEITEM found = nullptr;
    mq::test::WaitFor([&] {
        tree->UpdateColumns();
        const wxRect rootRow = tree->GetItemRect(CColumnTreeCtrl::ToItem(root), nullptr);
        hit = CTreeHitTest{};
        hit.pt = wxPoint(rootRow.x + 150 + 40, rootRow.y + rootRow.height / 2);
        found = tree->HitTest(hit);
        return tree->GetColumnWidths().Width(0) == 150 && found == root && hit.iSubItem == 1;
    });
    EXPECT_EQ(found, root);
    EXPECT_EQ(hit.iSubItem, 1);
    EXPECT_EQ(tree->AddColumn(99999, 50, false, 0), -1) << "an id without a title";
}

TEST_F(TreeGallery, ColumnsComeFromTheFileAndGoBack) {
    std::string many = "<TreeSettings><Columns>";
    for (int i = 0; i < 10000; ++i) many += "<Column id=\"" + std::to_string(i % 2 ? 386 : 210) + "\" width=\"-9\"/>";
    Write("tree.xml", many + "</Columns></TreeSettings>");
    CTestTree* tree = Make(kTreeOwnDrawing);
    EXPECT_EQ(tree->GetColumnCount(), 2u) << "a repeated id keeps its first column";
    EXPECT_GE(tree->GetColumn(0)->GetWidth(), kMinFirstColumnWidth);
    tree->GetColumn(1)->SetWidth(120);
    mq::test::Pump();
    ASSERT_TRUE(tree->SaveColumns());
    CColumnInfoList saved;
    ASSERT_TRUE(LoadTreeSettings(Path("tree.xml"), saved));
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0].m_nTextId, 210);
    EXPECT_EQ(saved[1].m_nWidth, 120);
    // A damaged file: the owner's columns.
    Write("tree.xml", "<TreeSettings><Columns>");
    CTestTree* other = Make(kTreeOwnDrawing);
    EXPECT_EQ(other->GetColumnCount(), 3u);
}

TEST_F(TreeGallery, PanelKeepsItsDialogOpenAndPassesNotificationsOn) {
    auto* dialog = new wxDialog(frame, wxID_ANY, "Tree dialog", wxDefaultPosition, wxSize(400, 300));
    auto* panel = new CColumnTreeDialog;
    ASSERT_TRUE(panel->Create(dialog));
    new wxButton(dialog, wxID_CANCEL, "Cancel", wxPoint(300, 260));
    panel->SetSize(dialog->GetClientSize());
    ASSERT_TRUE(panel->GetTree().Init(Path("t2.xml"), nullptr, false, kTreeOwnDrawing | kTreeBoldRoots, Defaults()));
    auto* notify = new wxWindow(frame, wxID_ANY);
    int expanded = 0, id = 0;
    notify->Bind(wxEVT_DATAVIEW_ITEM_EXPANDED, [&](wxDataViewEvent& e) {
        ++expanded;
        id = e.GetId();
    });
    panel->SetNotifyWnd(notify);
    dialog->Show();
    CMFCColumnTreeCtrlEx& tree = panel->GetTree();
    HTREEITEM a = tree.InsertItem(u"a\t");
    tree.InsertItem(u"b\t", -1, a);
    tree.Expand(a, TVE_EXPAND);
    EXPECT_TRUE(mq::test::WaitFor([&] { return expanded > 0; }, 30000));
    EXPECT_EQ(id, 1072);

    for (int key : {WXK_ESCAPE, WXK_RETURN}) {
        wxKeyEvent press(wxEVT_CHAR_HOOK);
        press.m_keyCode = key;
        press.SetEventObject(&tree);
        tree.ProcessWindowEvent(press);
        mq::test::Pump();
        EXPECT_TRUE(dialog->IsShown()) << "key " << key;
    }
    // The same Escape given to the dialog itself hides it: the check above can fail.
    wxKeyEvent press(wxEVT_CHAR_HOOK);
    press.m_keyCode = WXK_ESCAPE;
    press.SetEventObject(dialog);
    dialog->ProcessWindowEvent(press);
    mq::test::Pump();
    EXPECT_FALSE(dialog->IsShown());
    dialog->Destroy();
}

TEST_F(TreeGallery, AnItemsInfoTipShowsWhileThePointerRestsOnIt) {
    CTestTree* tree = Make(kTreeOwnDrawing | kTreeTwoLines);
    Fill(tree);
    const wxRect cell = mq::test::WaitForTreeCell(*tree, child);
    wxUIActionSimulator sim;
    sim.MouseMove(tree->ClientToScreen(wxPoint(cell.x + 20, cell.y + cell.height / 2)));
    EXPECT_TRUE(mq::test::WaitFor([&] { return !tree->GetShownInfoTip().empty(); }, 20000));
    EXPECT_EQ(tree->GetShownInfoTip(), "Page\n01/03/2010\nDone\nshort");
    // Away from the tree, the tip goes.
    sim.MouseMove(tree->GetScreenRect().GetBottomRight() + wxPoint(40, 40));
    EXPECT_TRUE(mq::test::WaitFor([&] { return tree->GetShownInfoTip().empty(); }, 20000));
}

TEST_F(TreeGallery, TheFocusedRowShowsAFocusRing) {
    CTestTree* tree = Make(kTreeOwnDrawing | kTreeBoldRoots);
    Fill(tree);
    const wxRect cell = mq::test::WaitForTreeCell(*tree, root);
    // The pointer clicks the row: GTK itself then draws no focus.
    mq::test::ClickTreeAt(*tree, wxPoint(cell.x + 20, cell.y + cell.height / 2));
    ASSERT_TRUE(mq::test::WaitFor([&] { return tree->GetSelectedItem() == root && tree->FocusRingsDrawn() > 0; }));
    mq::test::Pump(200);
    // The ring's left edge: dots in the selected text's colour down one of the row's first pixel
    // columns (inside the control's border).
    const wxColour ring = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT);
    int dots = 0;
    for (int x = 0; x < 3; ++x) {
        int column = 0;
        for (const wxColour& c : mq::test::ScreenColumn(tree->ClientToScreen(wxPoint(x, cell.y)), cell.height))
            if (std::abs(c.Red() - ring.Red()) + std::abs(c.Green() - ring.Green()) + std::abs(c.Blue() - ring.Blue()) <
                60)
                ++column;
        dots = std::max(dots, column);
    }
    EXPECT_GE(dots, cell.height / 4);
    mq::test::ScreenPicture("tree_focused_row");
}

// The chosen row is drawn in the selection's colour only while the tree has the keyboard: tinted
// once a click gives it to a button, marked again when the row is clicked. A click back on the row
// within the double-click time (made long here, as a quick hand or a slow machine makes it) is no
// double click: it gives the tree the keyboard and opens nothing.
TEST_F(TreeGallery, TheChosenRowShowsWhetherTheTreeHasTheKeyboard) {
    GtkSettings* settings = gtk_settings_get_default();
    int doubleClickTime = 0;
    g_object_get(settings, "gtk-double-click-time", &doubleClickTime, nullptr);
    g_object_set(settings, "gtk-double-click-time", 60000, nullptr);
    struct Restore {
        GtkSettings* settings;
        int time;
        ~Restore() { g_object_set(settings, "gtk-double-click-time", time, nullptr); }
    } restore{settings, doubleClickTime};
    CTestTree* tree = Make(kTreeOwnDrawing);
    int opened = 0;
    frame->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, [&](wxDataViewEvent&) { ++opened; });
    tree->SetSize(frame->GetClientSize() - wxSize(0, 60));
    auto* button = new wxButton(frame, wxID_ANY, "Elsewhere", wxPoint(10, frame->GetClientSize().y - 50));
    Fill(tree);
    const wxRect cell = mq::test::WaitForTreeCell(*tree, root);
    const wxColour mark = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
    // Pixels in the selection's colour down the row, right of its text.
    const auto marked = [&] {
        int count = 0;
        for (const wxColour& c :
             mq::test::ScreenColumn(tree->ClientToScreen(wxPoint(cell.GetRight() - 4, cell.y)), cell.height))
            if (std::abs(c.Red() - mark.Red()) + std::abs(c.Green() - mark.Green()) + std::abs(c.Blue() - mark.Blue()) <
                30)
                ++count;
        return count;
    };
    const wxPoint onRow(cell.x + 20, cell.y + cell.height / 2);
    mq::test::ClickTreeAt(*tree, onRow);
    ASSERT_TRUE(mq::test::WaitFor([&] { return tree->GetSelectedItem() == root && marked() > cell.height / 2; }))
        << marked();

    wxUIActionSimulator sim;
    sim.MouseMove(button->GetScreenRect().GetPosition() + button->GetSize() / 2);
    mq::test::Pump(50);
    sim.MouseClick();
    ASSERT_TRUE(mq::test::WaitFor([&] { return wxWindow::FindFocus() == button; }));
    EXPECT_TRUE(mq::test::WaitFor([&] { return marked() == 0; }, 20000))
        << "the row is still drawn as if the tree had the keyboard: " << marked();
    EXPECT_EQ(tree->GetSelectedItem(), root) << "the row stays chosen";
    mq::test::ScreenPicture("tree_chosen_row_without_keyboard");

    mq::test::ClickTreeAt(*tree, onRow);
    EXPECT_TRUE(mq::test::WaitFor([&] { return marked() > cell.height / 2; })) << marked();
    EXPECT_TRUE(tree->HasFocus());
    mq::test::ScreenPicture("tree_chosen_row_clicked_again");
    EXPECT_EQ(opened, 0) << "the click back opened the row";

    // Two clicks on the row with the tree holding the keyboard still open it (a little further
    // along the row: the toolkit takes clicks at one place for one series).
    wxUIActionSimulator twice;
    twice.MouseMove(tree->ClientToScreen(onRow + wxPoint(40, 0)));
    mq::test::Pump(50);
    twice.MouseDblClick();
    EXPECT_TRUE(mq::test::WaitFor([&] { return opened == 1; }));
}

}  // namespace
