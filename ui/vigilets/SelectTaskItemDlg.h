// The task item picker: the kinds of task item the loaded modules and the host offer, in a
// column tree; "Add task" or a double click on a task type ends it with that type.
#pragma once

#include "MFCColumnTreeCtrlEx.h"
#include "MFCDialogEx.h"
#include "PluginBase.h"

#include <wx/imaglist.h>

class CSelectTaskItemDlg : public CMFCDialogEx {
public:
    enum { IDC_LABEL = 1068, IDC_TREE = 1070 };
    explicit CSelectTaskItemDlg(const CModuleMap& modules) : m_Modules(modules) {}

    // The dialog's layout file, the folder of the tree's layout file and whether the item goes
    // inside a group.
    void Init(const CString& layoutFile, const CString& dataFolder, bool inGroup);
    bool Create(wxWindow* parent);
    // The chosen task type after OK; -1 before.
    int GetSelectedType() const { return m_nSelectedType; }
    // Takes the selected node's type; true when it is a task type.
    bool AcceptSelection();
    CMFCColumnTreeCtrlEx* GetTree() const { return m_pTree; }

    bool OnInitDialog() override;
    void InitLayout(wxWindow* sizeGrip) override;
    bool Destroy() override;

private:
    const CModuleMap& m_Modules;
    CString m_strDataFolder;
    bool m_bInGroup = false;
    int m_nSelectedType = -1;
    CColumnTreeDialog* m_pPanel = nullptr;
    CMFCColumnTreeCtrlEx* m_pTree = nullptr;
    wxImageList m_Images{16, 16, true, 1};
    bool m_bSaved = false;
};
