/*
 * Two maps kept in step give each wx window a number and each number its window. A window's first
 * HandleOf call assigns the next counter value and binds a destroy handler that erases both
 * entries, so WindowOf then answers null.
 */
#include "WindowRegistry.h"

#include <wx/window.h>

#include <unordered_map>

namespace mq::ui {
namespace {

struct Registry {
    std::unordered_map<wxWindow*, HWND> handles;
    std::unordered_map<HWND, wxWindow*> windows;
    // Starts at 1 and only grows, so 0 stays "no window" and no number is handed out twice.
    HWND next = 1;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

}  // namespace

HWND HandleOf(wxWindow* window) {
    if (!window) return 0;
    Registry& r = TheRegistry();
    if (const auto it = r.handles.find(window); it != r.handles.end()) return it->second;
    const HWND handle = r.next++;
    r.handles.emplace(window, handle);
    r.windows.emplace(handle, window);
    // The destroy event of a child reaches its parents too: only the window's own ends it here.
    window->Bind(wxEVT_DESTROY, [window, handle](wxWindowDestroyEvent& event) {
        if (event.GetEventObject() == window) {
            Registry& reg = TheRegistry();
            reg.handles.erase(window);
            reg.windows.erase(handle);
        }
        event.Skip();
    });
    return handle;
}

wxWindow* WindowOf(HWND handle) {
    if (handle == 0) return nullptr;
    Registry& r = TheRegistry();
    const auto it = r.windows.find(handle);
    return it == r.windows.end() ? nullptr : it->second;
}

}  // namespace mq::ui
