/*
 * Shows string-table messages through the window services and remembers, per message id, whether
 * it is still shown and what it answers while switched off. Init stores the caption, default style
 * bits, default block and path, then LoadSettings fills the id map from the file or from the
 * installed list. Every Show variant ends in ShowAs, which reads and updates that map only when
 * option bits are given. SetDontShow marks the map modified, and SaveSettings writes it back
 * grouped by each record's version, so call it after showing to keep what the user switched off.
 */
#include "MessageBoxEx.h"

#include "FileSystem.h"
#include "InstalledMessages.h"
#include "ResStrings.h"
#include "WindowServices.h"
#include "Xml.h"

#include <tinyxml.h>

namespace {

// The product title and the messages that offer the check box.
const ResStringEntry kStrings[] = {
    {401, u"My Quorrel"},
    {139, u"Do you want to remove all items from Web browser history?"},
    {414, u"You want to remove the vigilet?\nAll vigilet items, groups and properties will be removed!"},
    {415,
     u"You want to remove selected vigilet group?\nAll vigilet items and properties of this group will be removed!"},
    {416, u"You want to remove selected vigilet item?"},
    {426,
     u"The Vigilet Editor already contains vigilet items!\nYou want to clear all these items and load new vigilet "
     u"items from a file?"},
    {431,
     u"You want to remove selected vigilet(s) from vigilet list?\nThe vigilet file(s) will be removed from file "
     u"system!"},
    {493, u"You want to remove selected snapshots?\nThe snapshot file(s) will be removed from file system!"},
    {544, u"You want to remove selected element?"},
    {545,
     u"Please note what the all page elements will be removed if you go to the other Web address.\n\nDo you want to "
     u"continue?"},
    {494, u"The snapshot(s) is removed successfully."},
    {495, u"The snapshots(s) isn't removed successfully."},
    {496, u"Filename is invalid.\nPlease type a other filename again."},
    {497, u"The item isn't saved successfully."},
    {424, u"The vigilet is saved successfully."},
    {429, u"The vigilet isn't loaded successfully."},
    {572,
     u"You have the some vigilets created in previous version of the application. These vigilets has been converted "
     u"and disabled.\n\nPlease open these vigilets in Vigilet Editor and check up its manually."},
};
// A namespace-scope object, so it is built during static initialization, before any function of
// this file is called.
const mq::CResStringRegistrar kRegistrar(kStrings);

int ShowBox(HWND owner, const CString& text, const CString& caption, UINT style, const CMessageBoxParams* params) {
    IWindowServices* services = mq::GetWindowServices();
    // Without window services no box appears and -1 comes back, which ShowAs treats as no answer,
    // so nothing is switched off.
    return services ? services->ShowMessageBox(owner, text, caption, style, params) : -1;
}

}  // namespace

bool CMessageBoxEx::Init(UINT captionId, UINT defaultStyleBits, const CMessageBoxParams* defaultParams,
                         const CString& path) {
    m_strCaption = LoadResString(captionId);
    m_nCaptionId = captionId;
    m_nDefaultStyleBits = defaultStyleBits;
    m_strPath = path;
    if (defaultParams) m_DefaultParams = *defaultParams;
    return LoadSettings(path);
}

int CMessageBoxEx::Show(UINT id, UINT options, UINT style, UINT styleBits, const CMessageBoxParams* params,
                        HWND parent) {
    return ShowAs(id, LoadResString(id), options, style, styleBits, params, parent);
}

int CMessageBoxEx::ShowWithDetail(UINT id, const CString& detail, UINT options, UINT style, HWND parent) {
    return ShowAs(id, TextWithDetail(id, detail), options, style, 0, nullptr, parent);
}

CString CMessageBoxEx::TextWithDetail(UINT id, const CString& detail) {
    const CString text = LoadResString(id);
    // An empty detail gives the bare message text; otherwise the detail follows after one blank
    // line.
    return detail.IsEmpty() ? text : text + u"\n\n" + detail;
}

int CMessageBoxEx::ShowAs(UINT id, const CString& text, UINT options, UINT style, UINT styleBits,
                          const CMessageBoxParams* params, HWND parent) {
    // Non-zero style bits replace the default bits entirely rather than adding to them, and a null
    // block falls back on the one kept by Init.
    const UINT bits = styleBits ? styleBits : m_nDefaultStyleBits;
    const CMessageBoxParams* block = params ? params : &m_DefaultParams;
    // With no option bits the box has no owner window, the parent argument is ignored, and the
    // message map is neither read nor changed.
    if (!options) return ShowBox(0, text, m_strCaption, style | bits, block);

    const int nId = static_cast<int>(id);
    // An id missing from the map counts as shown, so unlisted messages always appear.
    if (!IsShown(nId)) return GetSavedResult(nId);
    const int result = ShowBox(parent, text, m_strCaption, options | style | bits, block);
    if (result == -1) return -1;  // no answer: nothing is switched off
    // Masking keeps the low 24 bits, dropping the check-box bits and MB_TIMEOUT: a result of
    // 0x01000007 gives button 7 (IDNO) with the check box ticked.
    const int button = result & 0x00FFFFFF;
    // Only a ticked check box switches a message off; the countdown bit never does. The button
    // pressed then is what the message answers from now on.
    if (result & MB_CHECKBOXMASK) {
        // Unlisted ids are never switched off, even with the box ticked; SetDontShow also marks
        // the map modified so SaveSettings writes it.
        if (const auto it = m_Messages.find(nId); it != m_Messages.end()) {
            it->second.m_nResultId = button;
            SetDontShow(nId, true);
        }
    }
    return button;
}

int CMessageBoxEx::ShowText(const CString& text, UINT style, HWND parent) {
    return ShowBox(parent, text, m_strCaption, style | m_nDefaultStyleBits, &m_DefaultParams);
}

int CMessageBoxEx::AskYesNo(UINT id, UINT options, UINT style, int defaultButton, HWND parent) {
    // defaultButton 2 passes 0x104 (MB_YESNO | MB_DEFBUTTON2) as style bits, any other value 0x4;
    // either way these replace the default style bits from Init.
    return Show(id, options, style, defaultButton == 2 ? (MB_YESNO | MB_DEFBUTTON2) : MB_YESNO, nullptr, parent);
}

void CMessageBoxEx::UseInstalledList() {
    m_Messages.clear();
    for (const auto& m : mq::messages::InstalledMessages()) {
        // Every installed entry is shown and tagged with kVersion, so a later save writes them all
        // under one item.
        m_Messages.emplace(m.id, CMessageRecord{m.id, true, m.resultId, CString(mq::messages::kVersion)});
    }
}

bool CMessageBoxEx::LoadSettings(const CString& path) {
    m_strPath = path;
    m_Messages.clear();
    m_bModified = false;
    std::string bytes;
    TiXmlDocument doc;
    bool anyItem = false;
    // Files larger than 16 MiB (16u << 20 bytes), unreadable or unparsable files, and an empty
    // path all fall through to the installed list.
    if (!path.IsEmpty() && mq::fs::ReadFile(path.ToUtf8(), bytes, 16u << 20) && mq::ParseXml(doc, bytes) &&
        doc.RootElement()) {
        for (const TiXmlElement* item = doc.RootElement()->FirstChildElement("MessagesSettingsItem"); item;
             item = item->NextSiblingElement()) {
            // An item counts even with no Message children, so a file of empty items leaves the
            // map empty and no message can then be switched off.
            anyItem = true;
            const CString version = mq::XmlAttributeText(item, "ver");
            for (const TiXmlElement* message = item->FirstChildElement("Message"); message;
                 message = message->NextSiblingElement()) {
                CMessageRecord record;
                record.m_nId = TextToInt(mq::XmlAttributeText(message, "id"));
                record.m_nResultId = TextToInt(mq::XmlAttributeText(message, "resultid"));
                // Only a show text equal to yes, ignoring case, keeps a message shown; a missing
                // or other value switches it off.
                record.m_bShow = mq::XmlAttributeText(message, "show").CompareNoCase(u"yes") == 0;
                record.m_strVersion = version;
                m_Messages.emplace(record.m_nId, record);  // a repeated id keeps the first
            }
        }
    }
    // A missing or damaged file shows every message; the next save of a switched-off one
    // writes a sound file again.
    if (!anyItem) UseInstalledList();
    return anyItem;
}

bool CMessageBoxEx::SaveSettings() {
    // With nothing switched since the read, or no path to write to, success is reported without
    // touching the file.
    if (!m_bModified || m_strPath.IsEmpty()) return true;
    std::map<std::string, std::vector<mq::messages::CMessageEntry>> byVersion;
    for (const auto& [id, record] : m_Messages) {
        // Records are grouped by their version text, and MessagesDocument orders the items by that
        // text and the messages within each by id.
        byVersion[record.m_strVersion.ToUtf8()].push_back({record.m_nId, record.m_bShow, record.m_nResultId});
    }
    return mq::fs::WriteFileAtomic(m_strPath.ToUtf8(), mq::messages::MessagesDocument(byVersion));
}

bool CMessageBoxEx::IsShown(int id) const {
    const auto it = m_Messages.find(id);
    return it == m_Messages.end() || it->second.m_bShow;
}

void CMessageBoxEx::SetDontShow(int id, bool dontShow) {
    const auto it = m_Messages.find(id);
    if (it == m_Messages.end()) return;
    it->second.m_bShow = !dontShow;
    m_bModified = true;
}

int CMessageBoxEx::GetSavedResult(int id) const {
    const auto it = m_Messages.find(id);
    return it == m_Messages.end() ? 0 : it->second.m_nResultId;
}
