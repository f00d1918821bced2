// The page-part editor: a property grid with the item's name, its monitoring type, its number
// and its two colours, each colour with a "More..." button that opens the colour dialog.
#include "CommonFunctions.h"
#include "ImageTable.h"
#include "ResStrings.h"
#include "TaskBase.h"
#include "TaskConstructorDlg.h"
#include "VigiletStrings.h"
#include "WxText.h"

#include <wx/button.h>

using mq::ui::FromWx;
using mq::ui::ToWx;

namespace mq::vigilets {

// Hands the chooser to CColorMoreProp, which the background and border properties of the grid use
// in place of the colour dialog.
void CWebTaskPartsEditor::SetColourChooserForTesting(ColourChooser chooser) {
    CColorMoreProp::SetChooserForTesting(std::move(chooser));
}

// The item is stored by value, so the grid edits `m_Item` and not the caller's copy; this must run
// before OnInitDialog, which fills the grid from `m_Item` and `m_bNew`.
void CWebTaskPartsEditor::SetSettingsFile(const CString& layoutFile, const CMonitoringItem& item, bool isNew,
                                          bool showBalloonTips) {
    SetLayoutFile(layoutFile);
    m_Item = item;
    m_bNew = isNew;
    (void)showBalloonTips;  // the editor queues no tip of its own
}

// Example: a 600x400 client area gives a grid at (8,8) of 584x340, OK at (320,358) and Cancel at
// (490,358). If the base Create fails, no controls are made; OnInitDialog fills the grid later.
bool CWebTaskPartsEditor::Create(wxWindow* parent) {
    RegisterConstructorResources();
    if (!CMFCDialogEx::Create(parent, wxID_ANY, ToWx(ConstructorString(40103)),
                              wxSize(kPagePartsWidth, kPagePartsHeight)))
        return false;
    const wxSize client = GetClientSize();
    m_pGrid = new CMFCPropertyGridCtrlEx;
    m_pGrid->Create(this, IDC_GRID, wxPoint(8, 8), wxSize(client.x - 16, client.y - 60),
                    wxPG_SPLITTER_AUTO_CENTER | wxPG_BOLD_MODIFIED);
    // A dialog has no status bar for the descriptions: they show as tooltips.
    m_pGrid->SetExtraStyle(m_pGrid->GetExtraStyle() | wxPG_EX_HELP_AS_TOOLTIPS);
    auto* ok = new wxButton(this, wxID_OK, ToWx(ConstructorString(40104)), wxPoint(client.x - 280, client.y - 42),
                            wxSize(160, 30));
    new wxButton(this, wxID_CANCEL, ToWx(VigiletString(IDS_CANCEL)), wxPoint(client.x - 110, client.y - 42),
                 wxSize(100, 30));
    ok->SetDefault();
    // Only OK is bound; Cancel closes the dialog through the standard wxID_CANCEL handling.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
    return true;
}

void CWebTaskPartsEditor::InitLayout(wxWindow* sizeGrip) {
    CMFCDialogEx::InitLayout(sizeGrip);
    using namespace mq::ui;
    m_layout.Init(this);
    // The grid stretches with all four sides, and the buttons stay at the bottom right.
    m_layout.AddControl(IDC_GRID, ANCHOR_TOP | ANCHOR_LEFT | ANCHOR_RIGHT | ANCHOR_BOTTOM);
    m_layout.AddControl(wxID_OK, ANCHOR_RIGHT | ANCHOR_BOTTOM);
    m_layout.AddControl(wxID_CANCEL, ANCHOR_RIGHT | ANCHOR_BOTTOM);
}

bool CWebTaskPartsEditor::OnInitDialog() {
    CMFCDialogEx::OnInitDialog();
    SetIcon(mq::ui::GetImage(128, 0, wxSize(32, 32)).GetIcon(wxSize(32, 32)));
    if (!m_pGrid) return true;
    // The id set here is the one OnOK switches on to copy the value back; the help text shows as a
    // tooltip.
    auto add = [this](wxPGProperty* group, wxPGProperty* property, int data, unsigned description) {
        SetPropertyId(property, data);
        property->SetHelpString(ToWx(ConstructorString(description)));
        m_pGrid->AppendIn(group, property);
        return property;
    };
    wxPGProperty* item = m_pGrid->Append(new wxPropertyCategory(ToWx(ConstructorString(9)), "group0"));
    SetPropertyId(item, 0);
    add(item, new wxStringProperty(ToWx(ConstructorString(16)), "name", ToWx(m_Item.m_strName)), kDataName, 26);
    // Only "By Unique Id" is offered; a loaded type text of another kind is shown and kept.
    wxPGChoices types;
    types.Add(ToWx(CTaskBase::MonitoringTypeToText(MT_BY_UNIQUE_ID)));
    // The stored type text wins over the text of the numeric type.
    const CString typeText =
        m_Item.m_strType.IsEmpty() ? CTaskBase::MonitoringTypeToText(m_Item.m_nType) : m_Item.m_strType;
    wxPGProperty* type = add(item, new wxEnumProperty(ToWx(ConstructorString(14)), "type", types, 0), kDataType, 24);
    // Example: a stored "by unique id" in any case keeps one choice at index 0; another non-empty
    // text becomes a second choice and is selected, so OnOK saves it and converts it back with
    // MonitoringTypeFromText.
    if (typeText.CompareNoCase(CTaskBase::MonitoringTypeToText(MT_BY_UNIQUE_ID)) != 0 && !typeText.IsEmpty()) {
        types.Add(ToWx(typeText));
        type->SetChoices(types);
        type->SetChoiceSelection(1);
    }
    wxPGProperty* id =
        add(item,
            new wxStringProperty(ToWx(ConstructorString(15)), "id", ToWx(CMonitoringItem::FormatNumber(m_Item.m_nId))),
            kDataId, 25);
    // Shown disabled, and OnOK has no case for kDataId, so the number never changes here.
    id->Enable(false);

    wxPGProperty* look = m_pGrid->Append(new wxPropertyCategory(ToWx(ConstructorString(10)), "group1"));
    SetPropertyId(look, 1);
    add(look, new CColorMoreProp(ToWx(ConstructorString(13)), "background", m_Item.m_clrBackground), kDataBackground,
        22);
    add(look, new CColorMoreProp(ToWx(ConstructorString(29)), "border", m_Item.m_clrBorder), kDataBorder, 30);
    // With wxPG_DONT_RECURSE, only the colour property itself is set read-only. The colour can
    // then change only through its "More..." button, not by typing.
    for (const char* name : {"background", "border"})
        m_pGrid->SetPropertyReadOnly(m_pGrid->GetPropertyByName(name), true, wxPG_DONT_RECURSE);

    if (!m_bNew) {
        // An existing item gets a different title and OK label from a new one.
        SetTitle(ToWx(ConstructorString(35)));
        FindWindow(wxID_OK)->SetLabel(ToWx(ConstructorString(36)));
    }
    return true;
}

void CWebTaskPartsEditor::OnOK() {
    // Commits text still being typed, or the last edit would be lost.
    if (m_pGrid) m_pGrid->CommitChangesFromEditor();
    // Walks every property and skips categories. Without a grid, `m_Item` stays unchanged and the
    // dialog still ends with OK.
    for (wxPropertyGridIterator it = m_pGrid ? m_pGrid->GetIterator(wxPG_ITERATE_ALL) : wxPropertyGridIterator();
         m_pGrid && !it.AtEnd(); ++it) {
        wxPGProperty* p = *it;
        if (p->IsCategory()) continue;
        switch (GetPropertyId(p)) {
            case kDataName: m_Item.m_strName = FromWx(p->GetValueAsString()); break;
            case kDataType:
                m_Item.m_strType = FromWx(p->GetValueAsString());
                m_Item.m_nType = CTaskBase::MonitoringTypeFromText(m_Item.m_strType);
                break;
            // The cast holds because OnInitDialog gives these two ids only to CColorMoreProp
            // properties.
            case kDataBackground: m_Item.m_clrBackground = static_cast<CColorMoreProp*>(p)->GetColour(); break;
            case kDataBorder: m_Item.m_clrBorder = static_cast<CColorMoreProp*>(p)->GetColour(); break;
            default: break;
        }
    }
    EndModal(wxID_OK);
}

}  // namespace mq::vigilets
