// The main window in-process in a private home: the fake run plug-in and the fake archive
// plug-in installed (or the plug-ins a test names), settings as the test gives them, vigilets in
// the list, then the window opened and closed as the program does.
#pragma once

#include "AppGlobal.h"
#include "Bars.h"
#include "CommandTable.h"
#include "CoreTestEnvironment.h"
#include "GuiTestKit.h"
#include "MainFrame.h"
#include "ShellTestKit.h"
#include "TervaneApp.h"
#include "WindowRegistry.h"
#include "WindowServicesWx.h"
#include "WxText.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>

// A pointer click on the ribbon's button of a command.
inline void ClickRibbonCommand(CMainFrame& frame, int command) {
    wxRibbonButtonBar* bar = frame.FindRibbonButtonBar(command);
    ASSERT_NE(bar, nullptr) << command;
    ASSERT_TRUE(mq::test::WaitFor([&] { return bar->IsShownOnScreen(); })) << command;
    const wxRect button = bar->GetItemRect(mq::shell::WxIdOf(command));
    wxUIActionSimulator sim;
    sim.MouseMove(bar->ClientToScreen(wxPoint(button.x + button.width / 2, button.y + button.height / 2)));
    mq::test::Pump(50);
    sim.MouseClick();
}

// Types `address` into the browser's address box with the pointer and the keys, as a user does
// before "New".
inline void TypeAddress(CMainFrame& frame, const char* address) {
    CMFCToolBarComboBoxButtonEx* combo = frame.GetAddressCombo(1);
    ASSERT_NE(combo, nullptr);
    ASSERT_TRUE(mq::test::WaitFor([&] { return combo->IsShownOnScreen(); }));
    wxUIActionSimulator input;
    input.MouseMove(combo->GetScreenRect().GetPosition() + wxPoint(40, combo->GetSize().y / 2));
    mq::test::Pump(50);
    input.MouseClick();
    input.Char('a', wxMOD_CONTROL);
    input.Text(address);
    ASSERT_TRUE(mq::test::WaitFor([&] { return combo->GetValue() == address; })) << combo->GetValue();
}

// The system templates of the source tree (`from`) in the install's "System Templates", where a
// vigilet made from an address starts.
inline void InstallSystemTemplates(const std::string& install, const std::string& from) {
    const std::string templates = install + "System Templates/";
    ASSERT_TRUE(mq::fs::MakeDirectories(templates));
    for (const char* name : {"Webpagedownload.ql_template", "Webpagedownload_pageelements.ql_template"}) {
        std::string text;
        ASSERT_TRUE(mq::fs::ReadFile(from + name, text)) << name;
        ASSERT_TRUE(WriteText(templates + name, text));
    }
}

// The button of the tab row labelled `label`, in `window` or under it.
inline wxButton* RowButton(wxWindow* window, const wxString& label) {
    for (wxWindow* child : window->GetChildren()) {
        auto* button = dynamic_cast<wxButton*>(child);
        if (button && button->GetLabel().StartsWith(label)) return button;
        if (wxButton* found = RowButton(child, label)) return found;
    }
    return nullptr;
}

// The popup menu on screen now, or null.
inline GtkMenu* ShownPopupMenu() {
    GtkMenu* menu = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* at = windows; at && !menu; at = at->next) {
        GtkWidget* window = GTK_WIDGET(at->data);
        GtkWidget* child = GTK_IS_BIN(window) ? gtk_bin_get_child(GTK_BIN(window)) : nullptr;
        if (child && GTK_IS_MENU(child) && gtk_widget_get_mapped(window)) menu = GTK_MENU(child);
    }
    g_list_free(windows);
    return menu;
}

// Clicks `button` with the pointer, then the item labelled `label` of the menu it opens.
inline void ChooseFromButtonMenu(wxButton* button, const char* label) {
    ASSERT_NE(button, nullptr);
    bool clicked = false;
    wxTimer look;
    look.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        GtkMenu* menu = ShownPopupMenu();
        if (!menu || clicked) return;
        GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
        for (GList* at = items; at && !clicked; at = at->next) {
            GtkWidget* item = GTK_WIDGET(at->data);
            const char* text = GTK_IS_MENU_ITEM(item) ? gtk_menu_item_get_label(GTK_MENU_ITEM(item)) : nullptr;
            if (!text || std::string(text) != label) continue;
            GtkWidget* top = gtk_widget_get_toplevel(item);
            int x = 0, y = 0, left = 0, above = 0;
            GtkAllocation box;
            gtk_widget_get_allocation(item, &box);
            gtk_widget_translate_coordinates(item, top, box.width / 2, box.height / 2, &x, &y);
            gdk_window_get_origin(gtk_widget_get_window(top), &left, &above);
            wxUIActionSimulator mouse;
            mouse.MouseMove(left + x, above + y);
            mouse.MouseClick();
            clicked = true;
        }
        g_list_free(items);
    });
    look.Start(20);
    wxUIActionSimulator mouse;
    mouse.MouseMove(button->GetScreenRect().GetPosition() + button->GetSize() / 2);
    mq::test::Pump(100);
    mouse.MouseClick();
    EXPECT_TRUE(mq::test::WaitFor([&] { return clicked && !ShownPopupMenu(); })) << "no item " << label;
    look.Stop();
    mq::test::Pump(100);
}

// How many pixels of a rectangle of the screen are drawn in `ink` or close to it (the three
// channels' differences summing below `tolerance`); -1 when the screen cannot be read.
inline int InkPixels(const wxRect& screen, const wxColour& ink, int tolerance) {
    GdkPixbuf* picture =
        gdk_pixbuf_get_from_window(gdk_get_default_root_window(), screen.x, screen.y, screen.width, screen.height);
    if (!picture) return -1;
    const int channels = gdk_pixbuf_get_n_channels(picture), stride = gdk_pixbuf_get_rowstride(picture);
    const guchar* pixels = gdk_pixbuf_get_pixels(picture);
    int count = 0;
    for (int y = 0; y < screen.height; ++y) {
        for (int x = 0; x < screen.width; ++x) {
            const guchar* p = pixels + y * stride + x * channels;
            if (std::abs(p[0] - ink.Red()) + std::abs(p[1] - ink.Green()) + std::abs(p[2] - ink.Blue()) < tolerance)
                ++count;
        }
    }
    g_object_unref(picture);
    return count;
}

// The width a column's header asks for to show its title whole with the sort arrow beside it
// (the arrow of a sorted column), against the width the column has: {asked, has}.
inline std::pair<int, int> HeaderWidthWithArrow(wxDataViewColumn* column) {
    auto* gtkColumn = GTK_TREE_VIEW_COLUMN(column->GetGtkHandle());
    const gboolean arrow = gtk_tree_view_column_get_sort_indicator(gtkColumn);
    gtk_tree_view_column_set_sort_indicator(gtkColumn, TRUE);
    int least = 0, natural = 0;
    gtk_widget_get_preferred_width(gtk_tree_view_column_get_button(gtkColumn), &least, &natural);
    gtk_tree_view_column_set_sort_indicator(gtkColumn, arrow);
    return {natural, gtk_tree_view_column_get_width(gtkColumn)};
}

// The widget that holds the keyboard is `window` or inside it (a web page's engine view takes it
// without the toolkit's knowledge).
inline bool HoldsKeyboard(wxWindow* window) {
    GtkWidget* widget = window->GetHandle();
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(gtk_widget_get_toplevel(widget)));
    return focus && gtk_widget_has_focus(focus) && (focus == widget || gtk_widget_is_ancestor(focus, widget));
}

class CFrameFixture : public ::testing::Test {
protected:
    void SetUp() override {
        m_install = home.Root() + "/install/";
        m_data = home.Data() + "/My Quorrel/";
        m_vigilets = home.Documents() + "/My Quorrel/Vigilets/";
        InstallWithFakeRunPlugin(m_install, m_data);
        ASSERT_TRUE(CopyFakePlugin("FakeArchive.so", m_install + "Modules", "FakeArchive.so"));
        UsePlugins({{"FakeRunPlugin.so", 1}, {"FakeArchive.so", 4}});
        ASSERT_TRUE(mq::fs::MakeDirectories(m_vigilets));
        WriteSettings({});
        mq::ui::InstallWindowServices();
    }
    void TearDown() override { Close(); }

    // The modules listed in the install's "config.xml": file name and module code.
    void UsePlugins(std::initializer_list<PluginListEntry> plugins) {
        ASSERT_TRUE(WriteText(m_install + "Modules/config.xml", PluginList(plugins)));
    }
#if defined(MQ_TERVANE_PLUGIN) && defined(MQ_CORLIX_PLUGIN) && defined(MQ_PELLAM_PLUGIN)
    // The genuine plug-ins in place of the fakes: the browser with its address box, and the
    // picker's whole list of types.
    void UseGenuinePlugins() {
        InstallPlugin(m_install, MQ_TERVANE_PLUGIN, "Tervane.so");
        InstallPlugin(m_install, MQ_CORLIX_PLUGIN, "Corlix.so");
        InstallPlugin(m_install, MQ_PELLAM_PLUGIN, "Pellam.so");
        UsePlugins({{"Tervane.so", 1}, {"Corlix.so", 3}, {"Pellam.so", 4}});
    }
#if defined(MQ_SYSTEM_TEMPLATES)
    // The genuine plug-ins with the system templates a vigilet made from an address starts from,
    // and a scheduler that looks at the list only once an hour.
    void UseGenuinePluginsAndTemplates() {
        UseGenuinePlugins();
        WriteSettings({{"AnalyzeTaskPeriodSec", "3600"}});
        InstallSystemTemplates(m_install, MQ_SYSTEM_TEMPLATES);
    }
#endif
#endif
    // Every setting the sheet and the window read, with the test's values over the defaults.
    void WriteSettings(const std::map<std::string, std::string>& values) {
        std::map<std::string, std::string> all = {
            {"AnalyzeTaskPeriodSec", "60"},
            {"TaskThreadMaxCount", "3"},
            {"ResultArchivePath", ""},
            {"TempPath", ""},
            {"VigiletsPath", ""},
            {"ShowStartupWizard", "no"},
            {"ShowBallonTooltip", "no"},
            {"RibbonCategory", "0"},
            {"CloseToTray", "no"},
            {"MinimizeToTray", "no"},
            {"RunAsWinStartup", "no"},
            {"CheckUpdates", "no"},
            {"ProxyEnable", "no"},
            {"ProxyLogin", ""},
            {"ProxyPassword", ""},
            {"AuthorName", ""},
            {"DefaultTaskName", ""},
            {"ResultArchiveShowSecondLine", "yes"},
            {"ResultArchiveShortTextMax", "300"},
            {"ResultArchiveDateColumn", "yes"},
            {"ResultArchiveGTIDColumn", "no"},
            {"ResultArchiveShorttextColumn", "yes"},
            {"WindowPlacement", ""},
        };
        for (const auto& [name, value] : values) all[name] = value;
        std::string text =
            "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\n<AppSettings>\n"
            "    <AppSettingsItem ver=\"1.0.7.100\">\n";
        for (const auto& [name, value] : all)
            text += "        <Param name=\"" + name + "\" value=\"" + value + "\" default=\"\" editable=\"yes\" />\n";
        ASSERT_TRUE(WriteText(m_data + "settings.xml", text + "    </AppSettingsItem>\n</AppSettings>\n"));
    }
    // `configure` sees the frame before its creation (seams, owner, intervals).
    CMainFrame* Open(std::vector<CString> args = {u"QLMain"}, const std::function<void(CMainFrame&)>& configure = {},
                     CMainFrame::COwner owner = {}) {
        m_pApp = std::make_unique<CAppGlobal>();
        // The genuine web-browsing plug-in's history, where a test installs it.
        m_pApp->SetBrowserHistoryAccess({[](CPluginBase* web, const CString& path) {
                                             if (web && web->HasExtensions())
                                                 static_cast<CHistoryMenu*>(static_cast<CTervaneApp*>(web))->Load(path);
                                         },
                                         {}});
        EXPECT_TRUE(m_pApp->Init());
        m_pApp->m_CommandLineArgs = std::move(args);
        m_pFrame = new CMainFrame(*m_pApp, std::move(owner));
        if (configure) configure(*m_pFrame);
        EXPECT_TRUE(m_pFrame->CreateFrame());
        m_pFrame->Show();
        EXPECT_TRUE(mq::test::WaitFor([&] { return m_pFrame->IsStartupDone(); }));
        return m_pFrame;
    }
    // The window opened, on screen, then at `rect` as the window manager gives it; null when it
    // did not get there.
    CMainFrame* OpenAt(const wxRect& rect) {
        CMainFrame* frame = Open();
        if (!mq::test::WaitFor([&] { return frame->IsShownOnScreen(); })) return nullptr;
        mq::test::Pump(300);
        frame->SetSize(rect);
        if (!mq::test::WaitFor([&] { return frame->GetSize() == rect.GetSize(); })) return nullptr;
        mq::test::Pump(300);
        return frame;
    }
    void Close() {
        if (m_pFrame) {
            const HWND handle = mq::ui::HandleOf(m_pFrame);
            m_pFrame->Exit();
            EXPECT_TRUE(mq::test::WaitFor([&] { return mq::ui::WindowOf(handle) == nullptr; }));
            m_pFrame = nullptr;
        }
        m_pApp.reset();
    }

    // A vigilet that runs once, at once, with one download item of the given address, added to
    // the list file; its path.
    std::string AddVigilet(const std::string& name, const std::string& address) {
        const std::string path = m_vigilets + name + ".ql_vigilet";
        SaveOnceVigilet(path, name, address);
        m_List.UpdateVigiletListEntry(CString(path));
        EXPECT_TRUE(m_List.SaveVigiletList(CString(m_data + "vigilet_list.xml")));
        return path;
    }
    wxString PaneText(int id) const { return mq::ui::ToWx(m_pFrame->GetStatusBarEx()->GetElementText(id)); }

    CTempHome home;
    std::string m_install, m_data, m_vigilets;
    std::mutex m_ListLock;
    CTaskBase m_List{m_ListLock};
    std::unique_ptr<CAppGlobal> m_pApp;
    CMainFrame* m_pFrame = nullptr;
};
