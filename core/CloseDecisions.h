// What closing, minimising and the notification area do, decided without a window: which tray
// backend the program uses and what each way of closing the main window leads to.
#pragma once

namespace mq::shell {

// Where the program's icon goes: an XEmbed tray (the toolkit's own tray icon), a
// StatusNotifierItem through a watcher on the session bus, or nowhere.
enum class TrayBackend { TaskBarIcon, AppIndicator, None };
TrayBackend ChooseTrayBackend(bool xembedTrayOwned, bool notifierWatcherOwned);

// How the close was asked for.
enum class CloseSource {
    CloseButton,  // the window's close box (or the window manager's close)
    ExitCommand,  // command 32781, from the tray menu or the application menu
    StopSignal,   // SIGINT, SIGTERM or SIGHUP
    SessionEnd,   // a close that cannot be vetoed
};

struct CClosePlan {
    enum Action { Hide, Minimise, Destroy };
    bool save = true;  // SaveStateOnClose first (always: a second instance never has a window)
    Action action = Destroy;
    // Start the program anew, only after the single-instance lock is released.
    bool spawnAfterLockRelease = false;
    bool operator==(const CClosePlan&) const = default;
};

// `closeToTray` is the setting, `restart` the application's restart flag, `trayIcon` whether
// an icon is in the notification area now. Without an icon, "hiding" minimises: nothing becomes
// unreachable.
CClosePlan DecideClose(CloseSource source, bool closeToTray, bool restart, bool trayIcon);

// After the window was minimised: true when it is to hide in the notification area
// (`MinimizeToTray` with an icon there); otherwise it stays minimised with its taskbar entry.
bool HideOnMinimise(bool minimizeToTray, bool trayIcon);

}  // namespace mq::shell
