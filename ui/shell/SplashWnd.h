// The splash window: the program's picture with a status line while the main window is made and
// the snapshot archive is read. At most one exists. Any key or mouse button press that reaches
// the program hides it and is dropped; its own timer hides it too. GUI thread only.
#pragma once

#include "CString.h"
#include "WindowPlacement.h"

#include <wx/bitmap.h>
#include <wx/eventfilter.h>
#include <wx/frame.h>
#include <wx/timer.h>

#include <chrono>

namespace mq::shell {
// The status text's band in a picture `width` x `height` with a text line `lineHeight` high:
// x 10 to width - 10, two lines above the bottom margin of 10.
CRectI SplashTextBand(int width, int height, int lineHeight);
}  // namespace mq::shell

class CSplashWnd : public wxFrame {
public:
    static void EnableSplashScreen(bool enable);
    // 1 when shown; 0 when disabled, already shown, or the picture or window cannot be made.
    // A time-out of 0 sets no timer.
    static int ShowSplashScreen(int timeoutMs, int bitmapId, wxWindow* parent);
    // Replaces the status line and repaints: at once, unless the last repaint at once was less
    // than kRedrawInterval ago, and then with the window's next paint. Nothing without a splash.
    static void SetStatusText(const CString& text);
    static void HideSplashScreen();
    // The splash shown now, or null.
    static CSplashWnd* Instance();

    const CString& GetStatusText() const { return m_strStatus; }

private:
    CSplashWnd(const wxBitmap& picture, wxWindow* parent);
    ~CSplashWnd() override;
    void OnPaint(wxPaintEvent& event);
    void OnTimer();

    class CInputFilter : public wxEventFilter {
    public:
        int FilterEvent(wxEvent& event) override;
    };

    static constexpr std::chrono::milliseconds kRedrawInterval{40};

    wxBitmap m_Picture;
    CString m_strStatus;
    std::chrono::steady_clock::time_point m_LastDrawn;
    wxTimer m_Timer;
    CInputFilter m_Filter;
};
