// The main window's information pane as a test reads it: the text of the page it shows once the
// page has its values in.
#pragma once

#include "MainFrame.h"
#include "ResultArchiveIfoPanel.h"
#include "WebTestKit.h"

#include <gtest/gtest.h>

#include <string>

// The information pane's text once a template has its values in, its white space made single
// blanks; empty until then. A question sent while the pane changes pages may go unanswered: the
// callers ask again.
inline std::string InfoPaneText(CMainFrame& frame) {
    mq::ui::CHtmlCtrlEx* pane = frame.GetInfoPanel() ? frame.GetInfoPanel()->GetHtmlCtrl() : nullptr;
    if (!pane) return std::string();
    return mq::test::Eval(*pane,
                          "document.readyState === 'complete' && !window.seenByTest &&"
                          " !document.querySelector('span[id^=\"%\"]')"
                          " ? document.body.innerText.replace(/\\s+/g, ' ').trim() : ''",
                          10000)
        .value_or("");
}

// Marks the page the pane shows, so that InfoPaneText waits for the next one.
inline void AwaitNextInfoPage(CMainFrame& frame) {
    ASSERT_NE(frame.GetInfoPanel(), nullptr);
    mq::test::Eval(*frame.GetInfoPanel()->GetHtmlCtrl(), "window.seenByTest = true; ''");
}
