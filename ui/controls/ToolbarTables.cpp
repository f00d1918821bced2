/*
 * Holds the button lists of toolbars by toolbar id in one map. Two lists are built in, and
 * RegisterToolbar adds or replaces others. The strings of the built-in buttons are registered
 * alongside them through the registrar.
 */
#include "ToolbarTables.h"

#include "ResStrings.h"

#include <map>

namespace mq::ui {
namespace {

const ResStringEntry kStrings[] = {
    {451, u"Go to back\nBack"},       {450, u"Go to forward\nForward"},
    {127, u"Go to web url\nGo"},      {136, u"Stop\nStop"},
    {134, u"Refresh\nRefresh"},       {489, u"Go to back\nBack"},
    {490, u"Go to forward\nForward"}, {593, u"Stop\nStop"},
    {592, u"Refresh\nRefresh"},
};
const mq::CResStringRegistrar kRegistrar(kStrings);

std::map<int, std::vector<CToolbarButton>>& Toolbars() {
    // A function-local static is built on its first call, so a RegisterToolbar made from another
    // file's static initialiser finds the map ready.
    static std::map<int, std::vector<CToolbarButton>> toolbars = {
        // The web address toolbar: Back, Forward, the address box, Go, Stop, Refresh (images 480).
        {325, {{451, 0}, {450, 1}, {32862, -1}, {127, 2}, {136, 3}, {134, 4}}},
        // The archive address toolbar likewise (images 525).
        {484, {{489, 0}, {490, 1}, {32880, -1}, {32881, 2}, {593, 3}, {592, 4}}},
    };
    return toolbars;
}

}  // namespace

const std::vector<CToolbarButton>* FindToolbar(int toolbarId) {
    const auto it = Toolbars().find(toolbarId);
    // The pointer points into the map; a later RegisterToolbar for the same id replaces the list
    // it points at.
    return it == Toolbars().end() ? nullptr : &it->second;
}

void RegisterToolbar(int toolbarId, std::vector<CToolbarButton> buttons) { Toolbars()[toolbarId] = std::move(buttons); }

}  // namespace mq::ui
