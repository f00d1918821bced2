/*
 * Gives the host the web plug-in's object as CTervaneApp, but only after the module and extension
 * checks pass. It also turns the plug-in's menu models into wxMenus, recursing once per folder.
 */
#include "WebPlugin.h"

#include "CommandTable.h"
#include "TaskBase.h"
#include "TervaneApp.h"
#include "WxText.h"

#include <wx/menu.h>

MQ_REACHES_PLUGIN_CLASSES CTervaneApp* GetTervaneApp(const CTaskBase& tasks) {
    if (!tasks.IsModuleLoaded(MODULE_CODE_WEB_PAGES)) return nullptr;
    CPluginBase* web = tasks.GetWebBrowserPlugin();
    // The cast is made only when HasExtensions answers true; otherwise null is returned.
    return web && web->HasExtensions() ? static_cast<CTervaneApp*>(web) : nullptr;
}

void AppendMenuModel(wxMenu& menu, const std::vector<CMenuEntry>& entries) {
    for (const CMenuEntry& entry : entries) {
        if (entry.separator) {
            menu.AppendSeparator();
        } else if (entry.id == 0) {
            // A folder: its own menu, disabled when it holds nothing.
            auto* sub = new wxMenu;
            // The folder's own entries are filled first, and its nested folders recurse the same
            // way.
            AppendMenuModel(*sub, entry.children);
            wxMenuItem* item = menu.AppendSubMenu(sub, mq::ui::ToWx(mq::shell::MenuLabel(entry.text)));
            // An empty folder's sub-menu is still added, but disabled.
            if (entry.children.empty()) item->Enable(false);
        } else {
            menu.Append(mq::shell::WxIdOf(static_cast<int>(entry.id)), mq::ui::ToWx(mq::shell::MenuLabel(entry.text)));
        }
    }
}

std::unique_ptr<wxMenu> MenuFromModel(const CMenuModel& model) {
    auto menu = std::make_unique<wxMenu>();
    AppendMenuModel(*menu, model.entries);
    return menu;
}
