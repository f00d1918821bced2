// The report list with real windows: cells asked for painted rows only, the header menu, sorting
// through the owner and the dragged column order kept in the layout file.
#include "ColumnInfo.h"
#include "GalleryFixture.h"
#include "GuiTestKit.h"
#include "MFCListCtrlEx.h"

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/uiaction.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>

using namespace mq::ui;

namespace {

class CTestList : public CMFCListCrtlEx {
public:
    int cellRequests = 0;
    int maxRowAsked = -1;
    std::vector<int> rowsAsked;
    std::vector<std::pair<int, bool>> sorts;
    int menuChoice = 0;
    std::vector<bool> menuChecked, menuEnabled;
    std::vector<int> rightClicks;
    std::vector<wxPoint> itemMenus;  // screen points
    std::vector<CString> names;      // the "Name" column's texts, when set

    void FillDispInfo(CListDispInfo& info) override {
        ++cellRequests;
        maxRowAsked = std::max(maxRowAsked, info.row);
        rowsAsked.push_back(info.row);
        if (GetColumnTextId(info.column) == 144 && info.row < static_cast<int>(names.size()))
            info.text = names[info.row];
        else
            info.text.Format(u"row %i col %i", info.row, GetColumnTextId(info.column));
        info.image = -1;
    }
    void SortItems(int column, bool ascending) override { sorts.emplace_back(column, ascending); }
    CString GetToolTipText(int row) override { return CString::Formatted(u"tip %i", row); }
    void OnRightClick(int row) override { rightClicks.push_back(row); }
    void ShowItemMenu(wxWindow*, const wxPoint& screenPoint) override { itemMenus.push_back(screenPoint); }

protected:
    int TrackHeaderMenu(wxMenu& menu) override {
        menuChecked.clear();
        menuEnabled.clear();
        for (wxMenuItem* item : menu.GetMenuItems()) {
            menuChecked.push_back(item->IsChecked());
            menuEnabled.push_back(item->IsEnabled());
        }
        return menuChoice;
    }
};

CListSettings Defaults() {
    CListSettings s;
    s.columns = {{144, u"Name", 150, true, 0, false},
                 {146, u"Description", 200, true, 0, false},
                 {308, u"Status", 80, true, 2, false},
                 {197, u"Priority", 60, false, 1, false}};
    return s;
}

class ListGallery : public mq::test::CGalleryTest {
protected:
    void SetUp() override {
        CGalleryTest::SetUp();
        frame = new wxFrame(nullptr, wxID_ANY, "List gallery", wxPoint(0, 0), wxSize(700, 500));
    }
    void TearDown() override {
        if (frame) frame->Destroy();
        mq::test::Pump();
        CGalleryTest::TearDown();
    }
    CTestList* Make(int rows, const CListSettings& defaults = Defaults()) {
        auto* list = new CTestList;
        EXPECT_TRUE(list->CreateList(Path("list.xml"), frame, defaults, 1025));
        list->SetSize(frame->GetClientSize());
        list->SetItemCount(rows);
        frame->Show();
        mq::test::WaitFor([&] { return list->cellRequests > 0; });
        mq::test::Pump(100);
        return list;
    }
    void SendHeader(CTestList* list, wxEventType type, int column) {
        wxDataViewEvent event(type, list, list->GetColumn(static_cast<unsigned>(column)));
        list->ProcessWindowEvent(event);
    }

    wxFrame* frame = nullptr;
};

TEST_F(ListGallery, AsksForCellsOfVisibleRowsOnly) {
    CTestList* list = Make(10000);
    EXPECT_GT(list->cellRequests, 0);
    EXPECT_LT(list->maxRowAsked, 100) << "10,000 rows, a window of about 25";
    EXPECT_EQ(list->GetItemCount(), 10000);
    // One row changed: the view marks that row alone for painting, and paints only what is
    // marked. Counting cell requests instead would also count the paints that other windows on
    // the display cause.
    GtkTreeView* view = GTK_TREE_VIEW(list->GtkGetTreeView());
    GdkWindow* rows = gtk_tree_view_get_bin_window(view);
    mq::test::Pump(100);
    if (cairo_region_t* earlier = gdk_window_get_update_area(rows)) cairo_region_destroy(earlier);
    list->RowChanged(3);
    cairo_region_t* marked = gdk_window_get_update_area(rows);
    ASSERT_NE(marked, nullptr);
    cairo_rectangle_int_t extents;
    cairo_region_get_extents(marked, &extents);
    GdkRectangle row3;
    GtkTreePath* path = gtk_tree_path_new_from_indices(3, -1);
    gtk_tree_view_get_background_area(view, path, nullptr, &row3);
    gtk_tree_path_free(path);
    EXPECT_EQ(extents.y, row3.y);
    EXPECT_EQ(extents.height, row3.height);
    list->rowsAsked.clear();
    gdk_window_invalidate_region(rows, marked, TRUE);
    cairo_region_destroy(marked);
    EXPECT_TRUE(mq::test::WaitFor([&] { return std::count(list->rowsAsked.begin(), list->rowsAsked.end(), 3) > 0; }));
    EXPECT_EQ(list->SelectOnlyItem(20000), 9999);
    EXPECT_TRUE(list->IsRowSelected(9999));
    EXPECT_EQ(list->SetSelection(0, -1, true), 9999);
    EXPECT_EQ(list->SetSelection(0, -1, true), 10000) << "select-all on a full list unselects";
    EXPECT_FALSE(list->IsRowSelected(5));
}

TEST_F(ListGallery, HeaderMenuShowsAndHidesColumns) {
    CTestList* list = Make(50);
    ASSERT_EQ(list->GetColumnCount(), 3u);
    list->menuChoice = 2;  // Description
    SendHeader(list, wxEVT_DATAVIEW_COLUMN_HEADER_RIGHT_CLICK, 0);
    EXPECT_EQ(list->menuChecked, (std::vector<bool>{true, true, true, false}));
    EXPECT_EQ(list->GetColumnCount(), 2u);
    EXPECT_EQ(list->GetColumnTextId(1), 308);
    ASSERT_FALSE(list->sorts.empty());
    EXPECT_EQ(list->sorts.back().first, 0) << "hiding re-sorts by column 0";
    list->menuChoice = 3;  // Priority, now the first hidden entry: shown last
    SendHeader(list, wxEVT_DATAVIEW_COLUMN_HEADER_RIGHT_CLICK, 0);
    EXPECT_EQ(list->GetColumnCount(), 3u);
    EXPECT_EQ(list->GetColumn(2)->GetTitle(), "Priority");
    list->Destroy();
    mq::test::Pump();
    CListSettings saved;
    ASSERT_TRUE(LoadListSettings(Path("list.xml"), saved));
    ASSERT_EQ(saved.columns.size(), 4u);
    EXPECT_EQ(saved.columns[2].m_nTextId, 197);
    EXPECT_EQ(saved.columns[3].m_nTextId, 146);
    EXPECT_FALSE(saved.columns[3].m_bShow);
}

TEST_F(ListGallery, ColumnClicksSortThroughTheOwner) {
    CTestList* list = Make(50);
    list->sorts.clear();
    SendHeader(list, wxEVT_DATAVIEW_COLUMN_HEADER_CLICK, 1);
    SendHeader(list, wxEVT_DATAVIEW_COLUMN_HEADER_CLICK, 1);
    SendHeader(list, wxEVT_DATAVIEW_COLUMN_HEADER_CLICK, 2);
    EXPECT_EQ(list->sorts, (std::vector<std::pair<int, bool>>{{1, true}, {1, false}, {2, true}}));
    EXPECT_TRUE(list->GetColumn(2)->IsSortKey());
    EXPECT_FALSE(list->GetColumn(1)->IsSortKey());
    // The rows stay where the owner put them: the list never reorders them itself.
    list->rowsAsked.clear();
    gtk_widget_queue_draw(list->GtkGetTreeView());
    mq::test::WaitFor([&] { return !list->rowsAsked.empty(); });
    EXPECT_EQ(*std::min_element(list->rowsAsked.begin(), list->rowsAsked.end()), 0);
    list->Destroy();
    mq::test::Pump();
    CListSettings saved;
    ASSERT_TRUE(LoadListSettings(Path("list.xml"), saved));
    EXPECT_EQ(saved.sortColumn, 2);
    EXPECT_EQ(saved.sortOrder, 1);
}

// The native header's sort marks, in screen order: 0 none, 1 ascending, 2 descending.
std::vector<int> SortMarks(CTestList* list) {
    std::vector<int> marks;
    for (unsigned i = 0; i < list->GetColumnCount(); ++i) {
        auto* column = GTK_TREE_VIEW_COLUMN(list->GetColumn(i)->GetGtkHandle());
        marks.push_back(!gtk_tree_view_column_get_sort_indicator(column)                    ? 0
                        : gtk_tree_view_column_get_sort_order(column) == GTK_SORT_ASCENDING ? 1
                                                                                            : 2);
    }
    return marks;
}

// A press and release of the left button on the native header button of the column at a place
// on screen, once the list has taken its idle time (a new column's header is connected then).
void ClickHeader(CTestList* list, int column) {
    mq::test::Pump();
    GtkWidget* button = gtk_tree_view_column_get_button(GTK_TREE_VIEW_COLUMN(list->GetColumn(column)->GetGtkHandle()));
    ASSERT_NE(button, nullptr);
    for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
        GdkEvent* event = gdk_event_new(type);
        event->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(button)));
        event->button.button = 1;
        event->button.x = event->button.y = 5;
        event->button.time = GDK_CURRENT_TIME;
        gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
        gtk_widget_event(button, event);
        gdk_event_free(event);
    }
    mq::test::Pump();
}

TEST_F(ListGallery, OnlyTheSortedColumnCarriesTheSortMark) {
    Write("list.xml",
          "<ListSettings sortcolumn=\"1\" sortorder=\"1\"><Columns>"
          "<Column id=\"144\" width=\"150\" show=\"1\"/><Column id=\"146\" width=\"200\" show=\"1\"/>"
          "<Column id=\"308\" width=\"80\" show=\"1\"/><Column id=\"197\" width=\"60\" show=\"0\"/>"
          "</Columns></ListSettings>");
    CTestList* list = Make(50);
    EXPECT_EQ(SortMarks(list), (std::vector<int>{0, 1, 0})) << "the file's sort column, ascending";
    list->SetItemCount(40);  // the owner's rows change: the mark stays
    EXPECT_EQ(SortMarks(list), (std::vector<int>{0, 1, 0}));

    // Real clicks on the native header: a new column sorts ascending, a second click turns it.
    list->sorts.clear();
    ClickHeader(list, 2);
    EXPECT_EQ(SortMarks(list), (std::vector<int>{0, 0, 1}));
    ClickHeader(list, 2);
    EXPECT_EQ(SortMarks(list), (std::vector<int>{0, 0, 2}));
    EXPECT_EQ(list->sorts, (std::vector<std::pair<int, bool>>{{2, true}, {2, false}}));
    mq::test::Screenshot("list_sort_mark");

    // The mark follows its column when the columns are reordered.
    auto* view = GTK_TREE_VIEW(list->GtkGetTreeView());
    gtk_tree_view_move_column_after(view, GTK_TREE_VIEW_COLUMN(list->GetColumn(2)->GetGtkHandle()), nullptr);
    mq::test::Pump();
    EXPECT_EQ(SortMarks(list), (std::vector<int>{2, 0, 0})) << "Status, now first, keeps it";

    // Hiding a column puts the mark on column 0 in the same direction; showing one leaves it there.
    list->menuChoice = 2;  // Description
    SendHeader(list, wxEVT_DATAVIEW_COLUMN_HEADER_RIGHT_CLICK, 0);
    EXPECT_EQ(SortMarks(list), (std::vector<int>{0, 2})) << "Status, Name";
    list->menuChoice = 3;  // Priority
    SendHeader(list, wxEVT_DATAVIEW_COLUMN_HEADER_RIGHT_CLICK, 0);
    EXPECT_EQ(SortMarks(list), (std::vector<int>{0, 2, 0}));
    list->menuChoice = 0;
    ClickHeader(list, 2);  // the column just shown
    EXPECT_EQ(SortMarks(list), (std::vector<int>{0, 0, 1}));
}

TEST_F(ListGallery, ADraggedColumnIsSavedAndShownFirst) {
    CTestList* list = Make(50);
    // The user drags Status to the front: GTK moves the column in its view.
    auto* view = GTK_TREE_VIEW(list->GtkGetTreeView());
    wxDataViewColumn* status = list->GetColumn(2);
    gtk_tree_view_move_column_after(view, GTK_TREE_VIEW_COLUMN(status->GetGtkHandle()), nullptr);
    mq::test::Pump();
    EXPECT_EQ(list->GetColumnPosition(status), 0);
    list->Destroy();
    mq::test::Pump();
    CListSettings saved;
    ASSERT_TRUE(LoadListSettings(Path("list.xml"), saved));
    EXPECT_EQ(saved.columns[0].m_nTextId, 308);
    CTestList* again = Make(50);
    EXPECT_EQ(again->GetColumnTextId(0), 308);
    EXPECT_EQ(again->GetColumn(0)->GetTitle(), "Status");
}

TEST_F(ListGallery, BadLayoutFilesStillGiveAList) {
    std::string many = "<ListSettings sortcolumn=\"x\" sortorder=\"-7\"><Columns>";
    for (int i = 0; i < 10000; ++i)
        many += "<Column id=\"" + std::to_string(i % 2 ? 144 : 146) + "\" width=\"" + (i % 3 ? "-50" : "999999999") +
                "\" show=\"abc\" align=\"77\"/>";
    many += "</Columns></ListSettings>";
    for (const std::string& text : {std::string("<ListSettings><Columns><!-- --></Columns></ListSettings>"), many,
                                    std::string("\x01\x02garbage")}) {
        Write("list.xml", text);
        CTestList* list = Make(10);
        EXPECT_GE(list->GetColumnCount(), 1u);
        list->Destroy();
        mq::test::Pump();
        CListSettings saved;
        EXPECT_TRUE(LoadListSettings(Path("list.xml"), saved)) << "a complete file is written";
    }
}

// The colour of a point of the screen, as the display shows it.
wxColour ScreenPixel(const wxPoint& point) {
    GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), point.x, point.y, 1, 1);
    if (!pixbuf) return wxNullColour;
    const guchar* pixel = gdk_pixbuf_get_pixels(pixbuf);
    const wxColour colour(pixel[0], pixel[1], pixel[2]);
    g_object_unref(pixbuf);
    return colour;
}

TEST_F(ListGallery, TheFocusedRowIsRingedAndTheMenuKeyOpensTheRowMenuThere) {
    CTestList* list = Make(6);
    list->SetSize(wxSize(frame->GetClientSize().x, 300));
    auto* button = new wxButton(frame, wxID_ANY, "Elsewhere", wxPoint(10, 320));
    frame->Raise();
    mq::test::Pump(100);
    // A point at the left end of a row, `inset` pixels into it, and the row's span on screen.
    auto rowPoint = [&](int row, int inset) {
        wxRect cell;
        EXPECT_TRUE(list->GetCellRect(row, 0, 0, cell));
        return list->ClientToScreen(wxPoint(inset, cell.y + cell.height / 2));
    };
    auto rowSpan = [&](int row) {
        wxRect cell;
        EXPECT_TRUE(list->GetCellRect(row, 0, 0, cell));
        return wxRect(list->ClientToScreen(cell.GetPosition()), cell.GetSize());
    };
    const wxColour highlight = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
    const wxColour highlightText = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT);
    auto shows = [&](const wxPoint& point, const wxColour& colour) {
        return mq::test::WaitFor([&] { return ScreenPixel(point) == colour; }, 10000);
    };

    // A click selects and focuses row 1: a ring in the highlighted text's colour inside it.
    wxUIActionSimulator input;
    input.MouseMove(rowPoint(1, 60));
    mq::test::Pump(50);
    input.MouseClick();
    ASSERT_TRUE(mq::test::WaitFor([&] { return list->GetFocusedRow() == 1 && list->IsRowSelected(1); }));
    EXPECT_TRUE(shows(rowPoint(1, 3), highlightText));
    EXPECT_EQ(ScreenPixel(rowPoint(3, 3)), ScreenPixel(rowPoint(3, 30))) << "no ring on a row without the focus";

    // Ctrl+Down moves the focus alone: the ring goes to row 2, in the highlight colour.
    input.Char(WXK_DOWN, wxMOD_CONTROL);
    ASSERT_TRUE(mq::test::WaitFor([&] { return list->GetFocusedRow() == 2; }));
    EXPECT_TRUE(list->IsRowSelected(1));
    EXPECT_FALSE(list->IsRowSelected(2));
    EXPECT_TRUE(shows(rowPoint(2, 2), highlight));
    EXPECT_TRUE(shows(rowPoint(1, 3), highlight)) << "row 1 is only selected now";
    mq::test::Screenshot("list_focus_ring");

    // Shift+F10 and the menu key open the row menu at the focused row; the selection stays.
    for (int key : {WXK_F10, WXK_MENU}) {
        list->itemMenus.clear();
        input.Char(key, key == WXK_F10 ? wxMOD_SHIFT : wxMOD_NONE);
        ASSERT_TRUE(mq::test::WaitFor([&] { return !list->itemMenus.empty(); })) << key;
        const wxRect span = rowSpan(2);
        EXPECT_GE(list->itemMenus[0].y, span.GetTop()) << key;
        EXPECT_LE(list->itemMenus[0].y, span.GetBottom()) << key;
    }
    EXPECT_TRUE(list->rightClicks.empty());
    EXPECT_TRUE(list->IsRowSelected(1));
    EXPECT_FALSE(list->IsRowSelected(2));

    // A right click tells the owner its row, and the menu opens at the pointer.
    list->itemMenus.clear();
    input.MouseMove(rowPoint(4, 60));
    mq::test::Pump(50);
    input.MouseClick(wxMOUSE_BTN_RIGHT);
    ASSERT_TRUE(mq::test::WaitFor([&] { return !list->itemMenus.empty(); }));
    EXPECT_EQ(list->rightClicks, std::vector<int>{4});
    EXPECT_EQ(list->itemMenus[0], rowPoint(4, 60));

    // The focus elsewhere: no ring.
    button->SetFocus();
    ASSERT_TRUE(mq::test::WaitFor([&] { return button->HasFocus(); }));
    EXPECT_TRUE(shows(rowPoint(2, 2), ScreenPixel(rowPoint(2, 30))));
}

TEST_F(ListGallery, TypingChoosesTheFirstRowThatBeginsWithTheLettersAndKeepsTheChoiceWhenNoneDoes) {
    // As in the vigilet list, the names are not in the leftmost column.
    CListSettings settings = Defaults();
    std::swap(settings.columns[0], settings.columns[2]);
    CTestList* list = Make(3, settings);
    list->names = {u"Alpha", u"Beta", u"Gamma"};
    list->SetFindColumn(144);
    list->Refresh();
    // Every choice the list reports, as the rows chosen then.
    std::vector<std::vector<int>> choices;
    list->Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, [&](wxDataViewEvent& event) {
        choices.push_back(list->GetSelectedRows());
        event.Skip();
    });
    frame->Raise();
    wxRect cell;
    ASSERT_TRUE(list->GetCellRect(0, 0, 0, cell));
    wxUIActionSimulator input;
    input.MouseMove(list->ClientToScreen(wxPoint(60, cell.y + cell.height / 2)));
    mq::test::Pump(50);
    input.MouseClick();
    ASSERT_TRUE(mq::test::WaitFor([&] { return list->GetSelectedRows() == std::vector<int>{0} && list->HasFocus(); }));

    // "g" finds "Gamma", whatever the case.
    input.Char('g');
    ASSERT_TRUE(mq::test::WaitFor([&] { return mq::test::ShownFindBoxText() == "g"; })) << "no find box";
    EXPECT_TRUE(mq::test::WaitFor([&] { return list->GetSelectedRows() == std::vector<int>{2}; }));
    EXPECT_EQ(list->GetFocusedRow(), 2);
    mq::test::Pump(200);
    mq::test::Screenshot("list_find_as_you_type");

    // "gz" finds nothing: "Gamma" stays chosen, and the list never reported an empty choice.
    choices.clear();
    input.Char('z');
    ASSERT_TRUE(mq::test::WaitFor([&] { return mq::test::ShownFindBoxText() == "gz"; }));
    mq::test::Pump(100);
    EXPECT_EQ(list->GetSelectedRows(), std::vector<int>{2});
    EXPECT_EQ(list->GetFocusedRow(), 2);
    EXPECT_TRUE(choices.empty()) << choices.size() << " choices reported";
    mq::test::Screenshot("list_find_nothing_keeps_the_choice");
    // Down looks for the next row found: there is none, and the choice stays. The letter after
    // it shows when Down has been handled.
    input.Char(WXK_DOWN);
    input.Char('x');
    ASSERT_TRUE(mq::test::WaitFor([&] { return mq::test::ShownFindBoxText() == "gzx"; }));
    EXPECT_EQ(list->GetSelectedRows(), std::vector<int>{2});
    EXPECT_TRUE(choices.empty()) << choices.size() << " choices reported";

    // Escape closes the box; the list keeps the keyboard and the choice.
    input.Char(WXK_ESCAPE);
    EXPECT_TRUE(mq::test::WaitFor([&] { return !mq::test::ShownFindBoxText(); }));
    EXPECT_TRUE(list->HasFocus());
    EXPECT_EQ(list->GetSelectedRows(), std::vector<int>{2});

    // The first letter of a new search that finds nothing leaves the choice too; "B" then finds "Beta".
    input.Char('q');
    ASSERT_TRUE(mq::test::WaitFor([&] { return mq::test::ShownFindBoxText() == "q"; }));
    mq::test::Pump(100);
    EXPECT_EQ(list->GetSelectedRows(), std::vector<int>{2});
    EXPECT_TRUE(choices.empty()) << choices.size() << " choices reported";
    input.Char(WXK_ESCAPE);
    EXPECT_TRUE(mq::test::WaitFor([&] { return !mq::test::ShownFindBoxText(); }));
    input.Char('B', wxMOD_SHIFT);
    EXPECT_TRUE(mq::test::WaitFor([&] { return list->GetSelectedRows() == std::vector<int>{1}; }));
    input.Char(WXK_ESCAPE);
    EXPECT_TRUE(mq::test::WaitFor([&] { return !mq::test::ShownFindBoxText() && list->HasFocus(); }));
}

}  // namespace
