/*
 * Decides closing and tray behaviour from plain flags only, so each outcome can be settled without
 * a window.
 */
#include "CloseDecisions.h"

namespace mq::shell {

TrayBackend ChooseTrayBackend(bool xembedTrayOwned, bool notifierWatcherOwned) {
    if (xembedTrayOwned) return TrayBackend::TaskBarIcon;
    if (notifierWatcherOwned) return TrayBackend::AppIndicator;
    return TrayBackend::None;
}

CClosePlan DecideClose(CloseSource source, bool closeToTray, bool restart, bool trayIcon) {
    CClosePlan plan;
    if (source != CloseSource::CloseButton) return plan;  // Exit and the stop signals always end it
    // A restart skips hiding, so the window is destroyed, the lock is released and the new
    // instance can start.
    if (closeToTray && !restart) {
        plan.action = trayIcon ? CClosePlan::Hide : CClosePlan::Minimise;
        return plan;
    }
    plan.spawnAfterLockRelease = restart;
    return plan;
}

bool HideOnMinimise(bool minimizeToTray, bool trayIcon) { return minimizeToTray && trayIcon; }

}  // namespace mq::shell
