// The main window's look (540-549), the caption bar's toggle (221), the maker's web links, the
// update check of timer 8 and the previous run's crash report of timer 0.
#include "MainFrame.h"

#include "AppGlobal.h"
#include "Bars.h"
#include "CommonFunctions.h"
#include "CrashReport.h"
#include "ExceptionDlg.h"
#include "Registry.h"
#include "ResStrings.h"

#include <wx/ribbon/art.h>
#include <wx/ribbon/bar.h>
#include <wx/settings.h>
#include <wx/utils.h>

using namespace mq::shell;

namespace {

const ResStringEntry kStrings[] = {
    {394,
     u"The new version of the program is accessible.\nYou can get the additional information about it: click "
     u"the \"Yes\" button."},
};
const mq::CResStringRegistrar kRegistrar(kStrings);

// How long closing waits for the update check; past it the check finishes alone.
constexpr std::chrono::seconds kUpdateCheckStopBound{5};

wxColour Colour(uint32_t rgb) { return wxColour((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// Halfway between the two colours.
wxColour Between(const wxColour& a, const wxColour& b) {
    return wxColour((a.Red() + b.Red()) / 2, (a.Green() + b.Green()) / 2, (a.Blue() + b.Blue()) / 2);
}

wxRibbonArtProvider* MakeArt(const CLookDef& look) {
    // Either look marks the tab and the button that the keyboard is on.
    wxRibbonArtProvider* art = NewRibbonArt(look.art == CLookDef::Art::Aui);
    if (!look.desktopColours) {
        art->SetColourScheme(Colour(look.primary), Colour(look.secondary), Colour(look.tertiary));
    } else if (look.art == CLookDef::Art::Msw) {
        art->SetColourScheme(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE),
                             wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT),
                             wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT));
    }
    // A button that cannot be pressed is greyed as a whole: the toolkit's schemes grey its
    // picture but draw its label in the enabled colour.
    art->SetColour(wxRIBBON_ART_BUTTON_BAR_LABEL_DISABLED_COLOUR,
                   Between(art->GetColour(wxRIBBON_ART_BUTTON_BAR_LABEL_COLOUR),
                           art->GetColour(wxRIBBON_ART_PAGE_BACKGROUND_COLOUR)));
    return art;
}

}  // namespace

void CMainFrame::RegisterLookAndLinkCommands() {
    m_WebLinks = CWebLinkAddresses::Program();
    for (int id = static_cast<int>(kFirstLook); id <= static_cast<int>(kLastLook); ++id) {
        SetCommandHandler(id, [this](int command) { OnApplicationLook(static_cast<unsigned>(command)); });
        SetUpdateHandler(id, [this, id](wxUpdateUIEvent& event) {
            event.Enable(true);
            event.Check(static_cast<unsigned>(id) == m_nApplicationLook);
        });
    }
    SetCommandHandler(kCaptionBarId, [this](int) { OnViewCaptionBar(); });
    SetUpdateHandler(kCaptionBarId, [this](wxUpdateUIEvent& event) {
        event.Enable(ShowsCaptionBar(m_WebLinks));
        event.Check(IsCaptionBarVisible());
    });
    for (int id : LinkCommands()) {
        // A page the desktop cannot open is not reported.
        SetCommandHandler(id, [this](int command) { OpenLink(command, m_WebLinks); });
        SetUpdateHandler(id,
                         [this, id](wxUpdateUIEvent& event) { event.Enable(IsLinkCommandEnabled(id, m_WebLinks)); });
    }
}

// ---- look

void CMainFrame::ApplyStoredLook() {
    m_nApplicationLook = mq::registry::ReadDword(mq::registry::Root::CurrentUser, kProgramKey, u"ApplicationLook")
                             .value_or(kDefaultLook);
    ApplyLook();
}

void CMainFrame::ApplyLook() {
    if (!m_pRibbon) return;
    m_pRibbon->SetArtProvider(MakeArt(LookFor(m_nApplicationLook)));
    m_pRibbon->Realize();
    Refresh(true);
    Update();
}

void CMainFrame::OnApplicationLook(unsigned id) {
    wxBusyCursor wait;
    m_nApplicationLook = id;
    ApplyLook();
    mq::registry::WriteDword(mq::registry::Root::CurrentUser, kProgramKey, u"ApplicationLook", id);
}

// ---- caption bar

bool CMainFrame::IsCaptionBarVisible() {
    return m_pCaptionBar && m_Aui.GetPane(m_pCaptionBar).IsOk() && m_Aui.GetPane(m_pCaptionBar).IsShown();
}

void CMainFrame::OnViewCaptionBar() {
    if (!m_pCaptionBar) return;
    wxAuiPaneInfo& pane = m_Aui.GetPane(m_pCaptionBar);
    if (!pane.IsOk()) return;
    // Without a blog the bar would ask the user to subscribe to nothing: it stays hidden.
    pane.Show(!pane.IsShown() && ShowsCaptionBar(m_WebLinks));
    m_Aui.Update();
}

void CMainFrame::SetWebLinks(const CWebLinkAddresses& links) {
    m_WebLinks = links;
    if (!m_pCaptionBar) return;
    wxAuiPaneInfo& pane = m_Aui.GetPane(m_pCaptionBar);
    if (!pane.IsOk() || pane.IsShown() == ShowsCaptionBar(m_WebLinks)) return;
    pane.Show(ShowsCaptionBar(m_WebLinks));
    m_Aui.Update();
}

// ---- update check

void CMainFrame::SetUpdateCheckSource(const CString& descriptionAddress, const std::string& caFile) {
    m_strUpdateDescription = descriptionAddress;
    m_strUpdateCaFile = caFile;
}

bool CMainFrame::HasUpdateCheck() const { return m_strUpdateDescription || RunsUpdateCheck(m_WebLinks); }

void CMainFrame::StartUpdateCheck() {
    CUpdateCheckOptions options;
    // Without a program description to read, no check runs.
    if (!HasUpdateCheck()) return;
    options.descriptionAddress = m_strUpdateDescription ? *m_strUpdateDescription : m_WebLinks.programDescription;
    options.caFile = m_strUpdateCaFile;
    if (m_App.GetBool(u"ProxyEnable")) {
        options.useProxy = true;
        options.proxyLogin = m_App.GetProtectedString(u"ProxyLogin");
        options.proxyPassword = m_App.GetProtectedString(u"ProxyPassword");
    }
    // The question is asked on the GUI thread; the frame drops what is still queued when it goes.
    m_UpdateCheck.Start(
        options, [this](std::function<void()> ask) { CallAfter(std::move(ask)); }, [this] { AskAboutNewVersion(); });
}

void CMainFrame::AskAboutNewVersion() {
    if (m_bExiting) return;
    m_Balloon.HideTip(false);
    if (Windows().Message(394, 0, MB_YESNO | MB_ICONEXCLAMATION, 1) != IDYES) return;
    const CString page = UpdatesPageQuery(m_WebLinks.updates);
    if (!page.IsEmpty()) CCommonFunctions::ShellExecuteFile(page);
}

void CMainFrame::EndUpdateCheck() {
    if (!m_UpdateCheck.IsRunning()) {
        m_UpdateCheck.Stop(std::chrono::milliseconds(0));
        return;
    }
    wxBusyCursor wait;
    m_UpdateCheck.Stop(kUpdateCheckStopBound);
}

// ---- the previous run's crash report

void CMainFrame::OfferCrashReport() {
    // The plug-ins are loaded by now: the crash handler's module table takes them in.
    RefreshCrashModuleTable();
    // A window that a stop signal is closing opens nothing; the report waits for the next start.
    if (m_bExiting) return;
    CExceptionDlg dialog(nullptr, CExceptionReport::PathsIn(m_App.m_strDataFolder));
    if (!dialog.ReportFilesExist()) return;
    dialog.SetPreviousRunMode(true);
    dialog.ShowModal();
}
