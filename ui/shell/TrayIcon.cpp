#include "TrayIcon.h"

#include "CommandTable.h"
#include "FileSystem.h"
#include "ImageTable.h"
#include "ResStrings.h"
#include "WxText.h"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <wx/icon.h>
#include <wx/menu.h>
#include <wx/taskbar.h>

#include <cstdlib>

using mq::ui::ToWx;

namespace mq::shell {

const std::vector<CMenuItemDef>& TrayMenu() { return MenuDef(204); }

}  // namespace mq::shell

namespace {

constexpr int kProgramIcon = 128;
constexpr int kTipString = 439;

bool NotifierWatcherOwned() {
    // Only a session bus that is there: never start one.
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address || !*address) return false;
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        if (error) g_error_free(error);
        return false;
    }
    GVariant* reply =
        g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "NameHasOwner", g_variant_new("(s)", "org.kde.StatusNotifierWatcher"),
                                    G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
    bool owned = false;
    if (reply) {
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
    }
    if (error) g_error_free(error);
    g_object_unref(bus);
    return owned;
}

// Whether the press being handled now is the second (or third) of a double (or triple) click:
// GDK puts its multiple-click event into the queue right behind the press that completes one,
// with that press's time. Nothing is waited for: a single click acts at once.
bool CompletesMultipleClick() {
    GdkEvent* current = gtk_get_current_event();
    if (!current) return false;
    bool completes = false;
    if (current->type == GDK_BUTTON_PRESS) {
        if (GdkEvent* next = gdk_event_peek()) {
            completes = (next->type == GDK_2BUTTON_PRESS || next->type == GDK_3BUTTON_PRESS) &&
                        next->button.window == current->button.window &&
                        next->button.button == current->button.button && next->button.time == current->button.time;
            gdk_event_free(next);
        }
    }
    gdk_event_free(current);
    return completes;
}

// A modal dialog's grab takes the input of every window of its window group, the default one:
// the toolkit's tray icon windows get a group of their own, so that the icon still answers (and
// can bring that dialog to the front) while a dialog is open.
void GiveTrayIconsTheirOwnGroup() {
    GList* windows = gtk_window_list_toplevels();
    for (GList* at = windows; at; at = at->next) {
        GtkWindow* window = GTK_WINDOW(at->data);
        if (g_strcmp0(G_OBJECT_TYPE_NAME(window), "GtkTrayIcon") != 0 || gtk_window_has_group(window)) continue;
        GtkWindowGroup* group = gtk_window_group_new();
        gtk_window_group_add_window(group, window);
        g_object_unref(group);
    }
    g_list_free(windows);
}

}  // namespace

class CTrayIcon::CBackend {
public:
    virtual ~CBackend() = default;
    virtual bool IsHostPresent() const = 0;
};

namespace {

// The toolkit's tray icon on an XEmbed tray.
class CTaskBarBackend : public CTrayIcon::CBackend, public wxTaskBarIcon {
public:
    explicit CTaskBarBackend(CTrayIcon::CHandlers handlers) : m_Handlers(std::move(handlers)) {
        // On GTK each press of the left button arrives as one activation, sent as a double
        // click when the press is not handled: a single click toggles the window once. The
        // second press of a double click toggles nothing, so that the double click toggles once
        // too, and never shows the window only to hide it again.
        Bind(wxEVT_TASKBAR_LEFT_DCLICK, [this](wxTaskBarIconEvent&) {
            if (m_Handlers.activate && !CompletesMultipleClick()) m_Handlers.activate();
        });
        Bind(wxEVT_MENU, [this](wxCommandEvent& event) {
            if (m_Handlers.command) m_Handlers.command(mq::shell::CommandOfWxId(event.GetId()));
        });
    }
    ~CTaskBarBackend() override { RemoveIcon(); }
    // The tray still owns its selection (the toolkit's icon comes back by itself when a tray does).
    bool IsHostPresent() const override { return wxTaskBarIcon::IsAvailable(); }
    bool Add() {
        wxIcon icon;
        icon.CopyFromBitmap(mq::ui::GetImage(kProgramIcon, 0, wxSize(24, 24)).GetBitmap(wxSize(24, 24)));
        if (!SetIcon(icon, ToWx(LoadResString(kTipString)))) return false;
        GiveTrayIconsTheirOwnGroup();
        return true;
    }

protected:
    wxMenu* CreatePopupMenu() override { return CTrayIcon::CreateMenu().release(); }

private:
    CTrayIcon::CHandlers m_Handlers;
};

// A StatusNotifierItem through libayatana-appindicator.
class CIndicatorBackend : public CTrayIcon::CBackend {
public:
    explicit CIndicatorBackend(CTrayIcon::CHandlers handlers) : m_Handlers(std::move(handlers)) {}
    ~CIndicatorBackend() override {
        if (m_pIndicator) {
            g_signal_handlers_disconnect_by_data(m_pIndicator, this);
            app_indicator_set_status(m_pIndicator, APP_INDICATOR_STATUS_PASSIVE);
            g_object_unref(m_pIndicator);
        }
        if (m_pMenu) g_object_unref(m_pMenu);
        if (!m_strIconFolder.empty()) mq::fs::RemoveTree(m_strIconFolder);
    }
    bool Add() {
        // The item names its icon by file in a folder of its own.
        m_strIconFolder = mq::fs::MakeTempDirectory("mq-tray");
        if (m_strIconFolder.empty()) return false;
        const wxBitmap bitmap = mq::ui::GetImage(kProgramIcon, 0, wxSize(32, 32)).GetBitmap(wxSize(32, 32));
        if (!bitmap.SaveFile(wxString::FromUTF8(m_strIconFolder + "/my-quorrel.png"), wxBITMAP_TYPE_PNG)) return false;
        m_pIndicator = app_indicator_new_with_path("my-quorrel", "my-quorrel",
                                                   APP_INDICATOR_CATEGORY_APPLICATION_STATUS, m_strIconFolder.c_str());
        app_indicator_set_title(m_pIndicator, LoadResString(kTipString).ToUtf8().c_str());
        m_pMenu = GTK_MENU(gtk_menu_new());
        g_object_ref_sink(m_pMenu);
        for (const mq::shell::CMenuItemDef& entry : mq::shell::TrayMenu()) {
            GtkWidget* item = entry.id == 0 ? gtk_separator_menu_item_new()
                                            : gtk_menu_item_new_with_label(CString(entry.text).ToUtf8().c_str());
            if (entry.id != 0) {
                g_object_set_data(G_OBJECT(item), "mq-command", GINT_TO_POINTER(entry.id));
                g_signal_connect(item, "activate", G_CALLBACK(OnItem), this);
                // A middle click on the item toggles, as "Show/Hide" does.
                if (entry.id == mq::shell::kShowHideCommand)
                    app_indicator_set_secondary_activate_target(m_pIndicator, item);
            }
            gtk_menu_shell_append(GTK_MENU_SHELL(m_pMenu), item);
        }
        gtk_widget_show_all(GTK_WIDGET(m_pMenu));
        app_indicator_set_menu(m_pIndicator, m_pMenu);
        app_indicator_set_status(m_pIndicator, APP_INDICATOR_STATUS_ACTIVE);
        g_signal_connect(m_pIndicator, APP_INDICATOR_SIGNAL_CONNECTION_CHANGED, G_CALLBACK(OnConnectionChanged), this);
        return true;
    }
    bool IsHostPresent() const override { return m_bConnected; }

private:
    static void OnItem(GtkMenuItem* item, gpointer self) {
        const int command = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), "mq-command"));
        auto* backend = static_cast<CIndicatorBackend*>(self);
        if (command == mq::shell::kShowHideCommand && backend->m_Handlers.activate) {
            backend->m_Handlers.activate();
        } else if (backend->m_Handlers.command) {
            backend->m_Handlers.command(command);
        }
    }

    static void OnConnectionChanged(AppIndicator*, gboolean connected, gpointer self) {
        static_cast<CIndicatorBackend*>(self)->m_bConnected = connected;
    }

    CTrayIcon::CHandlers m_Handlers;
    AppIndicator* m_pIndicator = nullptr;
    bool m_bConnected = true;  // the watcher was there when the item was made
    GtkMenu* m_pMenu = nullptr;
    std::string m_strIconFolder;
};

}  // namespace

std::unique_ptr<wxMenu> CTrayIcon::CreateMenu() {
    auto menu = std::make_unique<wxMenu>();
    for (const mq::shell::CMenuItemDef& entry : mq::shell::TrayMenu()) {
        if (entry.id == 0)
            menu->AppendSeparator();
        else
            menu->Append(mq::shell::WxIdOf(entry.id), ToWx(CString(entry.text)));
    }
    return menu;
}

CTrayIcon::CTrayIcon() = default;
CTrayIcon::~CTrayIcon() = default;

mq::shell::TrayBackend CTrayIcon::AvailableBackend() {
    const bool xembed = wxTaskBarIcon::IsAvailable();
    return mq::shell::ChooseTrayBackend(xembed, !xembed && NotifierWatcherOwned());
}

bool CTrayIcon::Add(CHandlers handlers) {
    Remove();
    const mq::shell::TrayBackend backend = AvailableBackend();
    if (backend == mq::shell::TrayBackend::TaskBarIcon) {
        auto icon = std::make_unique<CTaskBarBackend>(std::move(handlers));
        if (!icon->Add()) return false;
        m_pBackend = std::move(icon);
    } else if (backend == mq::shell::TrayBackend::AppIndicator) {
        auto item = std::make_unique<CIndicatorBackend>(std::move(handlers));
        if (!item->Add()) return false;
        m_pBackend = std::move(item);
    } else {
        return false;
    }
    m_nBackend = backend;
    return true;
}

bool CTrayIcon::IsHostPresent() const { return m_pBackend && m_pBackend->IsHostPresent(); }

void CTrayIcon::Remove() {
    m_pBackend.reset();
    m_nBackend = mq::shell::TrayBackend::None;
}
