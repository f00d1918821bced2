// The About box: the program's name and version, a copyright line and OK.
#pragma once

#include <wx/dialog.h>

class wxStaticText;

class CAboutDlg : public wxDialog {
public:
    explicit CAboutDlg(wxWindow* parent);
    wxStaticText* GetVersionText() const { return m_pVersion; }

private:
    wxStaticText* m_pVersion = nullptr;
};
