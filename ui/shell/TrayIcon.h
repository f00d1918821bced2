// The program's icon in the notification area, with menu 204. Where an XEmbed tray owns the tray
// selection it is the toolkit's tray icon; otherwise, where a StatusNotifierWatcher owns its
// name on the session bus, an AppIndicator item; otherwise there is none and the caller
// minimises instead of hiding. The icon reports its activation (a click or a double click, once
// each, or a middle click on the AppIndicator item) and the menu's commands; the main window
// routes them. GUI thread only.
#pragma once

#include "CString.h"
#include "CloseDecisions.h"
#include "CommandTable.h"

#include <functional>
#include <memory>
#include <vector>

class wxMenu;

namespace mq::shell {

// Menu 204 in its order (the command table's): Show/Hide, Stop all vigilets, New vigilet...,
// Web page snapshots..., Exit, with its separators (command 0).
const std::vector<CMenuItemDef>& TrayMenu();

inline constexpr int kShowHideCommand = 32780;
inline constexpr int kShowArchiveCommand = 32806;
inline constexpr int kExitCommand = 32781;

}  // namespace mq::shell

class CTrayIcon {
public:
    struct CHandlers {
        std::function<void()> activate;            // toggles the window
        std::function<void(int command)> command;  // a command of menu 204
    };
    class CBackend;

    CTrayIcon();
    ~CTrayIcon();
    CTrayIcon(const CTrayIcon&) = delete;
    CTrayIcon& operator=(const CTrayIcon&) = delete;

    // Menu 204 as the toolkit's tray icon shows it (items under their toolkit ids, WxIdOf).
    static std::unique_ptr<wxMenu> CreateMenu();
    // Which backend this session offers now.
    static mq::shell::TrayBackend AvailableBackend();
    // Adds the icon with the tip (string 439); false when no backend took it.
    bool Add(CHandlers handlers);
    void Remove();
    bool IsAdded() const { return m_pBackend != nullptr; }
    // Whether the tray or watcher that took the icon is still there.
    bool IsHostPresent() const;
    mq::shell::TrayBackend Backend() const { return m_nBackend; }

private:
    std::unique_ptr<CBackend> m_pBackend;
    mq::shell::TrayBackend m_nBackend = mq::shell::TrayBackend::None;
};
