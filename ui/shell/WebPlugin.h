// The host's side of the web-browsing plug-in: its object as the plug-in's own class (for the
// browser history and the favourites), and the plug-in's menu models as real menus.
#pragma once

#include "Handles.h"

#include <memory>

class CTaskBase;
class CTervaneApp;
class wxMenu;

// The object of module 1 as CTervaneApp, only while that module is loaded, has an object and
// that object is the genuine plug-in (it answers HasExtensions); null otherwise.
CTervaneApp* GetTervaneApp(const CTaskBase& tasks);

// A menu of the entries: ids kept (under WxIdOf), labels escaped and shortened (MenuLabel), a sub-menu per
// folder (disabled when the folder is empty), separators as separators.
std::unique_ptr<wxMenu> MenuFromModel(const CMenuModel& model);
// Appends the entries to `menu`.
void AppendMenuModel(wxMenu& menu, const std::vector<CMenuEntry>& entries);
