/*
 * Turns the text of the address box into a decision. A scheme other than http or https is refused
 * before normalising, and "about:blank" opens the empty page. Everything else goes through the URL
 * normaliser and the factory's acceptance test. Go remembers the last address it sent, so a repeat
 * does nothing until a page is committed another way.
 */
#include "BrowserCommands.h"

#include "CommonFunctions.h"
#include "ResStrings.h"
#include "VigiletFactory.h"

namespace mq::shell {
namespace {

const ResStringEntry kStrings[] = {
    {IDS_ONLY_HTTP_OPENED, u"Only http and https addresses can be opened."},
    {IDS_ONLY_ARCHIVE_OR_HTTP_OPENED,
     u"Only files of the snapshots archive and http and https addresses can be opened here."},
};
// Handed to the registrar object at static initialisation, pairing each status-bar id with its
// text.
const mq::CResStringRegistrar kRegistrar(kStrings);

const char16_t kBlankPage[] = u"about:blank";

// The scheme an address names before "://", in lower case; empty when it names none. The
// normaliser turns a scheme it does not know into http, which is not what the user typed.
CString ExplicitScheme(const CString& text) {
    const int end = text.Find(u"://");
    if (end <= 0) return CString();
    CString scheme = text.Left(end);
    for (int i = 0; i < scheme.GetLength(); ++i) {
        const char16_t c = scheme[i];
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        const bool other = (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
        if (!letter && !(i > 0 && other)) return CString();
    }
    scheme.MakeLower();
    return scheme;
}

}  // namespace

CAddressTarget ResolveAddress(const CString& text) {
    CString address(text);
    address.Trim();
    CAddressTarget target;
    if (address.IsEmpty()) return target;
    if (address.CompareNoCase(kBlankPage) == 0) {
        target.kind = CAddressTarget::EKind::Blank;
        target.url = kBlankPage;
        return target;
    }
    const CString scheme = ExplicitScheme(address);
    if (!scheme.IsEmpty() && scheme != u"http" && scheme != u"https") return target;
    CString url;
    if (CCommonFunctions::NormalizeUrl(address, url) && CVigiletFactory::IsAcceptedAddress(url)) {
        target.kind = CAddressTarget::EKind::Web;
        target.url = url;
    }
    return target;
}

CString CleanPastedAddress(const CString& clipboard) {
    CString text(clipboard);
    text.Remove(u'\r');
    text.Remove(u'\n');
    text.Trim();
    return text;
}

CGoPresenter::CResult CGoPresenter::Go(const CString& boxText, bool webPluginLoaded, bool browserViewExists) {
    CResult result;
    CString text(boxText);
    text.Trim();
    // Nothing happens without text, the plug-in or the view; a refusal leaves the remembered
    // address as it was.
    if (text.IsEmpty() || !webPluginLoaded || !browserViewExists) return result;
    const CAddressTarget target = ResolveAddress(text);
    if (target.kind == CAddressTarget::EKind::Refused) {
        result.action = EAction::Refuse;
        return result;
    }
    // Go again on the address it just sent does not reload (Refresh does).
    if (!m_strLastAddress.IsEmpty() && target.url.CompareNoCase(m_strLastAddress) == 0) return result;
    result.action = target.kind == CAddressTarget::EKind::Blank ? EAction::Blank : EAction::Navigate;
    result.url = target.url;
    m_strLastAddress = target.url;
    return result;
}

void CGoPresenter::OnPageCommitted(bool fromGo) {
    if (!fromGo) m_strLastAddress.Empty();
}

}  // namespace mq::shell
