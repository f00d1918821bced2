// What the main window's address commands decide, apart from any window: which text of the web
// browser's address box opens what, when Go does nothing because it just sent that address, and
// what Paste puts into the box. The frame (MainFrameBrowser.cpp) reads the box, asks here and
// carries out the answer. No display needed.
#pragma once

#include "CString.h"

namespace mq::shell {

// The text the status bar shows for an address the box does not open.
inline constexpr unsigned IDS_ONLY_HTTP_OPENED = 62130;  // "Only http and https addresses can be opened."
// The same for the archived page view's box, which also opens the archive's own files.
inline constexpr unsigned IDS_ONLY_ARCHIVE_OR_HTTP_OPENED = 62135;

// What an address typed or chosen opens.
struct CAddressTarget {
    enum class EKind {
        Refused,  // nothing opens
        Blank,    // the empty page
        Web,      // `url` in the browser view
    };
    EKind kind = EKind::Refused;
    CString url;
};
// The text trimmed; "about:blank" (any letter case) opens the empty page; otherwise the address
// with http added when it has no scheme, accepted only for http and https with a host.
CAddressTarget ResolveAddress(const CString& text);

// The clipboard's text as an address: trimmed, line breaks dropped.
CString CleanPastedAddress(const CString& clipboard);

// Go on the web browser's address box.
class CGoPresenter {
public:
    enum class EAction {
        Nothing,   // empty box, the address just sent, or no browser
        Navigate,  // open `url` (through the loading page)
        Blank,     // show the empty page
        Refuse,    // nothing opens; the box keeps its text, the status bar says why
    };
    struct CResult {
        EAction action = EAction::Nothing;
        CString url;
    };

    // The box's text; whether the web-browsing plug-in is loaded and the browser view exists.
    CResult Go(const CString& boxText, bool webPluginLoaded, bool browserViewExists);
    // The browser view committed a page; `fromGo`: a navigation Go started (or its redirect).
    // A page reached otherwise (a link, Back, Forward, Reload) makes Go open its address again.
    void OnPageCommitted(bool fromGo);
    const CString& GetLastAddress() const { return m_strLastAddress; }

private:
    CString m_strLastAddress;  // as opened: the normalised address, or "about:blank"
};

}  // namespace mq::shell
