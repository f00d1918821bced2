#include "AboutDlg.h"

#include "ImageTable.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

CAboutDlg::CAboutDlg(wxWindow* parent) : wxDialog(parent, 100, "About QLMain") {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticBitmap(this, wxID_ANY, mq::ui::GetImage(128, 0, wxSize(32, 32))), 0, wxALL, 12);
    auto* texts = new wxBoxSizer(wxVERTICAL);
    // Kept in m_pVersion so GetVersionText lets a caller change the version text after
    // construction.
    m_pVersion = new wxStaticText(this, wxID_ANY, "QLMain, Version 1.0");
    texts->Add(m_pVersion, 0, wxBOTTOM, 6);
    texts->Add(new wxStaticText(this, wxID_ANY, "Copyright (C) 2024 The My Quorrel developers"));
    row->Add(texts, 1, wxTOP | wxRIGHT | wxBOTTOM, 12);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(row, 1, wxEXPAND);
    auto* ok = new wxButton(this, wxID_OK, "OK");
    ok->SetDefault();
    column->Add(ok, 0, wxALIGN_RIGHT | wxRIGHT | wxBOTTOM, 12);
    SetSizerAndFit(column);
    CentreOnParent();
}
