// Menu 204 of the notification-area icon, in its order.
#include "TrayIcon.h"

#include <gtest/gtest.h>

// TrayMenu yields the entries in order. A separator has id 0 and no text, which is read here as an
// empty string, so {0, u""} marks each separator between the groups.
TEST(TrayMenuTest, ShowHideStopNewSnapshotsExitWithTheirSeparators) {
    std::vector<std::pair<int, CString>> entries;
    for (const mq::shell::CMenuItemDef& entry : mq::shell::TrayMenu())
        entries.emplace_back(entry.id, entry.text ? CString(entry.text) : CString());
    EXPECT_EQ(entries, (std::vector<std::pair<int, CString>>{{32780, u"Show/Hide"},
                                                             {0, u""},
                                                             {118, u"Stop all vigilets"},
                                                             {0, u""},
                                                             {107, u"New vigilet..."},
                                                             {32806, u"Web page snapshots..."},
                                                             {0, u""},
                                                             {32781, u"Exit"}}));
}
