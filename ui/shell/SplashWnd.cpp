#include "SplashWnd.h"

#include "ImageTable.h"
#include "ResStrings.h"
#include "WxText.h"

#include <wx/app.h>
#include <wx/dcbuffer.h>
#include <wx/settings.h>

namespace {

const ResStringEntry kStrings[] = {
    {44, u"Initialization..."},
    {45, u"Loading snapshots from \"..%s\""},
};
const mq::CResStringRegistrar kRegistrar(kStrings);

constexpr int kSplashPicture = 560;
// The name's place right of the page in the picture, and its room up to the right edge.
constexpr int kNameLeft = 196;
constexpr int kNameRightMargin = 14;

// The program's own picture: a page with a watching eye; the name is drawn beside it.
const char kSvgSplash[] =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="260" viewBox="0 0 400 260">)svg"
    R"svg(<defs><linearGradient id="g" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#3465a4"/>)svg"
    R"svg(<stop offset="1" stop-color="#204a87"/></linearGradient></defs>)svg"
    R"svg(<rect width="400" height="260" fill="url(#g)"/>)svg"
    R"svg(<rect x="40" y="40" width="120" height="150" rx="6" fill="#ffffff" stroke="#2e3436" stroke-width="3"/>)svg"
    R"svg(<path d="M58 70h84M58 90h84M58 110h60M58 130h84M58 150h50" stroke="#babdb6" stroke-width="6"/>)svg"
    R"svg(<ellipse cx="140" cy="150" rx="44" ry="26" fill="#fce94f" stroke="#2e3436" stroke-width="4"/>)svg"
    R"svg(<circle cx="140" cy="150" r="14" fill="#2e3436"/><circle cx="145" cy="145" r="4" fill="#ffffff"/>)svg"
    R"svg(</svg>)svg";

bool g_bEnabled = false;
CSplashWnd* g_pInstance = nullptr;

wxBitmap LoadPicture(int bitmapId) {
    if (!mq::ui::HasImages(kSplashPicture)) mq::ui::RegisterImages(kSplashPicture, {{nullptr, kSvgSplash}});
    const wxBitmapBundle bundle = mq::ui::GetImage(bitmapId, 0, wxSize(400, 260));
    return bundle.IsOk() ? bundle.GetBitmap(wxSize(400, 260)) : wxBitmap();
}

}  // namespace

namespace mq::shell {

CRectI SplashTextBand(int width, int height, int lineHeight) {
    return {10, height - 2 * lineHeight - 10, width - 10, height - 10};
}

}  // namespace mq::shell

int CSplashWnd::CInputFilter::FilterEvent(wxEvent& event) {
    const wxEventType type = event.GetEventType();
    const bool press = type == wxEVT_KEY_DOWN || type == wxEVT_CHAR_HOOK || type == wxEVT_LEFT_DOWN ||
                       type == wxEVT_RIGHT_DOWN || type == wxEVT_MIDDLE_DOWN || type == wxEVT_LEFT_DCLICK;
    if (!press || !g_pInstance) return Event_Skip;
    HideSplashScreen();
    return Event_Processed;  // dropped
}

void CSplashWnd::EnableSplashScreen(bool enable) { g_bEnabled = enable; }

CSplashWnd* CSplashWnd::Instance() { return g_pInstance; }

int CSplashWnd::ShowSplashScreen(int timeoutMs, int bitmapId, wxWindow* parent) {
    if (!g_bEnabled || g_pInstance) return 0;
    const wxBitmap picture = LoadPicture(bitmapId);
    if (!picture.IsOk()) return 0;
    auto* splash = new CSplashWnd(picture, parent);
    g_pInstance = splash;
    splash->Show();
    // The size again once shown: GTK gives an empty frame its smallest size when it maps it.
    splash->SetClientSize(picture.GetSize());
    splash->CentreOnScreen();
    splash->Raise();
    splash->Update();
    if (timeoutMs != 0) splash->m_Timer.StartOnce(timeoutMs);
    return 1;
}

CSplashWnd::CSplashWnd(const wxBitmap& picture, wxWindow* parent)
    : wxFrame(parent, wxID_ANY, wxString(), wxDefaultPosition, picture.GetSize(),
              wxBORDER_NONE | wxSTAY_ON_TOP | wxFRAME_NO_TASKBAR | wxFRAME_TOOL_WINDOW),
      m_Picture(picture) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetClientSize(picture.GetSize());
    Bind(wxEVT_PAINT, &CSplashWnd::OnPaint, this);
    m_Timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnTimer(); });
    wxEvtHandler::AddFilter(&m_Filter);
}

CSplashWnd::~CSplashWnd() {
    if (g_pInstance == this) wxEvtHandler::RemoveFilter(&m_Filter);
    if (g_pInstance == this) g_pInstance = nullptr;
}

void CSplashWnd::SetStatusText(const CString& text) {
    if (!g_pInstance) return;
    g_pInstance->m_strStatus = text;
    g_pInstance->Refresh();
    // Drawing at once waits for the display server. While the archive is read the text changes
    // for every run, far faster than anyone reads it: it is drawn at once at most every
    // kRedrawInterval, and otherwise with the window's next paint.
    const auto now = std::chrono::steady_clock::now();
    if (now - g_pInstance->m_LastDrawn < kRedrawInterval) return;
    g_pInstance->m_LastDrawn = now;
    g_pInstance->Update();
}

void CSplashWnd::HideSplashScreen() {
    CSplashWnd* splash = g_pInstance;
    if (!splash) return;
    g_pInstance = nullptr;
    splash->m_Timer.Stop();
    wxEvtHandler::RemoveFilter(&splash->m_Filter);
    splash->Hide();
    wxWindow* parent = splash->GetParent();
    splash->Destroy();
    if (parent) parent->Update();
}

void CSplashWnd::OnTimer() { HideSplashScreen(); }

void CSplashWnd::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.DrawBitmap(m_Picture, 0, 0);
    wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    dc.SetTextForeground(*wxWHITE);
    // The name beside the page, made smaller where the font would carry it past the right margin.
    const wxString name = "My Quorrel";
    const int nameRoom = m_Picture.GetWidth() - kNameLeft - kNameRightMargin;
    wxFont nameFont = font.Scaled(2.4f).Bold();
    dc.SetFont(nameFont);
    for (int k = 0; k < 8 && dc.GetTextExtent(name).x > nameRoom; ++k) {
        nameFont = nameFont.Scaled(0.9f);
        dc.SetFont(nameFont);
    }
    dc.DrawText(name, kNameLeft, 80);
    dc.SetFont(font);
    if (m_strStatus.IsEmpty()) return;
    const int lineHeight = dc.GetCharHeight();
    const mq::shell::CRectI band = mq::shell::SplashTextBand(m_Picture.GetWidth(), m_Picture.GetHeight(), lineHeight);
    // Word-wrapped inside the band; what does not fit in its two lines is cut.
    const wxString text = mq::ui::ToWx(m_strStatus);
    wxString line;
    int y = band.top;
    auto flush = [&] {
        if (y + lineHeight <= band.bottom) dc.DrawText(line, band.left, y);
        y += lineHeight;
        line.clear();
    };
    wxString word;
    for (size_t k = 0; k <= text.length(); ++k) {
        const bool end = k == text.length();
        if (!end && text[k] != ' ') {
            word += text[k];
            continue;
        }
        const wxString candidate = line.empty() ? word : line + " " + word;
        if (!line.empty() && dc.GetTextExtent(candidate).x > band.Width()) {
            flush();
            line = word;
        } else {
            line = candidate;
        }
        word.clear();
    }
    if (!line.empty()) flush();
}
