// The main window and the notification area on the X display. TrayTest runs with trayer as the
// tray host and openbox as the window manager; TrayWmTest with openbox and no tray; TrayIndicatorTest
// on a private session bus with a small StatusNotifierWatcher of its own and no tray host, and
// TrayIndicatorWmTest the same with openbox; ClosingTest on the shared display.
#include "CommandTable.h"
#include "FrameFixture.h"
#include "InstanceLock.h"
#include "PlaceOnMap.h"
#include "WxText.h"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/menu.h>
#include <wx/taskbar.h>
#include <wx/uiaction.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Last: Xlib's macros would clash with the names above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#undef None

using mq::test::TrayIconOnScreen;
using mq::test::WaitFor;

namespace {

// Counts the finished writes of files in a folder by name: written in place (close-write) or
// renamed into place.
class CWriteCounter {
public:
    explicit CWriteCounter(const std::string& folder) : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        inotify_add_watch(m_fd, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO);
    }
    ~CWriteCounter() { ::close(m_fd); }
    int Count(const std::string& name) {
        alignas(inotify_event) char buffer[8192];
        for (ssize_t n; (n = ::read(m_fd, buffer, sizeof buffer)) > 0;) {
            for (char* at = buffer; at < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if (event->len) ++m_Counts[event->name];
                at += sizeof(inotify_event) + event->len;
            }
        }
        return m_Counts[name];
    }

private:
    int m_fd;
    std::map<std::string, int> m_Counts;
};

wxString Text(const wxRect& r) { return wxString::Format("%d,%d %dx%d", r.x, r.y, r.width, r.height); }

const char* const kSavedFiles[] = {"vigilet_list.xml", "settings.xml", "messages.xml"};

class TrayFixture : public CFrameFixture {
protected:
    // Alt+F4 on the window, which the window manager turns into a close.
    static void CloseWithKeys(CMainFrame* frame) {
        frame->Raise();
        ASSERT_TRUE(WaitFor([&] { return frame->IsActive(); })) << "the window did not take the keyboard";
        wxUIActionSimulator().Char(WXK_F4, wxMOD_ALT);
    }
    // A click on the program's icon in the tray. Two clicks in a row land a few pixels apart, as
    // a user's separate clicks do: at the same spot within the double-click time they would be
    // a double click.
    static void ClickTrayIcon() {
        wxUIActionSimulator mouse;
        mouse.MouseMove(NextIconPoint());
        mq::test::Pump(100);
        mouse.MouseClick();
    }
    // A double click on the icon with the real pointer, as a device sends it (XTest).
    static void DoubleClickTrayIcon() {
        const wxPoint at = NextIconPoint();
        Display* display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        XTestFakeMotionEvent(display, -1, at.x, at.y, CurrentTime);
        for (int click = 0; click < 2; ++click) {
            XTestFakeButtonEvent(display, 1, True, CurrentTime);
            XTestFakeButtonEvent(display, 1, False, CurrentTime);
        }
        XCloseDisplay(display);
    }
    // One of two points of the icon, in turn, a third of its size apart each way; the top left
    // of the tray while the icon is not on screen.
    static wxPoint NextIconPoint() {
        static bool second = false;
        second = !second;
        const wxRect icon = TrayIconOnScreen();
        if (icon.IsEmpty()) return wxPoint(16, 16);
        const int share = second ? 2 : 1;
        return wxPoint(icon.x + icon.width * share / 3, icon.y + icon.height * share / 3);
    }
    // Changes one remembered answer, so that the next save has the answers to write.
    void ChangeAnAnswer() {
        m_bAnswer = !m_bAnswer;
        m_pApp->SetDontShow(139, m_bAnswer);
    }
    bool m_bAnswer = false;
};

// ---- with a tray host (trayer) and a window manager

// Counts the double clicks the toolkit reports on this process's windows.
class CDoubleClicks {
public:
    CDoubleClicks()
        : m_nSignal(g_signal_lookup("button-press-event", GTK_TYPE_WIDGET)),
          m_nHook(g_signal_add_emission_hook(m_nSignal, 0, &CDoubleClicks::Seen, this, nullptr)) {}
    ~CDoubleClicks() { g_signal_remove_emission_hook(m_nSignal, m_nHook); }
    int Count() const { return m_nCount; }

private:
    static gboolean Seen(GSignalInvocationHint*, guint count, const GValue* values, gpointer self) {
        const auto* event = count > 1 ? static_cast<const GdkEvent*>(g_value_get_boxed(&values[1])) : nullptr;
        if (event && event->type == GDK_2BUTTON_PRESS) ++static_cast<CDoubleClicks*>(self)->m_nCount;
        return TRUE;
    }
    guint m_nSignal;
    gulong m_nHook;
    int m_nCount = 0;
};

class TrayTest : public TrayFixture {
protected:
    void SetUp() override {
        TrayFixture::SetUp();
        // trayer takes the tray selection a moment after it starts.
        ASSERT_TRUE(WaitFor([] { return wxTaskBarIcon::IsAvailable(); })) << "no tray host on this display";
    }
    CMainFrame* OpenShown() {
        CMainFrame* frame = Open();
        EXPECT_TRUE(WaitFor([&] { return frame->IsShownOnScreen(); }));
        mq::test::Pump(200);
        return frame;
    }
    // "Close to tray" set, and the window's place beside the tray, where it leaves the icon free.
    void CloseToTrayBesideTheTray() {
        mq::shell::CWindowPlacement placement;
        placement.normal = {64, 40, 64 + 900, 40 + 640};
        std::string bytes;
        for (const BYTE byte : placement.ToBytes()) bytes += std::to_string(byte) + ";";
        WriteSettings({{"CloseToTray", "yes"}, {"WindowPlacement", bytes}});
    }
    // Three double clicks on the icon, each showing the hidden window or hiding the shown one
    // once: the window is looked at once the double click, and all it asked the window to do,
    // has been handled.
    void DoubleClicksToggleOnce(CMainFrame* frame);
};

TEST_F(TrayTest, TheIconIsInstalledAndItsActivationHidesAndRestoresTheWindowAtItsPlace) {
    CMainFrame* frame = OpenShown();
    ASSERT_NE(frame->GetTrayIcon(), nullptr);
    EXPECT_TRUE(frame->GetTrayIcon()->IsAdded());
    EXPECT_EQ(frame->GetTrayIcon()->Backend(), mq::shell::TrayBackend::TaskBarIcon);
    EXPECT_EQ(frame->GetTrayTries(), 1);

    frame->SetSize(140, 120, 900, 640);
    ASSERT_TRUE(WaitFor([&] { return frame->GetSize() == wxSize(900, 640); }));
    mq::test::Pump(200);
    const wxRect before = frame->GetRect();
    mq::test::Screenshot("tray_icon");

    // A click on the icon in the tray, as the user gives it.
    ClickTrayIcon();
    ASSERT_TRUE(WaitFor([&] { return !frame->IsShown(); })) << "the click on the icon did not hide the window";
    EXPECT_TRUE(frame->GetTrayIcon()->IsAdded());
    UINT length = 0;
    BYTE* placement = m_pApp->GetBinary(u"WindowPlacement", false, &length);
    delete[] placement;
    EXPECT_EQ(length, 44u);

    ClickTrayIcon();
    ASSERT_TRUE(WaitFor([&] { return frame->IsShownOnScreen(); }));
    // At its place and size; the toolkit learns the window manager's frame a moment after the
    // window first shows, which may move the outer rectangle by the frame's width.
    const auto near = [](const wxRect& a, const wxRect& b) {
        return std::abs(a.x - b.x) <= 32 && std::abs(a.y - b.y) <= 32 && std::abs(a.width - b.width) <= 32 &&
               std::abs(a.height - b.height) <= 32;
    };
    EXPECT_TRUE(WaitFor([&] { return near(frame->GetRect(), before); }))
        << frame->GetRect().x << "," << frame->GetRect().y << " " << frame->GetRect().width << "x"
        << frame->GetRect().height;
}

// A window as large as the screen leaves beside the tray: hidden and shown again five times by
// clicks on the icon, it keeps its outer place and size exactly, its status bar stays on screen.
TEST_F(TrayTest, FiveHidesAndShowsFromTheIconKeepTheWindowsOuterPlaceAndSizeOnTheScreen) {
    CMainFrame* frame = OpenShown();
    const wxRect area = wxDisplay(0u).GetClientArea();
    // Right of the tray (48 pixels wide at the top left), down to the screen's bottom.
    const wxRect wanted(56, 24, area.GetRight() + 1 - 56, area.GetBottom() + 1 - 24);
    frame->SetSize(wanted);
    // There on the screen, where the user sees it, before it is hidden.
    ASSERT_TRUE(WaitFor([&] { return frame->GetRect() == wanted && mq::ui::OuterRectOnScreen(frame) == wanted; }))
        << Text(frame->GetRect()) << " on the screen " << Text(mq::ui::OuterRectOnScreen(frame));
    mq::test::Pump(300);
    const wxRect before = frame->GetRect();
    ASSERT_EQ(before, wanted) << Text(before);
    wxStatusBar* status = frame->GetStatusBar();
    ASSERT_NE(status, nullptr);

    for (int round = 1; round <= 5; ++round) {
        SCOPED_TRACE(round);
        ClickTrayIcon();
        ASSERT_TRUE(WaitFor([&] { return !frame->IsShown(); })) << "the click on the icon did not hide the window";
        ClickTrayIcon();
        ASSERT_TRUE(WaitFor([&] { return frame->IsShownOnScreen(); })) << "the click did not show it again";
        EXPECT_TRUE(WaitFor([&] { return frame->GetRect() == before; }))
            << Text(frame->GetRect()) << " instead of " << Text(before);
        mq::test::Pump(200);
        EXPECT_EQ(frame->GetRect(), before) << Text(frame->GetRect());
        EXPECT_TRUE(area.Contains(frame->GetRect())) << Text(frame->GetRect());
        const wxRect bar = status->GetScreenRect();
        EXPECT_TRUE(status->IsShownOnScreen());
        EXPECT_LE(bar.GetBottom(), area.GetBottom()) << "the status bar is below the screen: " << Text(bar);
    }
    mq::test::Screenshot("tray_five_shows");
}

TEST_F(TrayTest, TheMenuListsItsCommandsAndWebPageSnapshotsShowsTheArchive) {
    std::unique_ptr<wxMenu> menu = CTrayIcon::CreateMenu();
    std::vector<std::pair<int, wxString>> items;
    for (const wxMenuItem* item : menu->GetMenuItems())
        items.emplace_back(item->IsSeparator() ? 0 : mq::shell::CommandOfWxId(item->GetId()), item->GetItemLabelText());
    EXPECT_EQ(items, (std::vector<std::pair<int, wxString>>{{32780, "Show/Hide"},
                                                            {0, ""},
                                                            {118, "Stop all vigilets"},
                                                            {0, ""},
                                                            {107, "New vigilet..."},
                                                            {32806, "Web page snapshots..."},
                                                            {0, ""},
                                                            {32781, "Exit"}}));

    CMainFrame* frame = OpenShown();
    EXPECT_EQ(frame->GetCurrentView(), 0);
    frame->HideToTray();
    ASSERT_FALSE(frame->IsShown());
    EXPECT_TRUE(frame->ExecuteCommand(32806));
    EXPECT_TRUE(WaitFor([&] { return frame->IsShownOnScreen(); }));
    EXPECT_EQ(frame->GetCurrentView(), 3);
    EXPECT_TRUE(frame->GetMainView(3)->IsShownOnScreen());
    // Show/Hide toggles as the icon's click does.
    EXPECT_TRUE(frame->ExecuteCommand(32780));
    EXPECT_FALSE(frame->IsShown());
    EXPECT_TRUE(frame->ExecuteCommand(32780));
    EXPECT_TRUE(frame->IsShown());
}

TEST_F(TrayTest, ClosingWithCloseToTrayHidesAndSavesEachTimeAndExitEndsAfterOneSave) {
    AddVigilet("Alpha", "fake:ok");
    WriteSettings({{"CloseToTray", "yes"}});
    CMainFrame* frame = OpenShown();
    // The scheduler's pass comes round by its own period; the test asks for one itself.
    ASSERT_TRUE(WaitFor([&] {
        frame->Lifecycle().Tick();
        return m_pApp->m_TaskModel.GetVigiletListEntry(0)->GetLastRunStatus() == LAST_RUN_SUCCESS;
    }));
    // The list takes the run on its own once the run has ended; only the saves of closing count.
    ASSERT_TRUE(WaitFor([&] {
        std::ifstream in(m_data + "vigilet_list.xml");
        std::stringstream text;
        text << in.rdbuf();
        return text.str().find("lastrun_status=\"Success\"") != std::string::npos;
    }));
    CWriteCounter writes(m_data);
    const HWND handle = mq::ui::HandleOf(frame);
    for (int round = 1; round <= 2; ++round) {
        ChangeAnAnswer();
        CloseWithKeys(frame);
        ASSERT_TRUE(WaitFor([&] { return !frame->IsShown(); })) << round;
        EXPECT_NE(mq::ui::WindowOf(handle), nullptr) << "the window was destroyed";
        for (const char* file : kSavedFiles) EXPECT_EQ(writes.Count(file), round) << file;
        ClickTrayIcon();
        ASSERT_TRUE(WaitFor([&] { return frame->IsShownOnScreen(); }));
    }

    ChangeAnAnswer();
    EXPECT_TRUE(frame->ExecuteCommand(32781));
    ASSERT_TRUE(WaitFor([&] { return mq::ui::WindowOf(handle) == nullptr; }));
    m_pFrame = nullptr;
    for (const char* file : kSavedFiles) EXPECT_EQ(writes.Count(file), 3) << file;
    // What was saved: the vigilet's run, the setting kept.
    std::mutex lock;
    CTaskBase saved(lock);
    ASSERT_TRUE(saved.LoadVigiletList(CString(m_data + "vigilet_list.xml"), CString(m_vigilets)));
    ASSERT_EQ(saved.GetVigiletCount(), 1);
    EXPECT_EQ(saved.GetVigiletListEntry(0)->GetLastRunStatus(), LAST_RUN_SUCCESS);
}

TEST_F(TrayTest, MinimiseToTrayHidesAndRestoresNormalSized) {
    WriteSettings({{"MinimizeToTray", "yes"}});
    CMainFrame* frame = OpenShown();
    frame->SetSize(100, 100, 800, 600);
    ASSERT_TRUE(WaitFor([&] { return frame->GetSize() == wxSize(800, 600); }));
    mq::test::Pump(200);
    frame->Iconize(true);
    ASSERT_TRUE(WaitFor([&] { return !frame->IsShown(); })) << "minimising did not hide the window";
    EXPECT_TRUE(frame->GetTrayIcon()->IsAdded());
    // Brought back, it never passes through the minimised state, which would send it to the tray
    // again.
    int minimised = 0;
    const auto countMinimised = [&](wxIconizeEvent& event) {
        minimised += event.IsIconized();
        event.Skip();
    };
    frame->Bind(wxEVT_ICONIZE, countMinimised);
    ClickTrayIcon();
    ASSERT_TRUE(WaitFor([&] { return frame->IsShownOnScreen() && !frame->IsIconized(); }))
        << "the click did not bring the window back";
    // Normal-sized, give or take what the window manager's frame moves while it iconises.
    EXPECT_TRUE(WaitFor([&] {
        return std::abs(frame->GetSize().x - 800) <= 4 && std::abs(frame->GetSize().y - 600) <= 4;
    })) << frame->GetSize().x
        << "x" << frame->GetSize().y;
    frame->Unbind(wxEVT_ICONIZE, countMinimised);
    EXPECT_EQ(minimised, 0) << "the window came back minimised";
    EXPECT_TRUE(frame->IsShownOnScreen());
    EXPECT_FALSE(frame->IsMaximized());
}

void TrayTest::DoubleClicksToggleOnce(CMainFrame* frame) {
    CDoubleClicks doubleClicks;
    for (int round = 1; round <= 3; ++round) {
        const bool shownBefore = frame->IsShown();
        SCOPED_TRACE(wxString::Format("double click %d on the %s window", round, shownBefore ? "shown" : "hidden"));
        const int before = doubleClicks.Count();
        DoubleClickTrayIcon();
        ASSERT_TRUE(WaitFor([&] { return doubleClicks.Count() > before; })) << "the icon got no double click";
        bool handled = false;
        frame->CallAfter([&] { handled = true; });
        ASSERT_TRUE(WaitFor([&] { return handled; }));
        if (shownBefore) {
            ASSERT_FALSE(frame->IsShown()) << "the double click left the window on screen";
        } else {
            ASSERT_TRUE(frame->IsShown()) << "the double click left the window hidden";
            ASSERT_TRUE(WaitFor([&] { return frame->IsShownOnScreen(); }));
        }
        EXPECT_TRUE(frame->GetTrayIcon()->IsAdded());
    }
}

TEST_F(TrayTest, ADoubleClickOnTheIconShowsTheHiddenWindowAndHidesTheShownOneOnce) {
    CloseToTrayBesideTheTray();
    CMainFrame* frame = OpenShown();
    CloseWithKeys(frame);
    ASSERT_TRUE(WaitFor([&] { return !frame->IsShown(); })) << "closing did not hide the window";
    DoubleClicksToggleOnce(frame);
    mq::test::Screenshot("tray_double_click");
}

TEST_F(TrayTest, AfterAutorunADoubleClickOnTheIconShowsTheWindowAndTheNextHidesIt) {
    CloseToTrayBesideTheTray();
    CMainFrame* frame = Open({u"QLMain", u"/autorun"});
    ASSERT_TRUE(WaitFor([&] { return frame->GetTrayIcon()->IsAdded() && !TrayIconOnScreen().IsEmpty(); }))
        << "the tray never took the icon";
    ASSERT_FALSE(frame->IsShown());
    DoubleClicksToggleOnce(frame);
    EXPECT_FALSE(m_pApp->m_bAutorun);
}

// Runs last in its group: the tray goes away.
TEST_F(TrayTest, ZWhenTheTrayGoesAwayTheHiddenWindowComesBackMinimised) {
    const char* trayer = std::getenv("MQ_TRAYER_PID");
    ASSERT_NE(trayer, nullptr);
    CMainFrame* frame = Open({u"QLMain"}, [](CMainFrame& f) { f.SetTrayRetryInterval(100); });
    ASSERT_TRUE(WaitFor([&] { return frame->IsShownOnScreen(); }));
    // The icon is in the tray before the window goes there.
    ASSERT_TRUE(WaitFor([&] { return frame->GetTrayIcon()->IsAdded(); })) << "the tray never took the icon";
    frame->HideToTray();
    ASSERT_TRUE(WaitFor([&] { return !frame->IsShown(); })) << "hidden while the tray is there";
    ASSERT_EQ(::kill(static_cast<pid_t>(std::atoi(trayer)), SIGTERM), 0);
    EXPECT_TRUE(WaitFor([&] { return frame->IsShown() && frame->IsIconized(); }));
}

// ---- with a window manager and no tray

class TrayWmTest : public TrayFixture {};

TEST_F(TrayWmTest, WithoutATrayClosingToTrayMinimises) {
    ASSERT_FALSE(wxTaskBarIcon::IsAvailable());
    WriteSettings({{"CloseToTray", "yes"}, {"MinimizeToTray", "yes"}});
    CMainFrame* frame = Open();
    ASSERT_TRUE(WaitFor([&] { return frame->IsShownOnScreen(); }));
    mq::test::Pump(200);
    EXPECT_FALSE(frame->GetTrayIcon()->IsAdded());
    CWriteCounter writes(m_data);
    const HWND handle = mq::ui::HandleOf(frame);
    CloseWithKeys(frame);
    EXPECT_TRUE(WaitFor([&] { return frame->IsIconized(); })) << "the window was not minimised";
    ASSERT_NE(mq::ui::WindowOf(handle), nullptr) << "the close went through";
    // Still reachable through its taskbar entry: not hidden, not destroyed.
    EXPECT_TRUE(frame->IsShown());
    EXPECT_EQ(writes.Count("settings.xml"), 1);
    frame->Iconize(false);
    EXPECT_TRUE(WaitFor([&] { return !frame->IsIconized() && frame->IsShownOnScreen(); }));
}

TEST_F(TrayWmTest, AMapThatComesAfterTheWindowWasHiddenLeavesItHiddenAndShowableAgain) {
    CMainFrame* frame = Open();
    ASSERT_TRUE(WaitFor([&] { return frame->IsShownOnScreen(); }));
    GtkWidget* widget = frame->GetHandle();
    ASSERT_TRUE(WaitFor([&] { return gtk_widget_get_mapped(widget); }));
    frame->Hide();
    ASSERT_TRUE(WaitFor([&] { return !gtk_widget_get_mapped(widget); }));
    // A busy window manager maps the window once more after it was hidden, then withdraws it.
    GdkEvent* map = gdk_event_new(GDK_MAP);
    map->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
    gboolean handled = FALSE;
    g_signal_emit_by_name(widget, "map-event", map, &handled);
    gdk_event_free(map);
    EXPECT_FALSE(frame->IsShown());
    frame->Show();
    EXPECT_TRUE(WaitFor([&] { return gtk_widget_get_mapped(widget) && frame->IsShownOnScreen(); }))
        << "the window never came back";
}

TEST_F(TrayWmTest, AutorunKeepsTheWindowUnshownUntilTheTriesAreOverThenShowsIt) {
    CMainFrame* frame = Open({u"QLMain", u"/autorun"}, [](CMainFrame& f) { f.SetTrayRetryInterval(400); });
    frame->Show();
    mq::test::Pump(100);
    EXPECT_FALSE(frame->IsShown());
    EXPECT_LT(frame->GetTrayTries(), 10);
    ASSERT_TRUE(WaitFor([&] { return frame->IsShownOnScreen(); })) << "the window never came";
    EXPECT_EQ(frame->GetTrayTries(), 10);
    EXPECT_FALSE(m_pApp->m_bAutorun);
}

// ---- a StatusNotifierWatcher on a private session bus

const char kWatcherXml[] =
    "<node><interface name='org.kde.StatusNotifierWatcher'>"
    "<method name='RegisterStatusNotifierItem'><arg type='s' direction='in'/></method>"
    "<method name='RegisterStatusNotifierHost'><arg type='s' direction='in'/></method>"
    "<property name='RegisteredStatusNotifierItems' type='as' access='read'/>"
    "<property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
    "<property name='ProtocolVersion' type='i' access='read'/>"
    "<signal name='StatusNotifierItemRegistered'><arg type='s'/></signal>"
    "</interface></node>";

// Takes the watcher's name and records the item that registers.
class CFakeWatcher {
public:
    bool Start() {
        m_pBus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (!m_pBus) return false;
        m_pNode = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
        static const GDBusInterfaceVTable vtable = {&CFakeWatcher::OnCall, &CFakeWatcher::OnProperty, nullptr, {}};
        m_nObject = g_dbus_connection_register_object(m_pBus, "/StatusNotifierWatcher", m_pNode->interfaces[0], &vtable,
                                                      this, nullptr, nullptr);
        m_nName = g_bus_own_name_on_connection(
            m_pBus, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, gpointer self) { static_cast<CFakeWatcher*>(self)->m_bOwned = true; },
            nullptr, this, nullptr);
        return WaitFor([&] { return m_bOwned; });
    }
    ~CFakeWatcher() {
        if (m_nName) g_bus_unown_name(m_nName);
        if (m_nObject) g_dbus_connection_unregister_object(m_pBus, m_nObject);
        if (m_pNode) g_dbus_node_info_unref(m_pNode);
        if (m_pBus) g_object_unref(m_pBus);
    }
    // A middle click on the item, as a tray host sends it.
    void SecondaryActivate() {
        g_dbus_connection_call(m_pBus, m_strService.c_str(), m_strPath.c_str(), "org.kde.StatusNotifierItem",
                               "SecondaryActivate", g_variant_new("(ii)", 0, 0), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
                               nullptr, nullptr, nullptr);
    }
    bool Registered() const { return !m_strPath.empty(); }
    // A click on the item's menu entry labelled `label`, as a tray host sends it: the menu's
    // layout read and the entry's "clicked" event sent. The calls are answered by this process's
    // own loop: they are made from another thread while the caller's loop runs. False when the
    // menu has no such entry.
    bool ClickMenuEntry(const std::string& label) {
        GVariant* menu = g_dbus_connection_call_sync(
            m_pBus, m_strService.c_str(), m_strPath.c_str(), "org.freedesktop.DBus.Properties", "Get",
            g_variant_new("(ss)", "org.kde.StatusNotifierItem", "Menu"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
            10000, nullptr, nullptr);
        if (!menu) return false;
        GVariant* boxed = nullptr;
        g_variant_get(menu, "(v)", &boxed);
        const std::string menuPath = g_variant_get_string(boxed, nullptr);
        g_variant_unref(boxed);
        g_variant_unref(menu);
        const char* names[] = {"label", nullptr};
        GVariant* layout = g_dbus_connection_call_sync(
            m_pBus, m_strService.c_str(), menuPath.c_str(), "com.canonical.dbusmenu", "GetLayout",
            g_variant_new("(ii^as)", 0, -1, names), G_VARIANT_TYPE("(u(ia{sv}av))"), G_DBUS_CALL_FLAGS_NONE, 10000,
            nullptr, nullptr);
        if (!layout) return false;
        GVariant* root = g_variant_get_child_value(layout, 1);
        const int id = FindEntry(root, label);
        g_variant_unref(root);
        g_variant_unref(layout);
        if (id < 0) return false;
        GVariant* done =
            g_dbus_connection_call_sync(m_pBus, m_strService.c_str(), menuPath.c_str(), "com.canonical.dbusmenu",
                                        "Event", g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u),
                                        nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
        if (done) g_variant_unref(done);
        return done != nullptr;
    }

private:
    // The id of the entry labelled `label` (mnemonic marks left out) in a (ia{sv}av) layout; -1.
    static int FindEntry(GVariant* node, const std::string& label) {
        gint32 id = -1;
        GVariant* properties = nullptr;
        GVariant* children = nullptr;
        g_variant_get(node, "(i@a{sv}@av)", &id, &properties, &children);
        int found = -1;
        const gchar* text = nullptr;
        if (g_variant_lookup(properties, "label", "&s", &text)) {
            std::string plain;
            for (const gchar* c = text; *c; ++c)
                if (*c != '_') plain += *c;
            if (plain == label) found = id;
        }
        for (gsize k = 0; found < 0 && k < g_variant_n_children(children); ++k) {
            GVariant* boxed = g_variant_get_child_value(children, k);
            GVariant* child = g_variant_get_variant(boxed);
            found = FindEntry(child, label);
            g_variant_unref(child);
            g_variant_unref(boxed);
        }
        g_variant_unref(properties);
        g_variant_unref(children);
        return found;
    }
    static void OnCall(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                       GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<CFakeWatcher*>(data);
        if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
            const gchar* item = nullptr;
            g_variant_get(parameters, "(&s)", &item);
            // The item names its object path, or a bus name with the default path.
            self->m_strService = item && item[0] == '/' ? sender : item;
            self->m_strPath = item && item[0] == '/' ? item : "/StatusNotifierItem";
        }
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }
    static GVariant* OnProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                                GError**, gpointer) {
        if (g_strcmp0(property, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
        if (g_strcmp0(property, "ProtocolVersion") == 0) return g_variant_new_int32(0);
        return g_variant_new_strv(nullptr, 0);
    }

    GDBusConnection* m_pBus = nullptr;
    GDBusNodeInfo* m_pNode = nullptr;
    guint m_nObject = 0;
    guint m_nName = 0;
    bool m_bOwned = false;
    std::string m_strService, m_strPath;
};

class TrayIndicatorTest : public TrayFixture {};

TEST_F(TrayIndicatorTest, TheItemRegistersWithTheWatcherAndItsShowHideToggles) {
    ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run under dbus-run-session";
    ASSERT_FALSE(wxTaskBarIcon::IsAvailable());
    CFakeWatcher watcher;
    ASSERT_TRUE(watcher.Start());
    CMainFrame* frame = Open();
    ASSERT_TRUE(WaitFor([&] { return frame->IsShownOnScreen(); }));
    EXPECT_EQ(frame->GetTrayIcon()->Backend(), mq::shell::TrayBackend::AppIndicator);
    ASSERT_TRUE(WaitFor([&] { return watcher.Registered(); })) << "the item never registered";
    watcher.SecondaryActivate();
    EXPECT_TRUE(WaitFor([&] { return !frame->IsShown(); }));
    watcher.SecondaryActivate();
    EXPECT_TRUE(WaitFor([&] { return frame->IsShownOnScreen(); }));
}

// With the editor open under another window, Exit from the item's menu brings the editor to the
// front, where the user sees what holds the program; the editor and the program stay, and
// nothing typed into it is lost. With openbox, which gives the windows the keyboard.
class TrayIndicatorWmTest : public TrayFixture {};

TEST_F(TrayIndicatorWmTest, ExitFromTheMenuWithTheEditorOpenBringsTheEditorToTheFront) {
    ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run under dbus-run-session";
    CFakeWatcher watcher;
    ASSERT_TRUE(watcher.Start());
    CMainFrame* frame = Open();
    ASSERT_TRUE(WaitFor([&] { return frame->IsShownOnScreen(); }));
    ASSERT_EQ(frame->GetTrayIcon()->Backend(), mq::shell::TrayBackend::AppIndicator);
    ASSERT_TRUE(WaitFor([&] { return watcher.Registered(); })) << "the item never registered";
    mq::test::Pump(200);
    const HWND handle = mq::ui::HandleOf(frame);
    enum class Stage { Opening, Covering, ChoosingExit, Looking, Done };
    Stage stage = Stage::Opening, reached = Stage::Opening;
    wxDialog* editor = nullptr;
    wxFrame* cover = nullptr;
    std::thread host;
    std::atomic<int> clicked{-1};  // -1 while the host is at it, then whether the click went out
    bool editorOpen = false, editorInFront = false;
    int ticks = 0;
    const auto active = [](wxWindow* window) { return gtk_window_is_active(GTK_WINDOW(window->GetHandle())); };
    // The item's menu answers the host's click before its entry is activated, and the window acts
    // on the entry after that, from its own queue: the window has dealt with Exit once a call the
    // test queues after the entry's activation has come round. Until then the editor may be in
    // front only because the window manager put it there.
    std::atomic<bool> activated{false};
    auto exitDealtWith = std::make_shared<bool>(false);
    bool afterExitQueued = false;
    const guint activation = g_signal_lookup("activate", GTK_TYPE_MENU_ITEM);
    const gulong activationHook = g_signal_add_emission_hook(
        activation, 0,
        +[](GSignalInvocationHint*, guint, const GValue*, gpointer flag) -> gboolean {
            static_cast<std::atomic<bool>*>(flag)->store(true);
            return TRUE;
        },
        &activated, nullptr);
    // Each step runs in the editor's own loop; a step that waits too long ends the script.
    wxTimer script;
    script.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        const Stage before = stage;
        switch (stage) {
            case Stage::Opening:
                if (!(editor = mq::test::ShownModalDialog())) break;
                cover =
                    new wxFrame(nullptr, wxID_ANY, "Another window", editor->GetScreenPosition(), editor->GetSize());
                cover->Show();
                cover->Raise();
                stage = Stage::Covering;
                break;
            case Stage::Covering:
                if (!active(cover)) break;
                host = std::thread([&] { clicked = watcher.ClickMenuEntry("Exit") ? 1 : 0; });
                stage = Stage::ChoosingExit;
                break;
            case Stage::ChoosingExit:
                if (clicked >= 0) stage = Stage::Looking;
                break;
            case Stage::Looking:
                if (activated && !afterExitQueued) {
                    afterExitQueued = true;
                    wxTheApp->CallAfter([exitDealtWith] { *exitDealtWith = true; });
                }
                if (!*exitDealtWith) break;
                editorOpen = mq::test::ShownModalDialog() == editor;
                editorInFront = editorOpen && active(editor) && !active(cover);
                if (editorInFront) stage = Stage::Done;
                break;
            case Stage::Done: return;
        }
        ticks = stage == before ? ticks + 1 : 0;
        if (stage != Stage::Done && ticks < 1200) return;
        if (stage == Stage::Done) mq::test::Screenshot("tray_exit_with_editor_open");
        reached = stage == Stage::Done ? Stage::Done : before;
        stage = Stage::Done;
        if (wxDialog* open = mq::test::ShownModalDialog()) open->EndModal(wxID_CANCEL);
    });
    script.Start(25);
    ClickRibbonCommand(*frame, mq::shell::ID_NEW_VIGILET);
    ASSERT_TRUE(WaitFor([&] { return stage == Stage::Done || mq::ui::WindowOf(handle) == nullptr; }));
    script.Stop();
    g_signal_remove_emission_hook(activation, activationHook);
    if (stage != Stage::Done) reached = stage;  // the program ended under the script
    if (host.joinable()) host.join();
    if (cover) cover->Destroy();
    if (!mq::ui::WindowOf(handle)) m_pFrame = nullptr;
    EXPECT_EQ(clicked, 1) << "the menu has no Exit";
    EXPECT_EQ(reached, Stage::Done) << "the script stopped at step " << static_cast<int>(reached);
    EXPECT_TRUE(editorOpen) << "Exit closed the editor";
    EXPECT_TRUE(editorInFront) << "the editor is not in front";
    EXPECT_NE(mq::ui::WindowOf(handle), nullptr) << "the program ended with the editor open";
}

// ---- the restart, on the shared display

// Whether process `pid` holds a lock on the file with this inode.
bool HoldsLock(pid_t pid, ino_t inode) {
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        std::istringstream fields(line);
        std::string number, kind, advisory, mode, owner, device;
        fields >> number >> kind >> advisory >> mode >> owner >> device;
        if (kind != "FLOCK" || owner != std::to_string(pid)) continue;
        const size_t colon = device.rfind(':');
        if (colon != std::string::npos && std::stoull(device.substr(colon + 1)) == inode) return true;
    }
    return false;
}

class ClosingTest : public TrayFixture {};

TEST_F(ClosingTest, ARestartStartsTheProgramOnceTheLockIsFreeAndTheNewOneTakesIt) {
    auto lock = std::make_unique<mq::CInstanceLock>();
    ASSERT_EQ(lock->TryAcquire(m_data), mq::CInstanceLock::Taken);
    struct stat info {};
    ASSERT_EQ(::stat(lock->Path().c_str(), &info), 0);
    pid_t child = -1;
    bool lockFreeAtStart = false;
    CMainFrame::COwner owner;
    owner.releaseLock = [&] { lock.reset(); };
    owner.startNewInstance = [&] {
        lockFreeAtStart = lock == nullptr;
        child = fork();
        if (child == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execl(MQ_QLMAIN, MQ_QLMAIN, static_cast<char*>(nullptr));
            _exit(127);
        }
    };
    WriteSettings({{"CloseToTray", "yes"}});
    CMainFrame* frame = Open({u"QLMain"}, {}, owner);
    const HWND handle = mq::ui::HandleOf(frame);
    m_pApp->m_bRestartRequested = true;
    EXPECT_TRUE(frame->Close());
    ASSERT_TRUE(WaitFor([&] { return mq::ui::WindowOf(handle) == nullptr; }));
    m_pFrame = nullptr;
    ASSERT_GT(child, 0);
    EXPECT_TRUE(lockFreeAtStart);
    const bool taken = WaitFor([&] { return HoldsLock(child, info.st_ino); });
    ::kill(child, SIGTERM);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(taken) << "the new instance did not take the lock";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(ClosingTest, TheSessionsEndWithAModalDialogOpenEndsTheDialogFirstThenTheProgram) {
    CMainFrame* frame = Open();
    const HWND handle = mq::ui::HandleOf(frame);
    int answer = 0;
    bool frameAfterDialog = false;
    frame->CallAfter([&] {
        wxDialog dialog(frame, wxID_ANY, "Some question");
        // The session ends (a close that cannot be refused) while the dialog's own loop runs.
        dialog.CallAfter([&] { frame->Close(true); });
        answer = dialog.ShowModal();
        frameAfterDialog = mq::ui::WindowOf(handle) != nullptr;
    });
    ASSERT_TRUE(WaitFor([&] { return mq::ui::WindowOf(handle) == nullptr; }));
    m_pFrame = nullptr;
    EXPECT_EQ(answer, wxID_CANCEL);
    EXPECT_TRUE(frameAfterDialog) << "the window was destroyed under the dialog's loop";
}

TEST_F(ClosingTest, SettingsOpensTheSettingsSheet) {
    CMainFrame* frame = Open();
    wxString title;
    // Looked at, and cancelled, from the sheet's own loop.
    frame->CallAfter([&] {
        for (wxWindow* window : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<wxDialog*>(window);
            if (!dialog || !dialog->IsModal()) continue;
            title = dialog->GetTitle();
            dialog->EndModal(wxID_CANCEL);
        }
    });
    EXPECT_TRUE(frame->ExecuteCommand(456));
    EXPECT_EQ(title, "My Quorrel settings");
}

}  // namespace
