#include "TrayIcon.h"

#include "FileSystem.h"
#include "ImageTable.h"
#include "ResStrings.h"
#include "WxText.h"

#include <gio/gio.h>
#include <libayatana-appindicator/app-indicator.h>
#include <wx/icon.h>
#include <wx/menu.h>
#include <wx/taskbar.h>

#include <cstdlib>

using mq::ui::ToWx;

namespace mq::shell {

const std::vector<CTrayMenuEntry>& TrayMenu() {
    static const std::vector<CTrayMenuEntry> menu = {
        {kShowHideCommand, u"Show/Hide"},
        {0, nullptr},
        {118, u"Stop all vigilets"},
        {0, nullptr},
        {107, u"New vigilet..."},
        {kShowArchiveCommand, u"Web page snapshots..."},
        {0, nullptr},
        {kExitCommand, u"Exit"},
    };
    return menu;
}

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

}  // namespace

class CTrayIcon::CBackend {
public:
    virtual ~CBackend() = default;
};

namespace {

// The toolkit's tray icon on an XEmbed tray.
class CTaskBarBackend : public CTrayIcon::CBackend, public wxTaskBarIcon {
public:
    explicit CTaskBarBackend(CTrayIcon::CHandlers handlers) : m_Handlers(std::move(handlers)) {
        // On GTK a click arrives as one activation, sent as a double click when the press is
        // not handled: that alone toggles, so one click toggles once.
        Bind(wxEVT_TASKBAR_LEFT_DCLICK, [this](wxTaskBarIconEvent&) {
            if (m_Handlers.activate) m_Handlers.activate();
        });
        Bind(wxEVT_MENU, [this](wxCommandEvent& event) {
            if (m_Handlers.command) m_Handlers.command(event.GetId());
        });
    }
    ~CTaskBarBackend() override { RemoveIcon(); }
    bool Add() {
        wxIcon icon;
        icon.CopyFromBitmap(mq::ui::GetImage(kProgramIcon, 0, wxSize(24, 24)).GetBitmap(wxSize(24, 24)));
        return SetIcon(icon, ToWx(LoadResString(kTipString)));
    }

protected:
    wxMenu* CreatePopupMenu() override {
        auto* menu = new wxMenu;
        for (const mq::shell::CTrayMenuEntry& entry : mq::shell::TrayMenu()) {
            if (entry.command == 0) {
                menu->AppendSeparator();
            } else {
                menu->Append(entry.command, ToWx(CString(entry.label)));
            }
        }
        return menu;
    }

private:
    CTrayIcon::CHandlers m_Handlers;
};

// A StatusNotifierItem through libayatana-appindicator.
class CIndicatorBackend : public CTrayIcon::CBackend {
public:
    explicit CIndicatorBackend(CTrayIcon::CHandlers handlers) : m_Handlers(std::move(handlers)) {}
    ~CIndicatorBackend() override {
        if (m_pIndicator) {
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
        for (const mq::shell::CTrayMenuEntry& entry : mq::shell::TrayMenu()) {
            GtkWidget* item = entry.command == 0 ? gtk_separator_menu_item_new()
                                                 : gtk_menu_item_new_with_label(CString(entry.label).ToUtf8().c_str());
            if (entry.command != 0) {
                g_object_set_data(G_OBJECT(item), "mq-command", GINT_TO_POINTER(entry.command));
                g_signal_connect(item, "activate", G_CALLBACK(OnItem), this);
                // A middle click on the item toggles, as "Show/Hide" does.
                if (entry.command == mq::shell::kShowHideCommand)
                    app_indicator_set_secondary_activate_target(m_pIndicator, item);
            }
            gtk_menu_shell_append(GTK_MENU_SHELL(m_pMenu), item);
        }
        gtk_widget_show_all(GTK_WIDGET(m_pMenu));
        app_indicator_set_menu(m_pIndicator, m_pMenu);
        app_indicator_set_status(m_pIndicator, APP_INDICATOR_STATUS_ACTIVE);
        return true;
    }
    // For tests: the menu's items in order.
    GtkMenu* Menu() const { return m_pMenu; }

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

    CTrayIcon::CHandlers m_Handlers;
    AppIndicator* m_pIndicator = nullptr;
    GtkMenu* m_pMenu = nullptr;
    std::string m_strIconFolder;
};

}  // namespace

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

void CTrayIcon::Remove() {
    m_pBackend.reset();
    m_nBackend = mq::shell::TrayBackend::None;
}
