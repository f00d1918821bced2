// The style word and the parameter block of the program's extended message box. No window
// toolkit here: the message memory (MessageBoxEx.h) fills these, and the window layer shows the
// box (ui/controls/XDialogTemplate.h).
#pragma once

#include "CString.h"
#include "Types.h"

#include <array>

// Style word: the button set in the low four bits, then the icon, the default button and the
// modality, as the standard message box has them, and the program's own extensions on top.
inline constexpr UINT MB_OK = 0x0;
inline constexpr UINT MB_OKCANCEL = 0x1;
inline constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
inline constexpr UINT MB_YESNOCANCEL = 0x3;
inline constexpr UINT MB_YESNO = 0x4;
inline constexpr UINT MB_RETRYCANCEL = 0x5;
inline constexpr UINT MB_CANCELTRYCONTINUE = 0x6;
inline constexpr UINT MB_CONTINUEABORT = 0x7;
inline constexpr UINT MB_SKIPSKIPALLCANCEL = 0x8;
inline constexpr UINT MB_IGNOREIGNOREALLCANCEL = 0x9;
inline constexpr UINT MB_TYPEMASK = 0xF;
inline constexpr UINT MB_ICONHAND = 0x10;
inline constexpr UINT MB_ICONSTOP = MB_ICONHAND;
inline constexpr UINT MB_ICONERROR = MB_ICONHAND;
inline constexpr UINT MB_ICONQUESTION = 0x20;
inline constexpr UINT MB_ICONEXCLAMATION = 0x30;
inline constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr UINT MB_ICONASTERISK = 0x40;
inline constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr UINT MB_ICONMASK = 0xF0;
inline constexpr UINT MB_DEFBUTTON1 = 0x000;
inline constexpr UINT MB_DEFBUTTON2 = 0x100;
inline constexpr UINT MB_DEFBUTTON3 = 0x200;
inline constexpr UINT MB_DEFBUTTON4 = 0x300;
inline constexpr UINT MB_DEFBUTTON5 = 0x400;
inline constexpr UINT MB_DEFBUTTON6 = 0x500;
inline constexpr UINT MB_DEFMASK = 0xF00;
inline constexpr UINT MB_SYSTEMMODAL = 0x1000;
inline constexpr UINT MB_HELP = 0x4000;
inline constexpr UINT MB_SETFOREGROUND = 0x10000;
inline constexpr UINT MB_TOPMOST = 0x40000;
inline constexpr UINT MB_DONOTASKAGAIN = 0x01000000;
inline constexpr UINT MB_DONOTTELLAGAIN = 0x02000000;
inline constexpr UINT MB_DONOTSHOWAGAIN = 0x04000000;
inline constexpr UINT MB_CHECKBOXMASK = 0x07000000;
inline constexpr UINT MB_YESTOALL = 0x08000000;
inline constexpr UINT MB_NOTOALL = 0x10000000;
inline constexpr UINT MB_NORESOURCE = 0x20000000;
inline constexpr UINT MB_NOSOUND = 0x40000000;
// In a result: the countdown pressed the default button.
inline constexpr UINT MB_TIMEOUT = 0x80000000;

// Button ids, as results.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
inline constexpr int IDTRYAGAIN = 10;
inline constexpr int IDCONTINUE = 11;
inline constexpr int IDSKIP = 14;
inline constexpr int IDSKIPALL = 15;
inline constexpr int IDIGNOREALL = 16;
inline constexpr int IDYESTOALL = 19;
inline constexpr int IDNOTOALL = 20;
inline constexpr int IDCUSTOM1 = 23;
inline constexpr int IDCUSTOM2 = 24;
inline constexpr int IDCUSTOM3 = 25;
inline constexpr int IDCUSTOM4 = 26;
inline constexpr int IDHELPBUTTON = 300;
inline constexpr int IDREPORT = 301;
inline constexpr int IDCHECKBOX = 5555;

// Options of CMessageBoxParams::dwOptions.
inline constexpr UINT MBO_RIGHTJUSTIFY = 1;
inline constexpr UINT MBO_VISTALOOK = 2;
inline constexpr UINT MBO_NARROW = 4;

// The number of button and check-box texts of a box.
inline constexpr int kMessageBoxEntries = 19;
inline constexpr COLORREF kDefaultColor = 0xFFFFFFFF;

using ReportCallback = void (*)(const CString& messageText, UINT userData);

// The parameter block of one box; copied by the box. Texts longer than their Windows buffers
// are cut when the box reads them (259 characters; entries 99).
struct CMessageBoxParams {
    UINT nHelpId = 0;
    int nTimeoutSeconds = 0;   // 0: no countdown; 1000 and more count from 10
    int nDisabledSeconds = 0;  // 0: none; 1000 and more are 10
    int x = 0, y = 0;          // screen position; both 0 centre the box
    UINT dwOptions = 0;        // MBO_*
    // One string table serves the whole process, so the module handles only keep their place:
    // string ids and icon ids are looked up in the program's tables.
    void* hStringsModule = nullptr;
    void* hIconModule = nullptr;
    UINT nIconId = 0;           // image-table id (low 16 bits); 0: none
    CString strIconName;        // freedesktop icon name; empty: none
    UINT nCustomButtonsId = 0;  // string id of "text\ntext..."; 0: none
    CString strCustomButtons;   // up to four texts separated by "\n"
    UINT nReportCaptionId = 0;
    CString strReportCaption;  // replaces "Re&port"
    UINT dwReportUserData = 0;
    ReportCallback pReportCallback = nullptr;  // null: no Report button
    COLORREF crText = kDefaultColor;
    COLORREF crBackground = kDefaultColor;
    bool bUseCustomTexts = false;
    std::array<CString, kMessageBoxEntries> customTexts;  // empty keeps the built-in text
};

// A text given either as a string-table id or as the text itself; or no text at all (a null
// caption becomes "Error").
class CMessageText {
public:
    CMessageText() = default;
    CMessageText(std::nullptr_t) {}
    CMessageText(unsigned id) : m_Kind(Kind::Id), m_nId(id) {}
    CMessageText(int id) : m_Kind(Kind::Id), m_nId(static_cast<unsigned>(id)) {}
    CMessageText(const char16_t* text) : m_Kind(text ? Kind::Text : Kind::Null), m_strText(text ? text : u"") {}
    CMessageText(const CString& text) : m_Kind(Kind::Text), m_strText(text) {}

    bool IsNull() const { return m_Kind == Kind::Null; }
    bool IsId() const { return m_Kind == Kind::Id; }
    unsigned Id() const { return m_nId; }
    const CString& Text() const { return m_strText; }

private:
    enum class Kind { Null, Id, Text };
    Kind m_Kind = Kind::Null;
    unsigned m_nId = 0;
    CString m_strText;
};
