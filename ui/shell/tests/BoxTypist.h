// Answers a message box from the keyboard, as a user does once the box is on screen, and keeps
// the message it showed.
#pragma once

#include "GuiTestKit.h"
#include "XDialogTemplate.h"

#include <wx/dialog.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <vector>

// Once a box is on screen and has the keyboard (as a desktop gives a new box), types `keys` on
// it, one per tick.
class CBoxTypist {
public:
    // `screenshot`: the name of a screenshot taken of the box before the first key (GuiTestKit.h).
    explicit CBoxTypist(std::vector<int> keys, int modifiers = wxMOD_NONE, const char* screenshot = nullptr)
        : m_Keys(std::move(keys)), m_nModifiers(modifiers), m_pScreenshot(screenshot) {
        m_Timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Tick(); });
        m_Timer.Start(50);
    }
    bool Done() const { return m_nNext == m_Keys.size(); }
    // The message the box showed.
    const wxString& Message() const { return m_strMessage; }

private:
    // The modifiers go with the first key only (Shift+Tab), none with the others.
    void Tick() {
        wxDialog* box = CXDialogTemplate::OpenBox();
        if (Done() || !box || !box->IsModal() || !box->IsShownOnScreen()) return;
        if (!m_bRaised) {
            box->Raise();
            m_bRaised = true;
            return;
        }
        if (m_nNext == 0 && wxWindow::FindFocus() != box->GetDefaultItem()) {
            // With no window manager nothing but the program gives a window the keyboard, and a
            // window asked for it before the X server shows it is refused without a word: the box
            // is raised again every half second until it has it.
            if (++m_nWaited % 10 == 0) box->Raise();
            return;
        }
        if (wxWindow* text = box->FindWindow(CXDialogTemplate::kMessageId)) m_strMessage = text->GetLabel();
        if (m_nNext == 0 && m_pScreenshot) mq::test::Screenshot(m_pScreenshot);
        wxUIActionSimulator keys;
        keys.Char(m_Keys[m_nNext], m_nNext == 0 ? m_nModifiers : wxMOD_NONE);
        ++m_nNext;
    }

    std::vector<int> m_Keys;
    int m_nModifiers;
    const char* m_pScreenshot;
    size_t m_nNext = 0;
    bool m_bRaised = false;
    unsigned m_nWaited = 0;
    wxString m_strMessage;
    wxTimer m_Timer;
};
