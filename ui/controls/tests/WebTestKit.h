// Helpers for tests of the HTML views: a view that records what reaches its operations, a
// frame to hold it, script results read back synchronously, and a local web server.
#pragma once

#include "CannedHttpServer.h"
#include "GuiTestKit.h"
#include "HtmlCtrlExView.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>
#include <wx/webview.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mq::test {

// WebKit under Xvfb draws with neither compositing nor DMA buffers.
inline void PrepareWebKitForXvfb() {
    setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
    setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
}

inline std::string HtmlPage(const std::string& body) {
    return mq::test::HttpResponse(
        "200 OK", "Content-Type: text/html; charset=utf-8\r\n",
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>" + body + "</body></html>");
}

// A view that logs its operations.
class CRecordingView : public mq::ui::CHtmlCtrlExView {
public:
    explicit CRecordingView(uint32_t flags = mq::ui::DLCTL_DLIMAGES) : m_nFlags(flags) {}

    std::vector<std::string> navigated;
    std::vector<std::string> completed;
    std::vector<std::string> statusTexts;
    std::vector<std::string> beforeNavigate;
    std::vector<bool> navigatedFromProgram;

protected:
    uint32_t GetDownloadFlags() const override { return m_nFlags; }
    void OnPageNavigated(const CString& url) override {
        navigated.push_back(url.ToUtf8());
        navigatedFromProgram.push_back(IsNavigationFromProgram());
    }
    void OnPageCompleted(const CString& url) override { completed.push_back(url.ToUtf8()); }
    void OnStatusText(const CString& text) override { statusTexts.push_back(text.ToUtf8()); }
    void OnBeforePageNavigate(const CString& url, bool&) override { beforeNavigate.push_back(url.ToUtf8()); }

private:
    uint32_t m_nFlags;
};

// The result of `script` as text; none when it failed or took longer than `boundMs`. An answer
// that comes after the bound is dropped.
template <class View>
std::optional<std::string> Eval(View& view, const std::string& script, int boundMs = 60000) {
    struct Answer {
        bool done = false;
        std::optional<std::string> result;
    };
    auto answer = std::make_shared<Answer>();
    view.EvaluateScript(script, [answer](std::optional<std::string> text) {
        answer->result = std::move(text);
        answer->done = true;
    });
    if (!WaitFor([&] { return answer->done; }, boundMs)) return std::nullopt;
    return answer->result;
}

// Moves the pointer onto the middle of the page element `id` of `view`, `frame` raised first.
template <class View>
bool MovePointerOnto(View& view, wxWindow* frame, const std::string& id) {
    const auto rect = Eval(view,
                           "JSON.stringify((function(r){return [r.left + r.width / 2, r.top + r.height / 2];})"
                           "(document.getElementById('" +
                               id + "').getBoundingClientRect()))");
    if (!rect) return false;
    const auto xy = nlohmann::json::parse(*rect);
    const wxPoint at = view.GetWebView()->ClientToScreen(wxPoint(xy[0].template get<int>(), xy[1].template get<int>()));
    frame->Raise();
    Pump(50);
    wxUIActionSimulator sim;
    sim.MouseMove(at);
    Pump(100);
    return true;
}

inline bool Contains(const std::vector<std::string>& items, const std::string& item) {
    for (const auto& i : items)
        if (i == item) return true;
    return false;
}

// A frame with one view of type View filling it.
template <class View>
class CViewFrame {
public:
    template <class... Args>
    explicit CViewFrame(Args&&... args) {
        PrepareWebKitForXvfb();
        frame = new wxFrame(nullptr, wxID_ANY, "web view", wxPoint(0, 0), wxSize(700, 500));
        view = new View(std::forward<Args>(args)...);
        created = view->Create(frame);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(view, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->Show();
        frame->Layout();
        Pump(50);
    }
    ~CViewFrame() {
        if (frame) frame->Destroy();
        Pump(20);
    }
    // Destroys the view now.
    void DestroyView() {
        view->Destroy();
        view = nullptr;
    }

    wxFrame* frame = nullptr;
    View* view = nullptr;
    bool created = false;
};

// Waits until `view` completed a page whose address is `url`.
inline bool WaitCompleted(const CRecordingView& view, const std::string& url, int boundMs = 60000) {
    return WaitFor([&] { return Contains(view.completed, url); }, boundMs);
}

}  // namespace mq::test
