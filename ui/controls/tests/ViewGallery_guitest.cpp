// The view bases with real windows: hosted controls fill their view, a tab view puts its tabs at
// the bottom when asked, and a band view gives its child what the band leaves.
#include "GalleryFixture.h"
#include "GuiTestKit.h"
#include "ViewBases.h"

#include <wx/frame.h>

namespace {

// A view whose client is the tree that CreateTree makes; the test below registers it by name and
// checks that the tree's dialog fills it.
class CTreeView : public CColumnTreeView {
public:
    bool CreateClient(wxWindow* parent) override { return CreateTree(parent); }
};

// Its client cannot be made, yet Create still succeeds and GetClient stays null.
class CFailingView : public CColumnTreeView {
public:
    bool CreateClient(wxWindow*) override { return false; }
};

class CGridView : public CPropertyView {
public:
    bool CreateClient(wxWindow* parent) override { return CreateGrid(parent); }
};

// Each test gets a shown frame; the Pump after Destroy lets pending window events run before the
// base fixture tears down.
class ViewGallery : public mq::test::CGalleryTest {
protected:
    void SetUp() override {
        CGalleryTest::SetUp();
        frame = new wxFrame(nullptr, wxID_ANY, "View gallery", wxPoint(0, 0), wxSize(500, 400));
        frame->Show();
    }
    void TearDown() override {
        frame->Destroy();
        mq::test::Pump();
        CGalleryTest::TearDown();
    }
    wxFrame* frame = nullptr;
};

TEST_F(ViewGallery, HostedControlsFillTheirViews) {
    // The factory is found by the name it is registered under; an unknown name such as "Nothing"
    // gives null.
    RegisterViewFactory("CTreeView", [](wxWindow* parent) {
        auto* view = new CTreeView;
        view->Create(parent);
        return view;
    });
    auto* tree = dynamic_cast<CTreeView*>(CreateViewByName("CTreeView", frame));
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(CreateViewByName("Nothing", frame), nullptr);
    // The view sits at (10, 10), but its hosted dialog is placed in the view's own coordinates, so
    // it starts at (0, 0) with the same 300 x 200.
    tree->SetSize(10, 10, 300, 200);
    mq::test::Pump();
    ASSERT_NE(tree->GetTreeDialog(), nullptr);
    EXPECT_EQ(tree->GetTreeDialog()->GetRect(), wxRect(0, 0, 300, 200));

    auto* failing = new CFailingView;
    ASSERT_TRUE(failing->Create(frame)) << "a failed client still gives a view";
    EXPECT_EQ(failing->GetClient(), nullptr);

    auto* grid = new CGridView;
    ASSERT_TRUE(grid->Create(frame));
    grid->SetSize(0, 0, 250, 150);
    mq::test::Pump();
    EXPECT_EQ(grid->GetGrid()->GetSize(), wxSize(250, 150));

    // The true argument asks for the tabs at the bottom, which shows as wxNB_BOTTOM on the tab
    // control.
    auto* tabs = new CTabViewEx(true);
    ASSERT_TRUE(tabs->Create(frame, wxID_ANY, wxPoint(0, 0), wxSize(300, 200)));
    EXPECT_TRUE(tabs->GetTabControl()->HasFlag(wxNB_BOTTOM));
    tabs->GetTabControl()->AddPage(new wxWindow(tabs->GetTabControl(), wxID_ANY), "Page");
    EXPECT_FALSE(CTabViewEx().GetTabControl());
}

TEST_F(ViewGallery, BandViewPlacesItsChild) {
    auto* view = new CViewEx;
    ASSERT_TRUE(view->Create(frame, wxID_ANY, wxPoint(0, 0), wxSize(400, 300)));
    auto* child = new wxWindow(view, wxID_ANY);
    view->SetChild(child);
    EXPECT_FALSE(view->CreateToolbar(99999, 99999)) << "no such toolbar";
    view->RepositionChildren(400, 300);
    EXPECT_EQ(child->GetRect(), wxRect(0, 0, 400, 300)) << "no band: the whole area";

    // With a band of height b the child starts at y = b and keeps the rest: a 30-pixel band gives
    // (0, 30, 400, 270).
    ASSERT_TRUE(view->CreateToolbar(325, 480));
    view->RepositionChildren(400, 300);
    const int band = view->GetToolbar()->GetSize().y;
    EXPECT_GT(band, 0);
    EXPECT_EQ(child->GetRect(), wxRect(0, band, 400, 300 - band));
    // Half the band's height would leave a negative height, so the child gets 0.
    view->RepositionChildren(400, band / 2);
    EXPECT_EQ(child->GetSize().y, 0) << "a view lower than its band leaves the child no height";
}

}  // namespace
