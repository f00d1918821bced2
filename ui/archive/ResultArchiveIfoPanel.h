// The information pane: a dockable pane whose whole client area is one HTML control showing an
// information template (458 a stored result, 461 a vigilet, 462 a web address, 459 nothing),
// its eight values put in as plain text once the template has loaded. GUI thread only.
#pragma once

#include "ArchiveViews.h"
#include "Bars.h"
#include "HtmlCtrlExView.h"

class CResultArchiveIfoPanel : public CDockablePaneEx, public mq::archive::IArchiveInfoPane {
public:
    // The pane, then its HTML control over the client area (a control that cannot be made
    // leaves the pane empty; the pane is made all the same).
    bool CreateWithIcon(const CString& caption, wxWindow* parent, const wxSize& defaultSize, bool hasGripper, int id,
                        int iconId, long style = wxTAB_TRAVERSAL);

    // Records the values of `record` (all empty without one) and loads the template; without a
    // record, "No information" whatever the id.
    void ShowInfoTemplate(int templateId, const mq::archive::CArchiveInfoRecord* record) override;

    mq::ui::CHtmlCtrlEx* GetHtmlCtrl() const { return m_pHtml; }
    // Makes the control's engine view now rather than when the pane is first on screen.
    void MakeEngineNow() {
        if (m_pHtml) m_pHtml->MakeEngineNow();
    }

private:
    mq::ui::CHtmlCtrlEx* m_pHtml = nullptr;
};
