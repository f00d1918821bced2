#include "ResultArchiveIfoPanel.h"

#include "PageScript.h"

#include <wx/sizer.h>

bool CResultArchiveIfoPanel::CreateWithIcon(const CString& caption, wxWindow* parent, const wxSize& defaultSize,
                                            bool hasGripper, int id, int iconId, long style) {
    if (!CDockablePaneEx::CreateWithIcon(caption, parent, defaultSize, hasGripper, id, iconId, style)) return false;
    auto* html = new mq::ui::CHtmlCtrlEx;
    // Its engine view comes when the pane is first on screen: not at all in a window started
    // hidden, or with the pane closed.
    html->MakeEngineWhenShown();
    // The pane only shows information: a page it loads never takes the keyboard from the list or
    // the tree the user works in; a click into it does.
    html->SetFocusOnLoad(false);
    if (!html->Create(this)) {
        html->Destroy();
        return true;
    }
    m_pHtml = html;
    // The page needs a few lines of room: the pane is never squeezed into a sliver.
    SetMinSize(FromDIP(wxSize(120, 120)));
    // The control covers the client area and follows its size.
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_pHtml, 1, wxEXPAND);
    SetSizer(sizer);
    return true;
}

void CResultArchiveIfoPanel::ShowInfoTemplate(int templateId, const mq::archive::CArchiveInfoRecord* record) {
    if (!m_pHtml) return;
    mq::ui::CInfoRecord info;
    if (record) {
        const mq::archive::CArchiveInfoRecord& r = *record;
        info = {r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7]};
    }
    mq::ui::ShowInfoTemplate(*m_pHtml, templateId, record ? &info : nullptr);
}
