// One user's journey through the whole program, end to end: My Quorrel installed as scripts/run
// installs it, into a private home, with its real plug-ins; the main window opened as QLMain opens
// it; the pages of a Debian package's HTML documentation, copied into the test's own folder and
// served on 127.0.0.1. Every step goes through the windows' own commands and events, checks what
// the windows show and what is on disk, and waits for events or files with a generous bound; a
// failure names its step.
#include "AlertWnd.h"
#include "AppGlobal.h"
#include "AppPropertySheet.h"
#include "Bars.h"
#include "CommandTable.h"
#include "CoreTestEnvironment.h"
#include "GuiTestKit.h"
#include "MainFrame.h"
#include "Process.h"
#include "ResStrings.h"
#include "ResultArchiveView.h"
#include "ResultArchiveViewBar.h"
#include "StartWizardDlg.h"
#include "StartWizardModel.h"
#include "TaskConstructorDlg.h"
#include "TaskEditor.h"
#include "TaskView.h"
#include "WebTestKit.h"
#include "WindowRegistry.h"
#include "WindowServicesWx.h"
#include "WxText.h"
#include "XDialogTemplate.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/notebook.h>
#include <wx/radiobut.h>
#include <wx/statbmp.h>
#include <wx/taskbar.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

// Last: Xlib's macros would clash with the names above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <gtk/gtkx.h>

using mq::test::WaitFor;
using namespace mq::vigilets;
using namespace mq::shell;

namespace {

// The documentation the pages come from (scripts/install-deps installs the package).
const char* const kDocumentation = "/usr/share/doc/libxslt1-dev/html";
// The page the journey watches, and the texts of it that it changes.
const char* const kPage = "/help.html";
const char* const kChangingText = "provide patches when you find problems";
const char* const kChangedText = "provide patches, tests and reviews when you find problems";
// A picked element the journey never changes, and an element it changes that is not picked.
const char* const kSteadyText = "provide new documentations pieces";
const char* const kUnpickedText = "Check the TODO file and try to close one of the items";
const char* const kUnpickedChanged = "Check the TODO file and try to close two of the items";

// Archive commands: grouping by date and by vigilet, removing the selected snapshots.
constexpr int kGroupByDate = 223;
constexpr int kGroupByVigilet = 222;
constexpr int kRemoveSnapshots = 460;

// Bounds: generous, so that a loaded machine slows the journey down instead of failing it.
constexpr int kEventBoundMs = 120000;

std::string ContentTypeOf(const std::string& path) {
    const std::map<std::string, std::string> types = {{".html", "text/html; charset=ISO-8859-1"},
                                                      {".css", "text/css"},
                                                      {".gif", "image/gif"},
                                                      {".png", "image/png"},
                                                      {".jpg", "image/jpeg"}};
    const size_t dot = path.rfind('.');
    const auto it = dot == std::string::npos ? types.end() : types.find(path.substr(dot));
    return it == types.end() ? "application/octet-stream" : it->second;
}

// A port on 127.0.0.1 that nothing listens on.
int ClosedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// Copies the folder's regular files (not links) into `to`, keeping the tree; their paths under it.
void CopyTree(const std::string& from, const std::string& to, const std::string& relative,
              std::vector<std::string>& copied) {
    std::vector<mq::fs::DirEntry> entries;
    ASSERT_TRUE(mq::fs::ListDirectory(from + relative, entries)) << from + relative;
    ASSERT_TRUE(mq::fs::MakeDirectories(to + relative));
    for (const mq::fs::DirEntry& entry : entries) {
        const std::string path = relative + "/" + entry.name;
        if (entry.type == mq::fs::EntryType::Directory) {
            ASSERT_NO_FATAL_FAILURE(CopyTree(from, to, path, copied));
        } else if (entry.type == mq::fs::EntryType::File) {
            std::string bytes;
            ASSERT_TRUE(mq::fs::ReadFile(from + path, bytes)) << path;
            ASSERT_TRUE(mq::fs::WriteFileChecked(to + path, bytes, 0644)) << path;
            copied.push_back(path);
        }
    }
}

// Runs `act` once on the first modal dialog that `find` finds shown, from within the dialog's own
// event loop (the command that opened it is still running).
class CWhenModal {
public:
    CWhenModal(std::function<wxDialog*()> find, std::function<void(wxDialog&)> act)
        : m_Find(std::move(find)), m_Act(std::move(act)) {
        m_Timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            wxDialog* dialog = m_Find();
            if (!dialog || !dialog->IsShown() || !dialog->IsModal()) return;
            m_Timer.Stop();
            m_bSeen = true;
            m_Act(*dialog);
        });
        m_Timer.Start(50);
    }
    ~CWhenModal() { m_Timer.Stop(); }
    bool Seen() const { return m_bSeen; }

private:
    std::function<wxDialog*()> m_Find;
    std::function<void(wxDialog&)> m_Act;
    wxTimer m_Timer;
    bool m_bSeen = false;
};

// Presses a dialog's button as a click does: the button's own event, handled after `act`
// returns, so that the dialog ends from its own loop.
void Press(wxWindow& dialog, int buttonId) {
    auto* click = new wxCommandEvent(wxEVT_BUTTON, buttonId);
    click->SetEventObject(dialog.FindWindow(buttonId));
    dialog.GetEventHandler()->QueueEvent(click);
}

// Presses a button now, as a click does, and lets its effects happen.
void PressNow(wxWindow& dialog, int buttonId) {
    wxWindow* button = dialog.FindWindow(buttonId);
    wxCommandEvent click(wxEVT_BUTTON, buttonId);
    click.SetEventObject(button);
    if (button) button->ProcessWindowEvent(click);
    mq::test::Pump(100);
}

// The shown top-level dialog of type T.
template <class T>
wxDialog* TopDialog() {
    for (wxWindow* window : wxTopLevelWindows) {
        if (auto* dialog = dynamic_cast<T*>(window); dialog && dialog->IsShown()) return dialog;
    }
    return nullptr;
}

// The message box open now.
wxDialog* MessageBox() { return CXDialogTemplate::OpenBox(); }
std::string MessageOf(wxDialog& box) {
    wxWindow* text = box.FindWindow(CXDialogTemplate::kMessageId);
    return text ? std::string(text->GetLabel().utf8_str()) : std::string();
}

// Answers the message boxes that open, one after another, with the buttons given in order (and
// "Don't show again" ticked where asked); records each box's message.
class CBoxAnswers {
public:
    struct CAnswer {
        int button;
        bool dontShowAgain = false;
    };
    explicit CBoxAnswers(std::vector<CAnswer> answers) : m_Answers(std::move(answers)) {
        m_Timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            wxDialog* box = MessageBox();
            if (!box || box == m_pLast || !box->IsShown() || !box->IsModal()) return;
            m_pLast = box;
            messages.push_back(MessageOf(*box));
            if (messages.size() > m_Answers.size()) return;  // unexpected: left for the bound to end
            const CAnswer& answer = m_Answers[messages.size() - 1];
            if (auto* check = dynamic_cast<wxCheckBox*>(box->FindWindow(IDCHECKBOX)))
                check->SetValue(answer.dontShowAgain);
            Press(*box, answer.button);
        });
        m_Timer.Start(50);
    }
    ~CBoxAnswers() {
        m_Timer.Stop();
        // A box nobody expected does not outlive the step.
        if (MessageBox()) CXDialogTemplate::EndAllBoxes();
    }
    std::vector<std::string> messages;

private:
    std::vector<CAnswer> m_Answers;
    wxDialog* m_pLast = nullptr;
    wxTimer m_Timer;
};

// Picks the list item of the constructor's visual page whose text starts with `text`, with the real
// pointer, and accepts the element editor that opens; what went wrong, or nothing.
std::string PickListItem(CTaskConstructorDlg& constructor, const std::string& text) {
    CResultPageView& visual = *constructor.GetTabView()->GetVisualView();
    const std::optional<std::string> point = mq::test::Eval(
        visual,
        "(function(){var e=Array.from(document.querySelectorAll('li')).find(function(l){"
        "return l.textContent.replace(/\\s+/g,' ').trim().indexOf('" +
            text +
            "')===0;});if(!e)return '';e.scrollIntoView({block:'center'});var r=e.getBoundingClientRect();"
            "return Math.round(r.left+Math.min(20,r.width/2))+','+Math.round(r.top+r.height/2);})()");
    int x = 0, y = 0;
    if (!point || std::sscanf(point->c_str(), "%d,%d", &x, &y) != 2)
        return "no list item \"" + text + "\" on the visual page: " + point.value_or("<no answer>");
    const size_t before = constructor.Model().Items().size();
    CWhenModal editor(TopDialog<CWebTaskPartsEditor>, [](wxDialog& dialog) { Press(dialog, wxID_OK); });
    constructor.Raise();
    mq::test::Pump(50);
    wxUIActionSimulator pointer;
    pointer.MouseMove(visual.GetWebView()->ClientToScreen(wxPoint(x, y)));
    mq::test::Pump(150);
    pointer.MouseClick();
    if (!WaitFor([&] { return constructor.Model().Items().size() == before + 1; }, kEventBoundMs))
        return std::string("the click on \"") + text + "\" picked nothing" +
               (editor.Seen() ? "" : " (no element editor)");
    return "";
}

// ---- the desktop of the restart step: a window manager (openbox) and a tray host (trayer), as
// ui/shell/tests/with_desktop.sh starts them

// The item labelled `label` of the popup menu shown now (mnemonic marks aside), with its screen
// rectangle; or none.
GtkMenuShell* ShownMenuItem(const std::string& label, wxRect& rect) {
    GtkMenuShell* menu = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* at = windows; at && !menu; at = at->next) {
        GtkWidget* window = GTK_WIDGET(at->data);
        GtkWidget* child = GTK_IS_BIN(window) ? gtk_bin_get_child(GTK_BIN(window)) : nullptr;
        if (!child || !GTK_IS_MENU(child) || !gtk_widget_get_mapped(window)) continue;
        GList* items = gtk_container_get_children(GTK_CONTAINER(child));
        for (GList* item = items; item; item = item->next) {
            GtkWidget* entry = GTK_WIDGET(item->data);
            const char* text = GTK_IS_MENU_ITEM(entry) ? gtk_menu_item_get_label(GTK_MENU_ITEM(entry)) : nullptr;
            std::string shown = text ? text : "";
            shown.erase(std::remove(shown.begin(), shown.end(), '_'), shown.end());
            int x = 0, y = 0, left = 0, top = 0;
            if (shown != label || !gtk_widget_get_mapped(entry) ||
                !gtk_widget_translate_coordinates(entry, window, 0, 0, &x, &y))
                continue;
            gdk_window_get_origin(gtk_widget_get_window(window), &left, &top);
            rect = wxRect(left + x, top + y, gtk_widget_get_allocated_width(entry),
                          gtk_widget_get_allocated_height(entry));
            menu = GTK_MENU_SHELL(child);
            break;
        }
        g_list_free(items);
    }
    g_list_free(windows);
    return menu;
}

// A click of the real pointer at a point of the screen (XTest, as a device sends it). It does not
// wait for the toolkit to see it, so it can be given from within a popup menu's own loop.
void ClickAt(const wxPoint& point, unsigned int button) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    XTestFakeMotionEvent(display, -1, point.x, point.y, CurrentTime);
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    XTestFakeButtonEvent(display, button, False, CurrentTime);
    XCloseDisplay(display);
}

// Asks the window manager to close the window, as its close button on the window's frame does.
void CloseThroughWindowManager(wxWindow& frame) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = gdk_x11_window_get_xid(gtk_widget_get_window(frame.GetHandle()));
    close.xclient.message_type = XInternAtom(display, "_NET_CLOSE_WINDOW", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = CurrentTime;
    close.xclient.data.l[1] = 2;  // from a pager or a task bar: the user's own request
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &close);
    XCloseDisplay(display);
}

// Picks `label` in the tray icon's menu once it pops up: the item clicked with the pointer from
// the menu's own loop. GTK takes a release soon after the press that opened a menu as the end of
// that press, which picks nothing: the menu stays open and the user clicks again. A menu that
// stays open past the bound is closed, so that the journey ends.
class CTrayMenuPick {
public:
    explicit CTrayMenuPick(std::string label) : m_strLabel(std::move(label)) {
        m_Timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            wxRect item;
            GtkMenuShell* menu = ShownMenuItem(m_strLabel, item);
            if (!menu) return;
            const auto now = std::chrono::steady_clock::now();
            if (m_nClicks == 0 && m_nTicks == 0) m_Shown = now;
            if (now - m_Shown > std::chrono::milliseconds(kEventBoundMs)) {
                m_bStuck = true;
                gtk_menu_shell_cancel(menu);
                return;
            }
            // A few looks between clicks, so that the last click is handled before the next.
            if (m_nTicks++ % 4 != 0) return;
            // The menu's window is on the screen before the pointer goes to it.
            gdk_display_sync(gdk_display_get_default());
            ClickAt(wxPoint(item.x + item.width / 2, item.y + item.height / 2), 1);
            ++m_nClicks;
        });
        m_Timer.Start(50);
    }
    ~CTrayMenuPick() { m_Timer.Stop(); }
    int Clicks() const { return m_nClicks; }
    bool Stuck() const { return m_bStuck; }

private:
    std::string m_strLabel;
    wxTimer m_Timer;
    int m_nClicks = 0, m_nTicks = 0;
    bool m_bStuck = false;
    std::chrono::steady_clock::time_point m_Shown;
};

// Ticks a box of the settings sheet's Interface page as a click does.
void TickInSheet(wxDialog& dialog, int id) {
    auto& sheet = static_cast<CAppPropertySheet&>(dialog);
    auto* box = dynamic_cast<wxCheckBox*>(sheet.FindControl(mq::shell::kInterfacePage, id));
    if (!box) return;
    box->SetValue(true);
    wxCommandEvent clicked(wxEVT_CHECKBOX, id);
    clicked.SetEventObject(box);
    box->ProcessWindowEvent(clicked);
}

class Journey : public ::testing::Test {
protected:
    void SetUp() override {
        mq::test::PrepareWebKitForXvfb();
        // The desktop is there before the program starts: the tray host takes the tray a moment
        // after it starts, and a program that finds no tray puts no icon in it.
        ASSERT_TRUE(WaitFor([] { return wxTaskBarIcon::IsAvailable(); }, kEventBoundMs))
            << "no tray host on this display: the journey runs under ui/shell/tests/with_desktop.sh --openbox --trayer";
        ASSERT_NO_FATAL_FAILURE(Install());
        ASSERT_NO_FATAL_FAILURE(ServeDocumentation());
        mq::ui::InstallWindowServices();
    }
    void TearDown() override {
        CloseWindow();
        server.Stop();
    }

    // ---- the harness

    // As scripts/run does: the build installed into a prefix, then the set-up for this user.
    void Install() {
        m_prefix = home.Root() + "/prefix";
        int code = -1;
        ASSERT_TRUE(mq::process::Spawn({"cmake", "--install", MQ_BUILD_DIR, "--prefix", m_prefix}, true, &code, true));
        ASSERT_EQ(code, 0) << "cmake --install failed";
        ASSERT_TRUE(mq::process::Spawn({m_prefix + "/QLSetup"}, true, &code));
        ASSERT_EQ(code, 0) << "QLSetup failed";
        m_data = home.Data() + "/My Quorrel/";
        m_snapshots = home.Documents() + "/My Quorrel/Web page snapshots/";
        // Nothing reaches outside the machine: every address but the local server's goes to a
        // proxy on a local port where nothing listens (the demonstration vigilets watch public
        // addresses). A full scheduling pass only at the start, so that a vigilet runs when the
        // journey runs it.
        const std::string proxy = "http://127.0.0.1:" + std::to_string(ClosedPort());
        setenv("https_proxy", proxy.c_str(), 1);
        setenv("http_proxy", proxy.c_str(), 1);
        setenv("no_proxy", "127.0.0.1", 1);
        unsetenv("HTTPS_PROXY");
        unsetenv("NO_PROXY");
        SetSetting("ProxyEnable", "yes");
        SetSetting("AnalyzeTaskPeriodSec", "3600");
    }
    void SetSetting(const std::string& name, const std::string& value) {
        const std::string path = m_data + "settings.xml";
        const std::string text = ReadText(path);
        const std::regex param("(<Param name=\"" + name + "\" value=\")[^\"]*\"");
        ASSERT_TRUE(std::regex_search(text, param)) << "no setting " << name;
        ASSERT_TRUE(mq::fs::WriteFileAtomic(path, std::regex_replace(text, param, "$1" + value + "\""), 0600));
    }
    std::string Setting(const std::string& name) {
        std::smatch found;
        const std::string text = ReadText(m_data + "settings.xml");
        const std::regex param("<Param name=\"" + name + "\" value=\"([^\"]*)\"");
        return std::regex_search(text, found, param) ? found[1].str() : "<none>";
    }

    // The documentation copied into the test's own folder and served from the copy.
    void ServeDocumentation() {
        m_pages = home.Root() + "/pages";
        std::vector<std::string> files;
        ASSERT_NO_FATAL_FAILURE(CopyTree(kDocumentation, m_pages, "", files));
        ASSERT_GT(files.size(), 40u) << "the documentation pages are missing: run scripts/install-deps";
        for (const std::string& file : files) ASSERT_NO_FATAL_FAILURE(ServeFile(file));
    }
    void ServeFile(const std::string& path) {
        std::string bytes;
        ASSERT_TRUE(mq::fs::ReadFile(m_pages + path, bytes)) << path;
        server.Route(path, mq::test::HttpResponse("200 OK", "Content-Type: " + ContentTypeOf(path) + "\r\n", bytes));
    }
    // Replaces a text of a served page, in the copy and on the server.
    void ChangePage(const std::string& path, const std::string& text, const std::string& by) {
        std::string bytes;
        ASSERT_TRUE(mq::fs::ReadFile(m_pages + path, bytes));
        const size_t at = bytes.find(text);
        ASSERT_NE(at, std::string::npos) << text << " is not on " << path;
        bytes.replace(at, text.size(), by);
        ASSERT_TRUE(mq::fs::WriteFileChecked(m_pages + path, bytes, 0644));
        ASSERT_NO_FATAL_FAILURE(ServeFile(path));
    }

    // The main window as QLMain opens it.
    void OpenWindow(const std::vector<std::string>& arguments = {}) {
        m_pApp = std::make_unique<CAppGlobal>();
        ASSERT_TRUE(m_pApp->Init()) << "Can't start application. Please reinstall.";
        m_pApp->m_CommandLineArgs = {CString(m_prefix + "/QLMain")};
        for (const std::string& argument : arguments) m_pApp->m_CommandLineArgs.push_back(CString(argument));
        m_pFrame = new CMainFrame(*m_pApp, {});
        ASSERT_TRUE(m_pFrame->CreateFrame());
        m_pFrame->Show();
        ASSERT_TRUE(WaitFor([&] { return m_pFrame->IsStartupDone(); }, kEventBoundMs)) << "start-up did not finish";
        mq::test::Pump(100);
    }
    void CloseWindow() {
        if (m_pFrame) {
            const HWND handle = mq::ui::HandleOf(m_pFrame);
            m_pFrame->Exit();
            EXPECT_TRUE(WaitFor([&] { return mq::ui::WindowOf(handle) == nullptr; }, kEventBoundMs))
                << "the main window did not close";
            m_pFrame = nullptr;
        }
        m_pApp.reset();
    }

    // ---- what the windows show

    CTaskView& List() { return *m_pFrame->GetTaskView(); }
    int RowOf(const std::string& path) { return List().Model().RowOfPath(CString(path)); }
    std::string CellText(int row, int column) {
        CCell cell;
        return List().Model().Cell(row, column, cell) ? cell.text.ToUtf8() : "<no cell>";
    }
    std::string LastRunStatus(int row) {
        const CTaskListEntry* entry = List().Model().EntryOf(row);
        return entry ? entry->m_strLastRunStatus.ToUtf8() : "<no row>";
    }
    std::string PaneText(int id) { return m_pFrame->GetStatusBarEx()->GetElementText(id).ToUtf8(); }
    void SelectRow(int row) {
        CTaskListCtrl* list = List().GetList();
        const wxDataViewItem item(reinterpret_cast<void*>(static_cast<wxUIntPtr>(row + 1)));
        list->UnselectAll();
        list->Select(item);
        list->SetCurrentItem(item);
    }

    // The archive tree: the run items under the root whose text starts with `root`.
    CMFCColumnTreeCtrlEx* ArchiveTree() { return m_pFrame->GetArchivePane()->GetTree(); }
    HTREEITEM RunItemUnder(const std::string& root, int index) {
        CMFCColumnTreeCtrlEx* tree = ArchiveTree();
        for (HTREEITEM item = tree->GetRootItem(); item; item = tree->GetNextSiblingItem(item)) {
            if (tree->GetItemText(item, 0).ToUtf8().rfind(root, 0) != 0) continue;
            for (HTREEITEM run = tree->GetChildItem(item); run; run = tree->GetNextSiblingItem(run))
                if (index-- == 0) return run;
        }
        return nullptr;
    }
    // The run item under `root` whose stored page's texts hold `text` (or, with `holds` false, do
    // not hold it).
    HTREEITEM RunItemWithPage(const std::string& root, const std::string& text, bool holds = true) {
        CMFCColumnTreeCtrlEx* tree = ArchiveTree();
        for (int k = 0; HTREEITEM run = RunItemUnder(root, k); ++k) {
            HTREEITEM page = tree->GetChildItem(run);
            if (!page) continue;
            bool found = false;
            for (int column = 0; column < tree->GetColumnCountEx(); ++column)
                found = found || tree->GetItemText(page, column).ToUtf8().find(text) != std::string::npos;
            if (found == holds) return run;
        }
        return nullptr;
    }
    int RunsUnder(const std::string& root) {
        int count = 0;
        while (RunItemUnder(root, count)) ++count;
        return count;
    }

    // ---- what is on disk

    // Path -> a hash of the bytes of every file under the folder (folders with 0).
    std::map<std::string, size_t> TreeDigest(const std::string& folder) {
        std::map<std::string, size_t> files;
        std::vector<mq::fs::DirEntry> entries;
        if (!mq::fs::ListDirectory(folder, entries)) return files;
        for (const mq::fs::DirEntry& entry : entries) {
            const std::string path = folder + (folder.back() == '/' ? "" : "/") + entry.name;
            if (entry.type == mq::fs::EntryType::Directory) {
                files[path + "/"] = 0;
                for (const auto& [name, hash] : TreeDigest(path)) files[name] = hash;
            } else {
                files[path] = std::hash<std::string>()(ReadText(path));
            }
        }
        return files;
    }

    // The vigilet's run folders in the archive, oldest first (a folder is named by its local time,
    // "MM-DD-YYYY hh-mm-ss-ms", whose milliseconds are not padded).
    std::vector<std::string> Runs(const std::string& vigiletId) {
        const std::string suffix = "(" + vigiletId.substr(1, vigiletId.size() - 2) + ")";
        std::vector<mq::fs::DirEntry> vigilets;
        std::vector<std::string> runs;
        if (!mq::fs::ListDirectory(m_snapshots, vigilets)) return runs;
        for (const mq::fs::DirEntry& folder : vigilets) {
            if (folder.name.size() < suffix.size() ||
                folder.name.compare(folder.name.size() - suffix.size(), suffix.size(), suffix) != 0)
                continue;
            std::vector<mq::fs::DirEntry> entries;
            if (!mq::fs::ListDirectory(m_snapshots + folder.name, entries)) continue;
            for (const mq::fs::DirEntry& run : entries) {
                if (run.type == mq::fs::EntryType::Directory && run.name[0] != '.')
                    runs.push_back(m_snapshots + folder.name + "/" + run.name);
            }
        }
        const auto key = [](const std::string& path) {
            std::smatch m;
            const std::string name = path.substr(path.rfind('/') + 1);
            std::vector<long> fields;
            if (std::regex_match(name, m, std::regex("(\\d+)-(\\d+)-(\\d+) (\\d+)-(\\d+)-(\\d+)-(\\d+).*"))) {
                for (int k : {3, 1, 2, 4, 5, 6, 7}) fields.push_back(std::stol(m[k].str()));
            }
            return fields;
        };
        std::sort(runs.begin(), runs.end(),
                  [&](const std::string& a, const std::string& b) { return key(a) < key(b); });
        return runs;
    }

    // ---- steps

    // Runs the selected vigilet with its page held on the server: the row shows the run, then
    // its end; the page's answer is released in between.
    void RunAndWait(const std::string& path, const std::string& page) {
        const int row = RowOf(path);
        ASSERT_GE(row, 0) << "the vigilet is not in the list";
        const size_t requestsBefore = server.Targets().size();
        server.Hold(page);
        SelectRow(row);
        ASSERT_TRUE(m_pFrame->IsCommandEnabled(ID_RUN_SELECTED)) << "Run is not offered for the vigilet";
        ASSERT_TRUE(m_pFrame->ExecuteCommand(ID_RUN_SELECTED));
        const bool requested = WaitFor(
            [&] {
                const std::vector<std::string> targets = server.Targets();
                for (size_t k = requestsBefore; k < targets.size(); ++k)
                    if (targets[k] == page) return true;
                return false;
            },
            kEventBoundMs);
        if (!requested) server.Release(page);
        ASSERT_TRUE(requested) << "the run did not ask for the page";
        EXPECT_EQ(List().Model().StateOf(RowOf(path)), VIGILET_STATE_RUNNING) << "the row does not show the run";
        EXPECT_TRUE(List().Model().Style(RowOf(path)).bold) << "a running row is bold";
        EXPECT_TRUE(WaitFor([&] { return PaneText(CMainFrame::kRunningPane) == "1"; }, kEventBoundMs))
            << "the status bar does not count the run";
        server.Release(page);
        ASSERT_TRUE(
            WaitFor([&] { return List().Model().StateOf(RowOf(path)) != VIGILET_STATE_RUNNING; }, kEventBoundMs))
            << "the run did not end";
        mq::test::Pump(100);
    }

    CTempHome home;
    mq::test::CannedHttpServer server;
    std::string m_prefix, m_data, m_snapshots, m_pages;
    std::unique_ptr<CAppGlobal> m_pApp;
    CMainFrame* m_pFrame = nullptr;
};

TEST_F(Journey, FromTheStartWizardToChangesInTheArchiveAndBackAfterARestart) {
    const std::string address = server.Url(kPage);
    std::string vigiletPath, vigiletId;
    std::vector<CString> demoPaths;

    {
        SCOPED_TRACE("step 1: the start wizard installs the demonstration data");
        bool finished = false;
        CWhenModal wizard(TopDialog<CStartWizardDlg>, [&](wxDialog& dialog) {
            auto& w = static_cast<CStartWizardDlg&>(dialog);
            // The welcome page's text is in before its picture is taken.
            if (mq::ui::CHtmlCtrlEx* html = w.GetHtml(kWelcomePage))
                WaitFor([&] { return mq::test::Eval(*html, "document.getElementById('site_link')?'in':''") == "in"; },
                        kEventBoundMs);
            mq::test::Pump(200);
            mq::test::Screenshot("journey_wizard");
            PressNow(w, wxID_FORWARD);
            PressNow(w, wxID_FORWARD);
            auto* install = dynamic_cast<wxRadioButton*>(w.FindControl(kDemoPage, CStartWizardDlg::kInstall));
            if (install) install->SetValue(true);
            finished = w.GetActivePage() == kDemoPage && install;
            // Once is enough.
            if (w.GetDontShowAgain()) w.GetDontShowAgain()->SetValue(true);
            PressNow(w, wxID_FORWARD);
        });
        ASSERT_NO_FATAL_FAILURE(OpenWindow());
        ASSERT_TRUE(wizard.Seen()) << "the start wizard did not show";
        EXPECT_TRUE(finished) << "the wizard's last page offers no demonstration data";
        EXPECT_TRUE(m_pFrame->IsShown());
        EXPECT_EQ(Setting("InstalledDemoData"), "yes");
        const int demos = List().Model().CountVigilets();
        ASSERT_GT(demos, 0) << "the demonstration vigilets are not in the list";
        // They watch public addresses: disabled at once, so that nothing leaves the machine.
        for (int row = 0; row < demos; ++row) demoPaths.push_back(List().Model().PathOf(row));
        ASSERT_TRUE(m_pFrame->ExecuteCommand(ID_SELECT_ALL));
        ASSERT_TRUE(m_pFrame->ExecuteCommand(ID_TOGGLE_VIGILET));
        for (int row = 0; row < demos; ++row)
            EXPECT_EQ(List().Model().StateOf(row), VIGILET_STATE_DISABLED) << List().Model().PathOf(row).ToUtf8();
        ASSERT_TRUE(m_pFrame->ExecuteCommand(ID_UNSELECT_ALL));
        // The first run registered the desktop's entry with the program's icon.
        EXPECT_NE(ReadText(home.Data() + "/applications/my-quorrel.desktop").find("\nIcon=my-quorrel\n"),
                  std::string::npos);
        EXPECT_TRUE(mq::fs::IsRegularFile(home.Data() + "/icons/hicolor/scalable/apps/my-quorrel.svg"));
    }
    {
        SCOPED_TRACE("step 2: a vigilet made in the web constructor from the address box, two elements picked");
        m_pFrame->SelectMainView(1);
        CMFCToolBarComboBoxButtonEx* box = m_pFrame->GetAddressCombo(1);
        ASSERT_NE(box, nullptr);
        box->ChangeValue(wxString::FromUTF8(address));
        // The web constructor shows the page; two of its elements are picked.
        std::string constructorFault = "the web constructor did not open";
        CWhenModal constructor(TopDialog<CTaskConstructorDlg>, [&](wxDialog& dialog) {
            auto& c = static_cast<CTaskConstructorDlg&>(dialog);
            constructorFault = [&]() -> std::string {
                COriginalPageView& original = *c.GetTabView()->GetOriginalView();
                if (!WaitFor(
                        [&] { return original.GetLocationUrl().ToUtf8() == address && !original.IsBusyCursorShown(); },
                        kEventBoundMs))
                    return "the web constructor did not show the page";
                c.GetTabView()->GetTabControl()->SetSelection(1);
                c.GetTabView()->GetTabControl()->SetSelection(0);
                if (!WaitFor([&] { return c.GetTabView()->GetVisualView()->IsShowingCopy(); }, kEventBoundMs))
                    return "the visual page did not show";
                if (std::string fault = PickListItem(c, kChangingText); !fault.empty()) return fault;
                if (std::string fault = PickListItem(c, kSteadyText); !fault.empty()) return fault;
                mq::test::Pump(200);
                mq::test::Screenshot("journey_constructor");
                return "";
            }();
            if (constructorFault.empty())
                Press(dialog, CTaskConstructorDlg::IDC_ACCEPT);
            else
                dialog.EndModal(wxID_CANCEL);
        });
        std::string shownName;
        CWhenModal editor(TopDialog<CTaskEditor>, [&](wxDialog& dialog) {
            auto& taskEditor = static_cast<CTaskEditor&>(dialog);
            const auto tree = [&] {
                return taskEditor.GetItemsView() ? taskEditor.GetItemsView()->GetTree() : nullptr;
            };
            if (WaitFor([&] { return tree() && tree()->GetRootItem() != nullptr; }, kEventBoundMs))
                shownName = tree()->GetItemText(tree()->GetRootItem(), 0).ToUtf8();
            mq::test::Screenshot("journey_editor");
            Press(dialog, wxID_OK);
        });
        // Saving says so; the user asks not to be told again.
        CBoxAnswers boxes({{IDOK, true}});
        ASSERT_TRUE(m_pFrame->IsCommandEnabled(ID_WEB_TASK_CONSTRUCTOR)) << "the web constructor is not offered";
        ASSERT_TRUE(m_pFrame->ExecuteCommand(ID_WEB_TASK_CONSTRUCTOR));
        ASSERT_EQ(constructorFault, "");
        ASSERT_TRUE(editor.Seen()) << "the editor did not open";
        EXPECT_EQ(shownName, address) << "the editor does not show the vigilet of the address";
        EXPECT_EQ(boxes.messages, std::vector<std::string>{"The vigilet is saved successfully."});
        ASSERT_EQ(List().Model().CountVigilets(), static_cast<int>(demoPaths.size()) + 1)
            << "the saved vigilet is not in the list";
        for (int row = 0; row < List().Model().RowCount(); ++row) {
            const CString path = List().Model().PathOf(row);
            if (std::find(demoPaths.begin(), demoPaths.end(), path) == demoPaths.end()) vigiletPath = path.ToUtf8();
        }
        ASSERT_TRUE(mq::fs::IsRegularFile(vigiletPath)) << vigiletPath;
        const std::string file = ReadText(vigiletPath);
        EXPECT_NE(file.find("value=\"" + address + "\""), std::string::npos) << "the file lacks the address";
        // The two picked elements.
        size_t picked = 0;
        for (size_t at = file.find("SubItem uniqueid"); at != std::string::npos;
             at = file.find("SubItem uniqueid", at + 1))
            ++picked;
        EXPECT_EQ(picked, 2u) << "the file does not hold the two picked elements";
        std::smatch id;
        ASSERT_TRUE(std::regex_search(file, id, std::regex("id=\"34\"[^>]*value=\"(\\{[0-9A-F-]{36}\\})\"")));
        vigiletId = id[1].str();
        EXPECT_NE(ReadText(m_data + "vigilet_list.xml").find(vigiletPath), std::string::npos)
            << "the vigilet list file does not hold the vigilet";
        m_pFrame->SelectMainView(0);
    }
    {
        SCOPED_TRACE("bad input: a file address in the address box");
        m_pFrame->SelectMainView(1);
        const int count = List().Model().CountVigilets();
        m_pFrame->GetAddressCombo(1)->ChangeValue("file:///etc/passwd");
        CWhenModal editor(TopDialog<CTaskEditor>, [&](wxDialog& dialog) { dialog.EndModal(wxID_CANCEL); });
        ASSERT_TRUE(m_pFrame->ExecuteCommand(ID_NEW_FROM_URL));
        mq::test::Pump(200);
        EXPECT_FALSE(editor.Seen()) << "the editor opened for a file address";
        EXPECT_EQ(PaneText(CMainFrame::kMessagePane), "Only http and https addresses can be watched.");
        EXPECT_EQ(List().Model().CountVigilets(), count);
        m_pFrame->SelectMainView(0);
    }
    {
        SCOPED_TRACE("step 3: the first run keeps a snapshot, shown in the archive tree");
        ASSERT_NO_FATAL_FAILURE(RunAndWait(vigiletPath, kPage));
        const int row = RowOf(vigiletPath);
        EXPECT_EQ(LastRunStatus(row), "Success");
        // One kept run: its page and the two picked elements.
        EXPECT_EQ(CellText(row, COLUMN_SNAPSHOTS), "3");
        EXPECT_EQ(Runs(vigiletId).size(), 1u) << "the archive does not hold the run";
        mq::test::Screenshot("journey_list");
        // Under the vigilet, and under today's date.
        ASSERT_TRUE(m_pFrame->ExecuteCommand(kGroupByVigilet));
        EXPECT_TRUE(WaitFor([&] { return RunsUnder(address) == 1; }, kEventBoundMs))
            << "the archive tree shows no run under the vigilet";
        ASSERT_TRUE(m_pFrame->ExecuteCommand(kGroupByDate));
        EXPECT_GE(RunsUnder("Today"), 1) << "the archive tree shows no run under today's date";
    }
    std::vector<std::string> runs = Runs(vigiletId);
    {
        SCOPED_TRACE("step 4: a changed page is kept as a second snapshot");
        ASSERT_NO_FATAL_FAILURE(ChangePage(kPage, kChangingText, kChangedText));
        ASSERT_NO_FATAL_FAILURE(RunAndWait(vigiletPath, kPage));
        EXPECT_EQ(LastRunStatus(RowOf(vigiletPath)), "Success");
        runs = Runs(vigiletId);
        ASSERT_EQ(runs.size(), 2u) << "the changed page was not kept";
        // The run's changes name the new text.
        std::vector<mq::fs::DirEntry> files;
        ASSERT_TRUE(mq::fs::ListDirectory(runs[1], files));
        std::string changes;
        for (const mq::fs::DirEntry& f : files)
            if (f.name.size() > 11 && f.name.compare(f.name.size() - 11, 11, ".ql_changes") == 0)
                changes += ReadText(runs[1] + "/" + f.name);
        EXPECT_NE(changes.find("reviews"), std::string::npos) << "the changes do not name the new text";
        ASSERT_TRUE(m_pFrame->ExecuteCommand(kGroupByVigilet));
        ASSERT_TRUE(WaitFor([&] { return RunsUnder(address) == 2; }, kEventBoundMs))
            << "the archive tree does not show the second run";
        // The changed page opens in the archived page view.
        HTREEITEM second = RunItemWithPage(address, kChangedText);
        ASSERT_NE(second, nullptr) << "no run item shows the second run";
        // The run keeps the page, then the picked elements in the order they were picked.
        HTREEITEM result = ArchiveTree()->GetChildItem(second);
        ASSERT_NE(result, nullptr) << "the run shows no stored page";
        result = ArchiveTree()->GetNextSiblingItem(result);
        ASSERT_NE(result, nullptr) << "the run shows no picked element";
        EXPECT_EQ(ArchiveTree()->GetItemText(result, 0).ToUtf8().rfind("Item 001", 0), 0u);
        m_pFrame->GetArchivePane()->SelectAndShow(result);
        EXPECT_TRUE(WaitFor([&] { return m_pFrame->GetCurrentView() == 3; }, kEventBoundMs))
            << "the stored element did not open";
        // Exactly the new words are marked with the new-text colour.
        const char* const marked =
            "Array.from(document.querySelectorAll('body *')).filter(function (e) {"
            "  return getComputedStyle(e).backgroundColor === 'rgb(172, 255, 156)'; })"
            ".map(function (e) { return e.textContent; }).join('|')";
        std::optional<std::string> texts;
        EXPECT_TRUE(WaitFor(
            [&] {
                texts = mq::test::Eval(*m_pFrame->GetResultArchiveView(), marked);
                return texts && !texts->empty();
            },
            kEventBoundMs))
            << "the archived page view marks nothing";
        EXPECT_EQ(texts.value_or(""), ", tests and reviews") << "the view does not mark exactly the change";
        mq::test::Screenshot("journey_archive");
        m_pFrame->SelectMainView(0);
    }
    {
        SCOPED_TRACE("step 5: a change outside the picked elements keeps no snapshot");
        ASSERT_NO_FATAL_FAILURE(ChangePage(kPage, kUnpickedText, kUnpickedChanged));
        ASSERT_NO_FATAL_FAILURE(RunAndWait(vigiletPath, kPage));
        EXPECT_EQ(Runs(vigiletId), runs) << "a run of an unchanged page was kept";
    }
    {
        SCOPED_TRACE("step 6: the first run removed from the archive");
        const std::map<std::string, size_t> before = TreeDigest(m_snapshots);
        HTREEITEM first = RunItemWithPage(address, kChangedText, false);
        ASSERT_NE(first, nullptr) << "no run item shows the first run";
        m_pFrame->GetArchivePane()->SelectAndShow(first);
        mq::test::Pump(100);
        CBoxAnswers boxes({{IDYES}, {IDOK}});
        ASSERT_TRUE(m_pFrame->ExecuteCommand(kRemoveSnapshots));
        mq::test::Pump(200);
        ASSERT_EQ(boxes.messages.size(), 2u) << "Remove did not ask and tell";
        EXPECT_FALSE(mq::fs::Exists(runs[0])) << "the first run's folder is still there";
        EXPECT_TRUE(mq::fs::IsDirectory(runs[1])) << "the second run went too";
        // Nothing else changed. Run folders end in milliseconds of two or three digits, so one
        // name can begin another ("...-26" and "...-268"): only what lies inside the folder goes.
        std::map<std::string, size_t> expected = before;
        for (auto it = expected.begin(); it != expected.end();)
            it = it->first.rfind(runs[0] + "/", 0) == 0 ? expected.erase(it) : std::next(it);
        EXPECT_EQ(TreeDigest(m_snapshots), expected);
        EXPECT_TRUE(WaitFor([&] { return RunsUnder(address) == 1; }, kEventBoundMs))
            << "the archive tree still shows the removed run";
        runs.erase(runs.begin());
    }
    {
        SCOPED_TRACE("bad input: the page turned into 100,000 nested elements");
        std::string nested = "<html><body>";
        for (int k = 0; k < 100000; ++k) nested += "<div>";
        nested += "deep";
        for (int k = 0; k < 100000; ++k) nested += "</div>";
        nested += "</body></html>";
        server.Route(kPage, mq::test::HttpResponse("200 OK", "Content-Type: text/html\r\n", nested));
        ASSERT_NO_FATAL_FAILURE(RunAndWait(vigiletPath, kPage));
        const int row = RowOf(vigiletPath);
        EXPECT_EQ(LastRunStatus(row), "Error");
        const CTaskListEntry* entry = List().Model().EntryOf(row);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->m_strLastRunError.ToUtf8(),
                  "The web page could not be processed: The page is nested too deeply to be processed.");
        EXPECT_EQ(Runs(vigiletId), runs) << "the refused page was kept";
        // The window goes on answering: the archive tree regroups and still shows the one run.
        ASSERT_TRUE(m_pFrame->ExecuteCommand(kGroupByVigilet));
        EXPECT_TRUE(WaitFor([&] { return RunsUnder(address) == 1; }, kEventBoundMs));
        // The page as it was: the vigilet succeeds again, and keeps nothing new.
        ASSERT_NO_FATAL_FAILURE(ServeFile(kPage));
        ASSERT_NO_FATAL_FAILURE(RunAndWait(vigiletPath, kPage));
        EXPECT_EQ(LastRunStatus(RowOf(vigiletPath)), "Success");
        EXPECT_EQ(Runs(vigiletId), runs);
    }
    std::string neverPath;
    const char* const kNeverPage = "/never.html";
    {
        SCOPED_TRACE("bad input: a page that never answers; stopped when asked, and closing while it hangs");
        // A vigilet of a page the server holds and never answers, made from the address box.
        m_pFrame->SelectMainView(1);
        std::vector<CString> known;
        for (int row = 0; row < List().Model().RowCount(); ++row) known.push_back(List().Model().PathOf(row));
        m_pFrame->GetAddressCombo(1)->ChangeValue(wxString::FromUTF8(server.Url(kNeverPage)));
        CWhenModal editor(TopDialog<CTaskEditor>, [&](wxDialog& dialog) {
            auto& taskEditor = static_cast<CTaskEditor&>(dialog);
            WaitFor([&] { return taskEditor.GetItemsView() && taskEditor.GetItemsView()->GetTree()->GetRootItem(); },
                    kEventBoundMs);
            Press(dialog, wxID_OK);
        });
        CBoxAnswers boxes({});
        ASSERT_TRUE(m_pFrame->ExecuteCommand(ID_NEW_FROM_URL));
        ASSERT_TRUE(editor.Seen()) << "the editor did not open for the address";
        EXPECT_TRUE(boxes.messages.empty()) << boxes.messages.front();
        m_pFrame->SelectMainView(0);
        for (int row = 0; row < List().Model().RowCount(); ++row) {
            const CString path = List().Model().PathOf(row);
            if (std::find(known.begin(), known.end(), path) == known.end()) neverPath = path.ToUtf8();
        }
        ASSERT_FALSE(neverPath.empty()) << "the vigilet of the address is not in the list";
        const std::map<std::string, size_t> archive = TreeDigest(m_snapshots);

        // Stop, asked while the page is awaited: the row shows the stop, the run ends by itself.
        server.Hold(kNeverPage);
        const auto requests = [&] {
            const std::vector<std::string> targets = server.Targets();
            return std::count(targets.begin(), targets.end(), std::string(kNeverPage));
        };
        SelectRow(RowOf(neverPath));
        ASSERT_TRUE(m_pFrame->ExecuteCommand(ID_RUN_SELECTED));
        ASSERT_TRUE(WaitFor([&] { return requests() == 1; }, kEventBoundMs)) << "the run did not ask for the page";
        EXPECT_EQ(List().Model().StateOf(RowOf(neverPath)), VIGILET_STATE_RUNNING);
        ASSERT_TRUE(m_pFrame->IsCommandEnabled(ID_STOP_SELECTED)) << "Stop is not offered for the running vigilet";
        ASSERT_TRUE(m_pFrame->ExecuteCommand(ID_STOP_SELECTED));
        EXPECT_TRUE(WaitFor(
            [&] {
                const int state = List().Model().StateOf(RowOf(neverPath));
                return state != VIGILET_STATE_RUNNING && state != VIGILET_STATE_STOPPING;
            },
            kEventBoundMs))
            << "the row still shows the run";
        EXPECT_FALSE(m_pApp->m_ThreadManager.HasGivenUpRuns()) << "the run did not end when asked: it was given up";
        const int row = RowOf(neverPath);
        EXPECT_TRUE(WaitFor([&] { return LastRunStatus(row) == "Error"; }, kEventBoundMs)) << LastRunStatus(row);
        EXPECT_EQ(List().Model().StateOf(row), VIGILET_STATE_NONE);
        EXPECT_EQ(List().Model().EntryOf(row)->m_strLastRunError.ToUtf8(), "The user stopped the vigilet.");
        EXPECT_TRUE(WaitFor([&] { return PaneText(CMainFrame::kRunningPane) == "0"; }, kEventBoundMs));

        // The program closed while the page hangs: the run is stopped within the stop wait, the
        // program ends, and nothing is lost.
        SelectRow(RowOf(neverPath));
        ASSERT_TRUE(m_pFrame->ExecuteCommand(ID_RUN_SELECTED));
        ASSERT_TRUE(WaitFor([&] { return requests() == 2; }, kEventBoundMs)) << "the second run did not start";
        ASSERT_EQ(List().Model().StateOf(RowOf(neverPath)), VIGILET_STATE_RUNNING);
        const HWND handle = mq::ui::HandleOf(m_pFrame);
        m_pFrame->Exit();
        EXPECT_TRUE(WaitFor([&] { return mq::ui::WindowOf(handle) == nullptr; }, kEventBoundMs))
            << "the program did not close";
        // A run still inside a plug-in after the stop wait would have ended the process here.
        EXPECT_FALSE(m_pApp->IsGivenUpRunPending());
        m_pFrame = nullptr;
        m_pApp.reset();
        server.Release(kNeverPage);
        EXPECT_EQ(TreeDigest(m_snapshots), archive) << "the archive changed";
        const std::string list = ReadText(m_data + "vigilet_list.xml");
        EXPECT_NE(list.find(vigiletPath), std::string::npos);
        EXPECT_NE(list.find(neverPath), std::string::npos);
        EXPECT_TRUE(mq::fs::IsRegularFile(neverPath));
    }
    {
        SCOPED_TRACE("bad input: a damaged vigilet file opened from the file manager (QLMain /open)");
        // The journey's vigilet file cut in half, as an interrupted copy leaves it.
        const std::string whole = ReadText(vigiletPath);
        const std::string damaged = home.Root() + "/received/damaged.ql_vigilet";
        ASSERT_TRUE(mq::fs::MakeDirectories(home.Root() + "/received"));
        ASSERT_TRUE(mq::fs::WriteFileChecked(damaged, whole.substr(0, whole.size() / 2), 0644));
        const std::map<std::string, size_t> archive = TreeDigest(m_snapshots);
        const std::string vigiletFolder = vigiletPath.substr(0, vigiletPath.rfind('/') + 1);
        const std::map<std::string, size_t> vigilets = TreeDigest(vigiletFolder);
        bool loaded = true;
        CBoxAnswers boxes(std::vector<CBoxAnswers::CAnswer>{{IDOK}});
        CWhenModal editor(TopDialog<CTaskEditor>, [&](wxDialog& dialog) {
            auto& taskEditor = static_cast<CTaskEditor&>(dialog);
            WaitFor([&] { return !boxes.messages.empty() && !MessageBox(); }, kEventBoundMs);
            loaded = taskEditor.GetItemsView()->GetTree()->GetRootItem() != nullptr;
            Press(dialog, wxID_CANCEL);
        });
        ASSERT_NO_FATAL_FAILURE(OpenWindow({"/open", damaged}));
        EXPECT_TRUE(editor.Seen()) << "the file did not open in the editor";
        // The box names the file and why it does not load.
        ASSERT_EQ(boxes.messages.size(), 1u);
        // The path may be longer than the box's line, which breaks it inside.
        const std::string shown = mq::test::WithoutBlanks(boxes.messages[0]);
        EXPECT_EQ(shown.rfind(mq::test::WithoutBlanks("The vigilet isn't loaded successfully.\n\nThe file " + damaged +
                                                      " cannot be read: "),
                              0),
                  0u)
            << boxes.messages[0];
        EXPECT_FALSE(loaded) << "the editor shows a vigilet of the damaged file";
        // Nothing lost: the list, the vigilets, the archive and the file itself as they were.
        EXPECT_EQ(ReadText(damaged), whole.substr(0, whole.size() / 2));
        EXPECT_GE(RowOf(vigiletPath), 0);
        EXPECT_GE(RowOf(neverPath), 0);
        EXPECT_EQ(TreeDigest(m_snapshots), archive);
        EXPECT_EQ(TreeDigest(vigiletFolder), vigilets);
        ASSERT_TRUE(m_pFrame->ExecuteCommand(kGroupByVigilet));
        EXPECT_TRUE(WaitFor([&] { return RunsUnder(address) == 1; }, kEventBoundMs));
    }
    {
        SCOPED_TRACE("the desktop alert of an alert item, shown by the editor's Test task");
        // A vigilet with an alert item, received as a file and opened from the file manager. Runs
        // pass alert items by: the editor's Test task shows the alert the item describes.
        std::string file = ReadText(neverPath);
        const size_t end = file.rfind("</Task>");
        ASSERT_NE(end, std::string::npos);
        const auto param = [](int id, const char* name, const char* type, const char* value) {
            return std::string("        <Param name=\"") + name + "\" description=\"\" groupname=\"Main\" id=\"" +
                   std::to_string(id) + "\" type=\"" + type + "\" maxsize=\"-1\" value=\"" + value +
                   "\" editable=\"yes\" hidden=\"no\" disabled=\"no\" setfocus=\"no\" openbeforesaveastask=\"no\" "
                   "openbeforesaveastemplate=\"no\" minvalue=\"-1\" maxvalue=\"-1\" />\n";
        };
        file.insert(end, "    <TaskItem type=\"Show alert window\" id=\"90\">\n" +
                             param(1, "Name", "string", "Tell me") + param(11, "Title", "string", "Help page") +
                             param(12, "Message", "multilinestring", "The help page has changed.") +
                             param(14, "Icon", "number", "0") + param(15, "Bold", "string", "yes") +
                             param(7, "Animation", "alertanimtype", "No animation") +
                             param(8, "Animation speed", "number", "30") + param(9, "Transparency", "number", "255") +
                             param(26, "Auto close", "string", "no") + param(10, "Auto close time", "number", "5") +
                             "    </TaskItem>\n");
        const std::string received = home.Root() + "/received/alert.ql_vigilet";
        ASSERT_TRUE(mq::fs::WriteFileChecked(received, file, 0644));
        CloseWindow();
        std::string fault = "the editor did not open";
        std::string title, message, link;
        bool iconShown = false;
        CWhenModal editor(TopDialog<CTaskEditor>, [&](wxDialog& dialog) {
            auto& taskEditor = static_cast<CTaskEditor&>(dialog);
            fault = [&]() -> std::string {
                CMFCColumnTreeCtrlEx* tree = taskEditor.GetItemsView()->GetTree();
                if (!WaitFor([&] { return tree->GetRootItem() != nullptr; }, kEventBoundMs))
                    return "the editor shows no vigilet";
                HTREEITEM alert = nullptr;
                for (HTREEITEM node = tree->GetChildItem(tree->GetRootItem()); node && !alert;
                     node = tree->GetNextSiblingItem(node)) {
                    const CTaskData* item =
                        taskEditor.GetTaskItems().Find(static_cast<int32_t>(tree->GetItemData(node)));
                    if (item && item->m_nType == TASK_TYPE_SHOW_ALERT_WINDOW) alert = node;
                }
                if (!alert) return "the editor shows no alert item";
                // The user selects the alert item: the tree's own selection event.
                tree->SelectItem(alert);
                wxDataViewEvent selected(wxEVT_DATAVIEW_SELECTION_CHANGED, tree, CColumnTreeCtrl::ToItem(alert));
                tree->ProcessWindowEvent(selected);
                if (!WaitFor([&] { return taskEditor.GetTestButton()->IsShown(); }, kEventBoundMs))
                    return "Test task is not offered for the alert item";
                PressNow(taskEditor, CTaskEditor::IDC_TEST);
                CAlertWnd* popup = nullptr;
                if (!WaitFor(
                        [&] {
                            popup = CAlertWnd::OpenPopups().empty() ? nullptr : CAlertWnd::OpenPopups().back();
                            return popup && !popup->IsAnimating() && popup->IsShownOnScreen();
                        },
                        kEventBoundMs))
                    return "no desktop alert opened";
                title = popup->GetTitle().utf8_str();
                message = popup->GetContent()->GetTextCtrl()->GetLabel().utf8_str();
                link = popup->GetContent()->GetLink()->GetLabel().utf8_str();
                iconShown = popup->GetContent()->GetIconCtrl()->GetBitmap().IsOk();
                mq::test::Pump(200);
                mq::test::Screenshot("journey_alert");
                return "";
            }();
            Press(dialog, wxID_CANCEL);
        });
        ASSERT_NO_FATAL_FAILURE(OpenWindow({"/open", received}));
        EXPECT_EQ(fault, "");
        EXPECT_EQ(title, "Help page");
        EXPECT_EQ(message, "The help page has changed.");
        EXPECT_EQ(link, "Open snapshots");
        EXPECT_TRUE(iconShown) << "the alert shows no icon";
        EXPECT_TRUE(WaitFor([] { return CAlertWnd::OpenPopups().empty(); }, kEventBoundMs))
            << "the editor's test alert outlived the editor";
        EXPECT_EQ(ReadText(received), file);
    }
    {
        SCOPED_TRACE("step 7: closed to the tray, ended from the tray's menu; a new start shows what was left");
        ASSERT_TRUE(WaitFor([] { return !mq::test::TrayIconOnScreen().IsEmpty(); }, kEventBoundMs))
            << "no icon in the tray";
        // The user has closing hide the window in the tray ("Close to tray").
        {
            CWhenModal sheet(TopDialog<CAppPropertySheet>, [&](wxDialog& dialog) {
                TickInSheet(dialog, CAppPropertySheet::kCloseToTray);
                Press(dialog, wxID_OK);
            });
            CBoxAnswers boxes({});
            ASSERT_TRUE(m_pFrame->ExecuteCommand(ID_SETTINGS));
            ASSERT_TRUE(sheet.Seen()) << "the settings sheet did not open";
            EXPECT_TRUE(boxes.messages.empty()) << boxes.messages.front();
            EXPECT_EQ(Setting("CloseToTray"), "yes");
        }
        // The user moves the window and closes it with the window manager's close: it goes to the
        // tray, the program goes on.
        m_pFrame->SetSize(150, 100, 900, 660);
        ASSERT_TRUE(WaitFor([&] { return m_pFrame->GetSize() == wxSize(900, 660); }, kEventBoundMs));
        mq::test::Pump(100);
        const wxRect left = m_pFrame->GetRect();
        const HWND handle = mq::ui::HandleOf(m_pFrame);
        CloseThroughWindowManager(*m_pFrame);
        ASSERT_TRUE(WaitFor([&] { return !m_pFrame->IsShown(); }, kEventBoundMs)) << "closing did not hide the window";
        EXPECT_NE(mq::ui::WindowOf(handle), nullptr) << "closing to the tray ended the program";
        EXPECT_FALSE(gtk_widget_get_mapped(m_pFrame->GetHandle())) << "the hidden window is still on the screen";
        const wxRect icon = mq::test::TrayIconOnScreen();
        ASSERT_FALSE(icon.IsEmpty()) << "the hidden window's icon is not in the tray";
        // Exit in the icon's menu ends the program.
        {
            CTrayMenuPick exitItem("Exit");
            ClickAt(wxPoint(icon.x + icon.width / 2, icon.y + icon.height / 2), 3);
            const bool ended = WaitFor([&] { return mq::ui::WindowOf(handle) == nullptr; }, kEventBoundMs);
            EXPECT_GT(exitItem.Clicks(), 0) << "the icon's menu did not open, or has no Exit";
            EXPECT_FALSE(exitItem.Stuck()) << exitItem.Clicks() << " clicks on Exit left the menu open";
            ASSERT_TRUE(ended) << "Exit in the tray's menu did not end the program";
        }
        m_pFrame = nullptr;
        EXPECT_TRUE(WaitFor([] { return mq::test::TrayIconOnScreen().IsEmpty(); }, kEventBoundMs)) << "the icon stayed";
        CloseWindow();
        const std::string list = ReadText(m_data + "vigilet_list.xml");
        EXPECT_NE(list.find("lastrun_status=\"Success\""), std::string::npos) << list;
        EXPECT_EQ(Setting("ShowStartupWizard"), "no");
        CWhenModal wizard(TopDialog<CStartWizardDlg>, [&](wxDialog& dialog) { Press(dialog, wxID_CANCEL); });
        ASSERT_NO_FATAL_FAILURE(OpenWindow());
        EXPECT_FALSE(wizard.Seen()) << "the wizard came back though the user asked it not to";
        // Shown, with its icon in the tray again, and still closing to the tray.
        EXPECT_TRUE(WaitFor([&] { return m_pFrame->IsShownOnScreen(); }, kEventBoundMs)) << "the window is not shown";
        EXPECT_TRUE(WaitFor([] { return !mq::test::TrayIconOnScreen().IsEmpty(); }, kEventBoundMs))
            << "no icon in the tray";
        EXPECT_TRUE(m_pApp->GetBool(u"CloseToTray"));
        // Back where it was left, within the width of a window manager's frame.
        const auto near = [](const wxRect& a, const wxRect& b) {
            return std::abs(a.x - b.x) <= 32 && std::abs(a.y - b.y) <= 32 && std::abs(a.width - b.width) <= 32 &&
                   std::abs(a.height - b.height) <= 32;
        };
        EXPECT_TRUE(WaitFor([&] { return near(m_pFrame->GetRect(), left); }, kEventBoundMs))
            << "the window is at " << m_pFrame->GetRect().x << "," << m_pFrame->GetRect().y << " "
            << m_pFrame->GetRect().width << "x" << m_pFrame->GetRect().height << ", left at " << left.x << "," << left.y
            << " " << left.width << "x" << left.height;
        const int row = RowOf(vigiletPath);
        ASSERT_GE(row, 0) << "the vigilet is gone after the restart";
        EXPECT_EQ(LastRunStatus(row), "Success");
        for (const CString& demo : demoPaths)
            EXPECT_EQ(List().Model().StateOf(RowOf(demo.ToUtf8())), VIGILET_STATE_DISABLED) << demo.ToUtf8();
        EXPECT_EQ(Runs(vigiletId), runs) << "the archive changed over the restart";
        ASSERT_TRUE(m_pFrame->ExecuteCommand(kGroupByVigilet));
        EXPECT_TRUE(WaitFor([&] { return RunsUnder(address) == 1; }, kEventBoundMs));
        // The settings sheet: the start at login switched on writes the desktop's autostart
        // entry, which starts the program hidden in the tray ("/autorun"); no restart now.
        CWhenModal sheet(TopDialog<CAppPropertySheet>, [&](wxDialog& dialog) {
            mq::test::Pump(300);
            mq::test::Screenshot("journey_settings");
            TickInSheet(dialog, CAppPropertySheet::kRunAtStartup);
            Press(dialog, wxID_OK);
        });
        CBoxAnswers restart(std::vector<CBoxAnswers::CAnswer>{{IDNO}});
        ASSERT_TRUE(m_pFrame->ExecuteCommand(ID_SETTINGS));
        EXPECT_TRUE(sheet.Seen()) << "the settings sheet did not open";
        EXPECT_TRUE(m_pApp->GetBool(u"RunAsWinStartup"));
        const std::string autostart = home.Config() + "/autostart/my-quorrel.desktop";
        const std::string entry = ReadText(autostart);
        EXPECT_NE(entry.find("\" /autorun\n"), std::string::npos) << entry;
        EXPECT_NE(entry.find("\nIcon=my-quorrel\n"), std::string::npos) << entry;
        int valid = -1;
        EXPECT_TRUE(mq::process::Spawn({"desktop-file-validate", autostart}, true, &valid));
        EXPECT_EQ(valid, 0) << "the autostart entry is not a valid desktop entry";
        // The answer remembered: saving the vigilet again shows no box.
        SelectRow(row);
        CWhenModal editor(TopDialog<CTaskEditor>, [&](wxDialog& dialog) { Press(dialog, wxID_OK); });
        CBoxAnswers boxes({});
        ASSERT_TRUE(m_pFrame->ExecuteCommand(ID_EDIT_VIGILET));
        EXPECT_TRUE(editor.Seen());
        EXPECT_TRUE(boxes.messages.empty()) << "a message switched off came back: " << boxes.messages.front();
    }
}

}  // namespace
