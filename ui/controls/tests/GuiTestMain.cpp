// The main of every window test: starts a wx application on the X display, then runs the tests
// on its GUI thread.
#include "GuiTestKit.h"

#include "BallonToolTip.h"
#include "StandardErrorWatch.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtk/gtkx.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/toolbar.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

class CTestApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

}  // namespace

namespace mq::test {

bool WaitFor(const std::function<bool()>& done, int boundMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return done();
        wxTheApp->Yield(true);
        wxMilliSleep(5);
    }
    return true;
}

wxDialog* ShownModalDialog(const wxWindow* besides) {
    for (wxWindow* window : wxTopLevelWindows) {
        auto* dialog = dynamic_cast<wxDialog*>(window);
        if (dialog && dialog != besides && dialog->IsModal() && dialog->IsShownOnScreen()) return dialog;
    }
    return nullptr;
}

namespace {

// The toolkit's item of the toolbar button of `command`, or null.
GtkToolItem* ToolItemOf(wxToolBar* toolbar, int command) {
    // The toolkit's toolbar sits in an event box.
    GtkWidget* bar = GTK_IS_BIN(toolbar->GetHandle()) ? gtk_bin_get_child(GTK_BIN(toolbar->GetHandle()))
                                                      : GTK_WIDGET(toolbar->GetHandle());
    return GTK_IS_TOOLBAR(bar) ? gtk_toolbar_get_nth_item(GTK_TOOLBAR(bar), toolbar->GetToolPos(command)) : nullptr;
}

}  // namespace

wxPoint ToolbarButtonPoint(wxToolBar* toolbar, int command) {
    GtkToolItem* item = ToolItemOf(toolbar, command);
    if (!item) return wxPoint(-1, -1);
    GtkAllocation a;
    gtk_widget_get_allocation(GTK_WIDGET(item), &a);
    int x = 0, y = 0;
    gtk_widget_translate_coordinates(GTK_WIDGET(item), GTK_WIDGET(toolbar->GetHandle()), a.width / 2, a.height / 2, &x,
                                     &y);
    return toolbar->GetScreenPosition() + wxPoint(x, y);
}

bool ClickToolbarButton(wxToolBar* toolbar, int command) {
    GtkToolItem* item = ToolItemOf(toolbar, command);
    // A tool button shows the pointer on its inner button.
    GtkWidget* button = item && GTK_IS_BIN(item) ? gtk_bin_get_child(GTK_BIN(item)) : nullptr;
    if (!button) return false;
    wxUIActionSimulator mouse;
    const bool lit = WaitFor([&] {
        const wxPoint at = ToolbarButtonPoint(toolbar, command);
        if (wxGetMousePosition() != at) mouse.MouseMove(at);
        return (gtk_widget_get_state_flags(button) & GTK_STATE_FLAG_PRELIGHT) != 0;
    });
    if (lit) mouse.MouseClick();
    return lit;
}

wxRect TrayIconOnScreen() {
    wxRect found;
    GList* windows = gtk_window_list_toplevels();
    for (GList* at = windows; at; at = at->next) {
        GtkWidget* widget = GTK_WIDGET(at->data);
        if (!GTK_IS_PLUG(widget) || !gtk_plug_get_embedded(GTK_PLUG(widget)) || !gtk_widget_get_mapped(widget))
            continue;
        int x = 0, y = 0;
        gdk_window_get_origin(gtk_widget_get_window(widget), &x, &y);
        found = wxRect(x, y, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget));
    }
    g_list_free(windows);
    return found;
}

void Pump(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do {
        wxTheApp->Yield(true);
        wxMilliSleep(5);
    } while (std::chrono::steady_clock::now() < end);
}

void DoubleClick() {
    GtkSettings* settings = gtk_settings_get_default();
    int usual = 0;
    g_object_get(settings, "gtk-double-click-time", &usual, nullptr);
    g_object_set(settings, "gtk-double-click-time", 60000, nullptr);
    // Each release goes up through the widgets under the pointer: counted once by its time.
    std::set<guint32> releases;
    const guint signal = g_signal_lookup("button-release-event", GTK_TYPE_WIDGET);
    const gulong hook = g_signal_add_emission_hook(
        signal, 0,
        [](GSignalInvocationHint*, guint count, const GValue* values, gpointer seen) -> gboolean {
            const auto* event = count > 1 ? static_cast<const GdkEvent*>(g_value_get_boxed(&values[1])) : nullptr;
            if (event && event->type == GDK_BUTTON_RELEASE && event->button.button == 1)
                static_cast<std::set<guint32>*>(seen)->insert(event->button.time);
            return TRUE;
        },
        &releases, nullptr);
    wxUIActionSimulator().MouseDblClick();
    WaitFor([&] { return releases.size() >= 2; });
    g_signal_remove_emission_hook(signal, hook);
    g_object_set(settings, "gtk-double-click-time", usual, nullptr);
}

namespace {

// The balloon tips shown under the windows (they are child windows of their owners).
void CollectShownBalloons(wxWindow* window, std::vector<wxWindow*>& balloons) {
    for (wxWindow* child : window->GetChildren()) {
        if (child->GetName() == kBalloonWindowName && child->IsShown()) balloons.push_back(child);
        CollectShownBalloons(child, balloons);
    }
}

}  // namespace

void Screenshot(const char* name) {
    const char* folder = std::getenv("MQ_SCREENSHOT_DIR");
    if (!folder) return;
    // The pictures show the windows themselves: the "how-to-use" tips step aside for them.
    std::vector<wxWindow*> balloons;
    for (wxWindow* window : wxTopLevelWindows) CollectShownBalloons(window, balloons);
    for (wxWindow* balloon : balloons) balloon->Hide();
    Pump(300);
    // The X server's own picture of the screen, as a user sees it.
    const std::string command = std::string("import -window root '") + folder + "/" + name + ".png'";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "screenshot failed: %s\n", command.c_str());
    for (wxWindow* balloon : balloons) balloon->Show();
}

std::optional<std::string> ShownFindBoxText() {
    std::optional<std::string> text;
    GList* windows = gtk_window_list_toplevels();
    for (GList* at = windows; at && !text; at = at->next) {
        GtkWidget* window = GTK_WIDGET(at->data);
        if (gtk_window_get_window_type(GTK_WINDOW(window)) != GTK_WINDOW_POPUP || !gtk_widget_get_mapped(window))
            continue;
        GtkWidget* frame = gtk_bin_get_child(GTK_BIN(window));
        GtkWidget* inner = frame && GTK_IS_BIN(frame) ? gtk_bin_get_child(GTK_BIN(frame)) : nullptr;
        if (!inner || !GTK_IS_CONTAINER(inner)) continue;
        GList* children = gtk_container_get_children(GTK_CONTAINER(inner));
        for (GList* c = children; c && !text; c = c->next)
            if (GTK_IS_ENTRY(c->data)) text = gtk_entry_get_text(GTK_ENTRY(c->data));
        g_list_free(children);
    }
    g_list_free(windows);
    return text;
}

}  // namespace mq::test

namespace {

// GLib's messages go through here: a CRITICAL one (Gtk-CRITICAL, GLib-GObject-CRITICAL...) fails
// the test that provoked it; every message is then written as GLib writes it.
GLogWriterOutput FailOnCritical(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
    if (level & G_LOG_LEVEL_CRITICAL) {
        std::string domain = "GLib", message;
        for (gsize n = 0; n < count; ++n) {
            const std::string key = fields[n].key;
            const char* value = static_cast<const char*>(fields[n].value);
            if (!value) continue;
            const std::string text =
                fields[n].length < 0 ? std::string(value) : std::string(value, static_cast<size_t>(fields[n].length));
            if (key == "GLIB_DOMAIN")
                domain = text;
            else if (key == "MESSAGE")
                message = text;
        }
        ADD_FAILURE() << domain << "-CRITICAL: " << message;
    }
    return g_log_writer_default(level, fields, count, nullptr);
}

// A test fails on a window fault that reached standard error while it ran: the libraries below
// the toolkit (pixman) and the processes it starts write there without GLib's log.
class CStandardErrorCheck : public ::testing::EmptyTestEventListener {
public:
    explicit CStandardErrorCheck(mq::test::CStandardErrorWatch& watch) : m_Watch(watch) {}
    void OnTestEnd(const ::testing::TestInfo&) override {
        for (const std::string& line : m_Watch.TakeFaultLines()) ADD_FAILURE() << "on standard error: " << line;
    }

private:
    mq::test::CStandardErrorWatch& m_Watch;
};

mq::test::CStandardErrorWatch watch;

}  // namespace

std::vector<std::string> mq::test::TakeStandardErrorFaults() { return watch.TakeFaultLines(); }

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listeners hear a test's end in the reverse order: this one before the printer, which then
    // reports a test failed here as failed.
    if (watch.Start()) ::testing::UnitTest::GetInstance()->listeners().Append(new CStandardErrorCheck(watch));
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "window tests need an X display: run them under xvfb-run -a\n");
        return 1;
    }
    // A failed toolkit assertion fails the test instead of opening a dialog nobody answers.
    wxSetAssertHandler(
        [](const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg) {
            ADD_FAILURE_AT(file.utf8_str(), line)
                << "wx assertion in " << func.utf8_str() << ": " << cond.utf8_str() << " " << msg.utf8_str();
        });
    g_log_set_writer_func(FailOnCritical, nullptr, nullptr);
    wxApp::SetInstance(new CTestApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "cannot start the window toolkit\n");
        return 1;
    }
    // Window tests run their own loop through Yield; give them an active one to nest in.
    wxEventLoop loop;
    wxEventLoopActivator activate(&loop);
    int result = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    // What the last windows wrote as they went.
    for (const std::string& line : watch.TakeFaultLines()) {
        std::fprintf(stderr, "window fault on standard error after the last test: %s\n", line.c_str());
        result = 1;
    }
    return result;
}
