// The program's extended message box: a modal dialog built at run time from a style word and a
// parameter block (MessageBoxParams.h), with the check box "Don't ask me again", Yes to All and
// No to All, custom buttons, a Report button, a countdown that presses the default button, a
// time during which the buttons stay disabled, colours, the narrow and Vista looks, and Ctrl+C
// to copy the whole box as text. Its decisions are in MessageBoxLogic.h; this file builds the
// controls from them and runs the box. GUI thread only.
#pragma once

#include "Handles.h"
#include "MessageBoxLogic.h"
#include "MessageBoxParams.h"

#include <memory>
#include <vector>

class wxDialog;
class wxKeyEvent;

// Shows a box and returns its result: the pressed button's id, plus the check-box option's bit
// when the box was ticked, plus 0x80000000 when the countdown pressed the default button; -1
// when the box could not be created or the program ended it. A stale owner means no owner; no
// owner, or one that is not on the screen, means the active top-level window (for a hidden owner
// else the nearest shown window above it). The box opens centred over its owner as the screen
// shows it, or over the screen without one.
int ShowMessageBoxEx(HWND owner, const CMessageText& text, const CMessageText& caption, UINT style,
                     const CMessageBoxParams* params);
// The Vista look is always available.
inline bool IsVistaOrLater() { return true; }

// One control of the box.
class CXDialogItem {
public:
    enum Class { kButton = 0x80, kStatic = 0x82 };
    CXDialogItem(int itemClass, int id, const mq::msgbox::CPixelRect& rect, const CString& text, UINT style)
        : m_nClass(itemClass), m_nId(id), m_Rect(rect), m_strText(text), m_dwStyle(style) {}
    virtual ~CXDialogItem() = default;

    int m_nClass;
    int m_nId;
    mq::msgbox::CPixelRect m_Rect;  // client pixels
    CString m_strText;
    UINT m_dwStyle;
};

class CXDialogTemplate {
public:
    // Control ids.
    static constexpr int kIconId = 1000;
    static constexpr int kMessageId = 1001;
    static constexpr UINT kButtonStyle = 0x50010000;
    static constexpr UINT kDefButtonStyle = 0x50010001;
    static constexpr UINT kStaticStyle = 0x50000000;
    static constexpr UINT kCheckBoxStyle = 0x50010003;
    static constexpr int kMaxItems = 20;

    CXDialogTemplate(HWND owner, const CMessageText& text, const CMessageText& caption, UINT style,
                     const CMessageBoxParams* params);
    virtual ~CXDialogTemplate();
    CXDialogTemplate(const CXDialogTemplate&) = delete;
    CXDialogTemplate& operator=(const CXDialogTemplate&) = delete;

    // Shows the box modally and returns its result.
    int Run();

    void AddItem(int itemClass, int id, const mq::msgbox::CPixelRect& rect, const CString& text, UINT style);
    void AddButton(const CString& text, int id, const mq::msgbox::CPixelRect& rect);
    void AddCheckBox(const CString& text, const mq::msgbox::CPixelRect& rect);

    // Ctrl+C: copies the box as text; true when the key was taken.
    bool OnCopyKey(const wxKeyEvent& event);
    static bool CopyToClipboard(const CString& text);

    const std::vector<std::unique_ptr<CXDialogItem>>& Items() const { return m_Items; }
    const mq::msgbox::CBoxLayout& Layout() const { return m_Layout; }
    const CString& Caption() const { return m_strCaption; }
    const CString& Message() const { return m_strMessage; }

    // The period of the countdown and disabled timers (1000 ms); tests shorten it, or set 0 to
    // tick them one at a time with StepTimers.
    static void SetTimerPeriod(int milliseconds);
    static int TimerPeriod();
    static void StepTimers();
    // The box open now (the innermost), or null.
    static wxDialog* OpenBox();
    // The program is ending: every open box ends with -1.
    static void EndAllBoxes();
    // The innermost modal dialog open now (a box or any other), or null.
    static wxDialog* InnermostModal();
    // A stop of the program while modal windows are open: closes any open pop-up menu, or else
    // ends the innermost modal dialog, a box with -1 and any other dialog with Cancel. False
    // when neither is open.
    static bool EndInnermostModalForStop();

private:
    friend class CXMessageDialog;

    HWND m_hOwner;
    UINT m_nStyle;
    CMessageBoxParams m_Params;
    CString m_strMessage;
    CString m_strCaption;
    std::array<CString, kMessageBoxEntries> m_Entries;
    mq::msgbox::CBoxSpec m_Spec;
    mq::msgbox::CBoxLayout m_Layout;
    int m_nTimeout = 0;
    int m_nDisabled = 0;
    int m_nIconId = 0;            // image-table id of the icon; 0: by name or none
    CString m_strWrappedMessage;  // the message as the layout broke it into lines
    int m_nLineHeight = 0;        // of the message font
    std::vector<std::unique_ptr<CXDialogItem>> m_Items;
};
