// The windows the main window's commands open, behind one seam: the vigilet editor, the web
// constructor, the settings sheet and the snapshot archive pane's search, the message boxes and
// the row menu. The program's own (CFrameWindows) runs the real editor and the settings sheet and,
// until their windows exist, stops where the web constructor or the archive search would open.
// Tests put fakes in their place.
#pragma once

#include "EditorHandBack.h"
#include "TaskEditorModel.h"
#include "Types.h"

#include <optional>

class CAppGlobal;
class wxMenu;
class wxPoint;
class wxWindow;

// What the editor is given: its layout file, copies of the list and the visible rows, the
// new-vigilet flag, the file to open (a vigilet or a template) and the template variables.
struct CEditorRequest {
    CString layoutPath;
    CTaskList list;
    std::vector<int> visibleRows;
    bool newVigilet = false;
    CString file;
    CTaskVariableMap variables;
};

class IFrameWindows {
public:
    virtual ~IFrameWindows() = default;
    // Runs the vigilet editor modally: OK or Cancel, with its list, rows and saved path.
    virtual CEditorResult RunEditor(wxWindow* parent, const CEditorRequest& request) = 0;
    // Runs the web constructor on an address: the MonitoringItems text and the address the
    // elements belong to, or nothing.
    virtual std::optional<mq::vigilets::CPageElementsAnswer> RunWebConstructor(wxWindow* parent,
                                                                               const CString& address) = 0;
    // Runs the settings sheet; true when it ended with OK.
    virtual bool RunSettings(wxWindow* parent) = 0;
    // Finds the first snapshot of the vigilet with this Id in the archive pane and shows it;
    // false when it has none there.
    virtual bool ShowVigiletSnapshots(const CString& vigiletId) = 0;
    // A message box by string id (the message memory's rules); the button pressed.
    virtual int Message(UINT id, UINT options, UINT style, int defaultButton) = 0;
    // Shows a popup menu; the command chosen, 0 for none.
    virtual int TrackMenu(wxWindow* owner, wxMenu& menu, const wxPoint& screenPoint) = 0;
    // Tells the user of problems the program found, in a box over `parent` (may be null).
    virtual void ShowProblems(wxWindow* parent, const CString& text) {}
};

class CFrameWindows : public IFrameWindows {
public:
    explicit CFrameWindows(CAppGlobal& app) : m_App(app) {}
    CEditorResult RunEditor(wxWindow* parent, const CEditorRequest& request) override;
    std::optional<mq::vigilets::CPageElementsAnswer> RunWebConstructor(wxWindow* parent,
                                                                       const CString& address) override;
    bool RunSettings(wxWindow* parent) override;
    bool ShowVigiletSnapshots(const CString& vigiletId) override;
    int Message(UINT id, UINT options, UINT style, int defaultButton) override;
    int TrackMenu(wxWindow* owner, wxMenu& menu, const wxPoint& screenPoint) override;
    void ShowProblems(wxWindow* parent, const CString& text) override;

private:
    std::optional<mq::vigilets::CPageElementsAnswer> RunConstructor(wxWindow* parent, const CString& address,
                                                                    const CString& items);
    CAppGlobal& m_App;
};
