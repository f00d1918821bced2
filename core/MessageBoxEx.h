// The one place through which the program asks and tells the user something: a message from
// the string table by its id, in the extended message box, with the product title as caption.
// It remembers, for the messages listed in "messages.xml", that the user ticked the box's check
// box: such a message is not shown again, and asking it returns the button the user pressed
// then. No window toolkit here: boxes are shown through the window services (WindowServices.h).
// GUI thread only.
#pragma once

#include "CString.h"
#include "CommonFunctions.h"
#include "Handles.h"
#include "MessageBoxParams.h"

#include <map>

class CMessageBoxEx : public CCommonFunctions {
public:
    // One message of "messages.xml".
    struct CMessageRecord {
        int m_nId = 0;
        bool m_bShow = true;   // false: switched off
        int m_nResultId = 0;   // the answer while it is switched off
        CString m_strVersion;  // the `ver` of the item it was read from
    };

    CMessageBoxEx() = default;
    virtual ~CMessageBoxEx() = default;

    // Loads the caption, keeps the default style bits, block and path, then reads the file.
    bool Init(UINT captionId, UINT defaultStyleBits, const CMessageBoxParams* defaultParams, const CString& path);
    // Shows message `id`. With option bits (the check-box bits) a switched-off message answers
    // its remembered result without a box; a ticked check box switches a listed message off and
    // remembers the pressed button. Returns the pressed button's id, or -1 when the box ended
    // without an answer.
    int Show(UINT id, UINT options, UINT style, UINT styleBits = 0, const CMessageBoxParams* params = nullptr,
             HWND parent = 0);
    int ShowMessage(UINT id, UINT options, UINT style, HWND parent = 0) {
        return Show(id, options, style, 0, nullptr, parent);
    }
    // Message `id` with `detail` (which file, and why) in a paragraph under its text; switched off
    // and answered as the message itself.
    int ShowWithDetail(UINT id, const CString& detail, UINT options, UINT style, HWND parent = 0);
    // The text of such a box.
    static CString TextWithDetail(UINT id, const CString& detail);
    // Shows a text of the caller's making (a message with its reason added) as every other box
    // looks; never switched off.
    int ShowText(const CString& text, UINT style, HWND parent = 0);
    // Yes/No with "&Yes" (defaultButton 1) or "&No" (2) as the default button.
    int AskYesNo(UINT id, UINT options, UINT style, int defaultButton, HWND parent = 0);

    // Reads the file. True when it was read and held at least one item; otherwise the
    // installation's list stands in for it, every message shown.
    bool LoadSettings(const CString& path);
    // Writes the file when a message was switched off since it was read; true when nothing
    // needed writing or the file was replaced.
    bool SaveSettings();

    bool IsShown(int id) const;
    // For a listed message only: switches it off (or on again).
    void SetDontShow(int id, bool dontShow);
    int GetSavedResult(int id) const;

    const CString& GetCaption() const { return m_strCaption; }
    const std::map<int, CMessageRecord>& GetRecords() const { return m_Messages; }
    bool IsModified() const { return m_bModified; }

private:
    int ShowAs(UINT id, const CString& text, UINT options, UINT style, UINT styleBits, const CMessageBoxParams* params,
               HWND parent);
    void UseInstalledList();

    CString m_strCaption;
    UINT m_nCaptionId = 0;
    UINT m_nDefaultStyleBits = 0;
    CMessageBoxParams m_DefaultParams;
    CString m_strPath;
    std::map<int, CMessageRecord> m_Messages;
    bool m_bModified = false;
};
