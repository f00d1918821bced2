// The built-in web browser as a main view of the main window: the browser view that also tells
// the window each page it commits, with whether the view itself started that navigation, so
// that the window's Go knows when the page shown is no longer the one it sent. GUI thread only.
#pragma once

#include "WebBrowserView.h"

#include <functional>

class CWebBrowserView : public mq::ui::CWebBrowserView {
public:
    // `fromProgram`: the view's own navigation (or a redirect of it), not a link, Back, Forward or
    // Reload.
    using CommitHandler = std::function<void(bool fromProgram)>;
    void SetCommitHandler(CommitHandler handler) { m_OnCommit = std::move(handler); }

protected:
    void OnPageNavigated(const CString& url) override {
        if (m_OnCommit) m_OnCommit(IsNavigationFromProgram());
        mq::ui::CWebBrowserView::OnPageNavigated(url);
    }

private:
    CommitHandler m_OnCommit;
};
